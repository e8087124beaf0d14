#!/usr/bin/env python3
"""C++ constants from Java string constants, so that a text two tools print stands once.

javatexts.py --java FILE --out FILE NAME...  writes, for each NAME (a `static final String`
of FILE made of string literals only, joined by +), `constexpr char kName[] = "...";`, where
kName is NAME in camel case (POLICY_CAUSE -> kPolicyCause). A constant that is missing, or
built from anything but literals, stops the build: the C++ side would silently keep a copy.
"""
import argparse, re, sys

LITERAL = r'"(?:[^"\\\n]|\\[\\"nt])*"'


def constant(source, name):
    match = re.search(r"\bstatic\s+final\s+String\s+" + name + r"\s*=\s*((?:" + LITERAL + r"\s*\+?\s*)+);", source)
    if not match:
        sys.exit(f"javatexts.py: {name} is not a String constant made of literals alone")
    return "".join(part[1:-1] for part in re.findall(LITERAL, match.group(1)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--java", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()
    source = open(args.java, encoding="utf-8").read()
    shown = args.java[args.java.rfind('/java/') + 1:] if '/java/' in args.java else args.java
    lines = [f"// Generated from {shown} by scripts/javatexts.py: edit the texts there."]
    for name in args.names:
        camel = "k" + "".join(word.capitalize() for word in name.lower().split("_"))
        lines.append(f'constexpr char {camel}[] = "{constant(source, name)}";')
    text = "\n".join(lines) + "\n"
    try:
        if open(args.out, encoding="utf-8").read() == text:
            return  # unchanged: nothing that includes it is rebuilt
    except OSError:
        pass
    with open(args.out, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
