#!/usr/bin/env python3
"""Every native method declared in the Java sources has its entry in the method reference
(a heading naming it, and its declaration as written) and a Javadoc comment that documents
each parameter, the result and each declared exception; and javadoc finds nothing to warn
about. The methods are read from the declarations, so a method added there without its
documentation fails here."""
import argparse, pathlib, re, subprocess, sys, tempfile

from faults import report

NATIVE = re.compile(r"public\s+static\s+native\s+(?P<result>[\w.]+)\s+(?P<name>\w+)\s*\((?P<params>[^)]*)\)"
                    r"\s*(?:throws\s+(?P<throws>[\w.,\s]+?))?\s*;")


def declarations(source):
    """(name, result, parameter names, thrown classes, signature text, Javadoc or None) per native method."""
    text = source.read_text(encoding="utf-8")
    found = []
    for m in NATIVE.finditer(text):
        params = [p.split()[-1] for p in m.group("params").split(",") if p.strip()]
        throws = [t.strip() for t in (m.group("throws") or "").split(",") if t.strip()]
        signature = " ".join(text[m.start():m.end()].replace("public static native", "").split())
        before = text[:m.start()].rstrip()
        doc = before[before.rfind("/**"):] if before.endswith("*/") and "/**" in before else None
        if doc is not None and "*/" in doc[:-2]:  # the nearest comment closes before this one
            doc = None
        found.append((m.group("name"), m.group("result"), params, throws, signature, doc))
    return found


def check(sources, reference):
    faults = []
    ref = reference.read_text(encoding="utf-8")
    headings = set(re.findall(r"^#{2,6} `(\w+)`", ref, re.M))
    blocks = {" ".join(b.split()) for b in re.findall(r"```java\n(.*?)```", ref, re.S)}
    count = 0
    for source in sources:
        for name, result, params, throws, signature, doc in declarations(source):
            count += 1
            where = f"{source.name}: {name}"
            if name not in headings:
                faults.append(f"{where}: no entry in {reference.name}")
            if signature not in blocks:
                faults.append(f"{where}: {reference.name} does not show its declaration: {signature}")
            if doc is None:
                faults.append(f"{where}: no Javadoc comment")
                continue
            body = doc.split("@", 1)[0].replace("/**", "").replace("*", "").strip()
            if not body:
                faults.append(f"{where}: Javadoc without a description")
            for p in params:
                if not re.search(rf"@param\s+{p}\s+\S", doc):
                    faults.append(f"{where}: Javadoc has no @param {p}")
            if result != "void" and not re.search(r"@return\s+\S", doc):
                faults.append(f"{where}: Javadoc has no @return")
            for t in throws:
                if not re.search(rf"@throws\s+{t.split('.')[-1]}\s+\S", doc):
                    faults.append(f"{where}: Javadoc has no @throws {t}")
    if count == 0:
        faults.append("no native method found in " + ", ".join(str(s) for s in sources))
    return faults


# The packages applications program against, as build.sh documents them; the load check
# (kx.util.check) is a command, not an API.
API_PACKAGES = "kx.util.windows:kx.util.kxmedia:kx.util.load"


def javadoc_warnings(javadoc, root):
    with tempfile.TemporaryDirectory() as out:
        run = subprocess.run([javadoc, "-quiet", "-Xdoclint:all", "-Werror", "-encoding", "UTF-8", "-d", out,
                              "-sourcepath", str(root), "-subpackages", API_PACKAGES], capture_output=True, text=True)
    return [] if run.returncode == 0 else ["javadoc: " + line for line in (run.stdout + run.stderr).splitlines()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--java", required=True, type=pathlib.Path, help="root of the Java declarations")
    parser.add_argument("--reference", required=True, type=pathlib.Path)
    parser.add_argument("--javadoc", help="javadoc executable; its warnings fail the check")
    args = parser.parse_args()
    sources = sorted(args.java.rglob("*.java"))
    faults = check(sources, args.reference)
    if args.javadoc:
        faults += javadoc_warnings(args.javadoc, args.java)
    return report(faults)


if __name__ == "__main__":
    sys.exit(main())
