#!/usr/bin/env python3
"""The methods' contracts stand once, in the Javadoc of the two native classes, and the copies
follow them:

- every message the libraries' C++ code writes (the formats and contexts handed to the message
  calls below) is documented in the Javadoc of its class and in the method reference, and
  every message text quoted there matches one of them, placeholder for placeholder;
- each method's entry in the method reference says what its Javadoc says: its description
  paragraphs, a table row per @throws tag (KXWindows), and its parameters (KXMediaNative's
  "Family" paragraph), after the Javadoc's markup is read as Markdown.

A text changed on one side only fails here, with both forms printed."""
import argparse, pathlib, re, sys, textwrap

from faults import report

# The calls that write a message: what their text is, and which argument holds it (pieces:
# every argument from there on). A "context" gets the Windows error's tail that every such
# call appends; a "diagnostic" is shown in a message box, and documented in the reference only.
MESSAGE_CALLS = {
    "formatInto": ("format", 2), "formatIn": ("diagnostic", 3), "composeMessage": ("pieces", 3),
    "windowsFailure": ("context", 3), "throwWindowsError": ("context", 1), "directoryOrRaise": ("context", 2),
    "throwJavaException": ("text", 1), "throwWithMessage": ("text", 2), "ThrowNew": ("text", 1),
}
WINDOWS_ERROR_TAIL = " : Windows error : %s"
# Formats that are no message of their own.
NOT_MESSAGES = {
    "%.*s (%ld=0x%lX)": "the system text's own form, inside the Windows error tail",
    "%s" + WINDOWS_ERROR_TAIL: "the tail appended to a context; the contexts are checked",
    "%.*s,%d": "getMatrixCodecFormatDescription's result, not a message",
}
# Which class documents the messages of each source folder.
FOLDER_CLASSES = {"windows": ["KXWindows"], "media": ["KXMediaNative"], "jni": ["KXWindows", "KXMediaNative"]}
# Classes whose reference entries show a table of what each method raises.
TABLE_CLASSES = {"KXWindows"}

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
CONVERSION = re.compile(r"%%|%[-+ #0]*\d*(?:\.\*|\.\d+)?(?:hh|h|ll|l|z)?[sdiuxXc]")
PLACEHOLDER = r"(?:<[^<>`]+>|.+?)"


def unescape_c(literal):
    return bytes(literal[1:-1], "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def call_arguments(text, start):
    """The top-level arguments of the call whose '(' is at start."""
    args, depth, i, begin = [], 0, start, start + 1
    while i < len(text):
        c = text[i]
        if c == '"':
            i = re.compile(LITERAL).match(text, i).end()
            continue
        if c == "'":
            i = text.index("'", i + 2 if text[i + 1] == "\\" else i + 1) + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[begin:i].strip())
                return args
        elif c == "," and depth == 1:
            args.append(text[begin:i].strip())
            begin = i + 1
        i += 1
    return args


def literal_value(arg, constants):
    """The text of an argument made of string literals, macros and constants, or None."""
    parts = re.findall(rf"{LITERAL}|\w+", arg)
    if not parts or re.sub(rf"{LITERAL}|\w+|\s+", "", arg):
        return None
    value = ""
    for part in parts:
        if part.startswith('"'):
            value += unescape_c(part)
        elif part in constants:
            value += constants[part]
        else:
            return None
    return value


def fill_literal_arguments(fmt, args, constants):
    """A printf format with the conversions whose argument is a literal filled in."""
    out, rest = "", iter(args)
    for piece in re.split(f"({CONVERSION.pattern})", fmt):
        if CONVERSION.fullmatch(piece) and piece != "%%":
            value = literal_value(next(rest, ""), constants) if "*" not in piece else None
            if "*" in piece:
                next(rest, None)
                next(rest, None)
            out += piece if value is None else value.replace("%", "%%")
        else:
            out += piece
    return out


def message_catalogue(root):
    """(folder, kind, printf-style template, where) per message the C++ code writes."""
    sources = sorted(p for folder in FOLDER_CLASSES for p in (root / folder).glob("*.[ch]*"))
    texts = {p: p.read_text(encoding="utf-8") for p in sources}
    constants = {}
    for text in texts.values():
        for name, lit in re.findall(rf"#define\s+(\w+)\s+({LITERAL})", text):
            constants[name] = unescape_c(lit)
        for name, lit in re.findall(rf"\b(k\w+)(?:\[\])?\s*=\s*({LITERAL})\s*;", text):
            constants[name] = unescape_c(lit)
    found, seen_calls = [], set()
    for path, text in texts.items():
        code = re.sub(r"//[^\n]*", "", text)
        for m in re.finditer(r"\b(" + "|".join(MESSAGE_CALLS) + r")\s*\(", code):
            kind, index = MESSAGE_CALLS[m.group(1)]
            args = call_arguments(code, m.end() - 1)
            if len(args) <= index:
                continue  # the declaration or definition, not a call
            values = [literal_value(a, constants) for a in args[index:]]
            if kind == "pieces":
                if all(v is None for v in values):
                    continue
                template = "".join(v.replace("%", "%%") if v is not None else "%s" for v in values)
            else:
                template = values[0]
                if template is None:
                    continue  # a text handed on from a caller, whose call is checked
                if kind in ("format", "diagnostic"):
                    template = fill_literal_arguments(template, args[index + 1:], constants)
                elif kind == "context":
                    template = template.replace("%", "%%") + WINDOWS_ERROR_TAIL
                else:
                    template = template.replace("%", "%%")
            seen_calls.add(m.group(1))
            if template in NOT_MESSAGES:
                continue
            line = code.count("\n", 0, m.start()) + 1
            found.append((path.parent.name, kind, template, f"{path.relative_to(root)}:{line}"))
    return found, sorted(set(MESSAGE_CALLS) - seen_calls)


def java_messages(java_root):
    """Messages the Java exception classes build: super("text " + value)."""
    found = []
    for path in sorted(java_root.rglob("*Exception.java")):
        for lit, tail in re.findall(rf"super\(\s*({LITERAL})((?:\s*\+\s*\w+)*)\s*\)", path.read_text(encoding="utf-8")):
            found.append(("java", "text", unescape_c(lit).replace("%", "%%") + "%s" * tail.count("+"), path.stem))
    return found


def template_regex(template):
    out = ""
    for piece in re.split(f"({CONVERSION.pattern})", template):
        if piece == "%%":
            out += "%"
        elif CONVERSION.fullmatch(piece):
            out += PLACEHOLDER
        else:
            out += re.escape(piece)
    return re.compile(out, re.S)


# --- Javadoc -----------------------------------------------------------------------------

NATIVE = re.compile(r"public\s+static\s+native\s+(?P<result>[\w.]+)\s+(?P<name>\w+)\s*\((?P<params>[^)]*)\)[^;]*;")


def javadoc_body(comment):
    lines = comment.strip()[3:-2].splitlines()
    return "\n".join(re.sub(r"^\s*\* ?", "", line) for line in lines).strip()


def split_javadoc(body):
    """(description, [(tag, text)])"""
    parts = re.split(r"\n(?=@\w+)", "\n" + body)
    description = parts[0].strip()
    tags = []
    for part in parts[1:]:
        tag, _, text = part.partition(" ")
        tags.append((tag, " ".join(text.split())))
    return description, tags


def native_methods(source):
    """(name, signature, description, tags) per native method, and the class comment."""
    text = source.read_text(encoding="utf-8")
    methods = []
    for m in NATIVE.finditer(text):
        before = text[:m.start()].rstrip()
        doc = before[before.rfind("/**"):] if before.endswith("*/") else ""
        signature = " ".join(text[m.start():m.end()].replace("public static native", "").split())
        description, tags = split_javadoc(javadoc_body(doc)) if doc else ("", [])
        methods.append((m.group("name"), signature, description, tags))
    head = text[:text.find("public final class")]
    class_doc = javadoc_body(head[head.rfind("/**"):]) if "/**" in head else ""
    return methods, class_doc


def java_unescape(quoted):
    return re.sub(r'\\(["\\])', r"\1", quoted)


def code_spans(text):
    """The contents of the {@code ...} tags of a Javadoc text, braces balanced."""
    spans = []
    for m in re.finditer(r"\{@code\s", text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        spans.append((m.start(), i, text[m.end():i - 1]))
    return spans


def quoted_texts(text):
    """Message texts quoted in Javadoc: {@code "text"} and {@code Name("text")}."""
    out = []
    for _, _, span in code_spans(text):
        m = re.fullmatch(r'(?:[\w.]+\()?"((?:[^"\\]|\\.)*)"\)?', re.sub(r"\s*\n\s*", " ", span.strip()))
        if m:
            out.append(java_unescape(m.group(1)))
    return out


def markdown(text):
    """Javadoc markup read as Markdown, blanks collapsed; <p> starts a paragraph."""
    out, last = "", 0
    for start, end, span in code_spans(text):
        out += text[last:start] + "`" + " ".join(span.split()) + "`"
        last = end
    text = out + text[last:]
    text = re.sub(r"\{@link(?:plain)?\s+([\w.]*)#(\w+)(\([^)]*\))?\s*\}",
                  lambda m: "`" + (m.group(1).split(".")[-1] + "." if m.group(1) else "") + m.group(2)
                  + (m.group(3) or "") + "`", text)
    text = re.sub(r"\{@link(?:plain)?\s+([\w.]+)\s*\}", lambda m: "`" + m.group(1).split(".")[-1] + "`", text)
    text = text.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
    return [" ".join(p.split()) for p in re.split(r"\s*<p>\s*", text) if p.strip()]


def table_row(tag_text, exception):
    """The reference's table row for one @throws tag: the texts it raises, and when."""
    leading = re.match(r'(?:\{@code\s+"(?:[^"\\]|\\.)*"\}(?:,\s*|\s+or\s+)?)+', tag_text)
    if not leading:
        raised, when = " ".join(markdown(tag_text)), ""
    else:
        texts = re.findall(r'\{@code\s+"((?:[^"\\]|\\.)*)"\}', leading.group(0))
        raised = ", ".join("`" + java_unescape(t) + "`" for t in texts)
        when = " ".join(markdown(tag_text[leading.end():])).lstrip(",;: ")
    if exception != "Exception":
        raised = f"`{exception}`: {raised}"
    return raised, when


# --- the method reference ------------------------------------------------------------------

def reference_entries(text):
    """Per declaration shown in a ```java block under a method heading: the entry's text after it."""
    entries = {}
    for m in re.finditer(r"^#{3,6} `\w+`[^\n]*\n+```java\n(.*?)```\n(.*?)(?=^#{2,6} |\Z)", text, re.S | re.M):
        entries[" ".join(m.group(1).split())] = m.group(2)
    return entries


def parse_entry(body):
    paragraphs = [p.strip() for p in re.split(r"\n\s*\n", body) if p.strip()]
    description, rows, family = [], [], None
    for p in paragraphs:
        if p.startswith("|"):
            for line in p.splitlines()[2:]:
                cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
                rows.append((cells[0], cells[1] if len(cells) > 1 else ""))
        elif p.startswith("Family:"):
            family = " ".join(p.split())
        else:
            description.append(" ".join(p.split()))
    return description, rows, family


def family_parameters(family):
    """`name`: text items of a Family paragraph, up to the next such item."""
    items = re.split(r"(?:^|; |\. )`(\w+)`: ", family)
    return {items[i]: items[i + 1].rstrip(".") for i in range(1, len(items) - 1, 2)}


def rewritten_entry(body, description, rows):
    """The entry's text with its description and table as the Javadoc makes them; the table's
    header and the Family paragraph stay. Paragraphs keep the wrapping style they had."""
    paragraphs = [p for p in re.split(r"\n\s*\n", body) if p.strip()]
    wrapped = any("\n" in p.strip() for p in paragraphs if not p.lstrip().startswith(("|", "Family:")))
    table = next((p.strip() for p in paragraphs if p.lstrip().startswith("|")), None)
    family = [p.strip() for p in paragraphs if p.lstrip().startswith("Family:")]
    out = [textwrap.fill(p, 95, break_long_words=False, break_on_hyphens=False) if wrapped else p
           for p in description]
    if rows:
        header = table.splitlines()[:2] if table else ["| raised | when |", "|---|---|"]
        out.append("\n".join(header + [f"| {raised} | {when} |" for raised, when in rows]))
    return "\n\n".join(out + family) + "\n\n"


def check(root, java_root, reference_path, write=False):
    faults = []
    catalogue, unseen = message_catalogue(root)
    for call in unseen:
        faults.append(f"message call {call}() no longer appears in the C++ sources: update MESSAGE_CALLS")
    catalogue += java_messages(java_root)
    reference = reference_path.read_text(encoding="utf-8")
    classes = {}
    for name in ("KXWindows", "KXMediaNative"):
        source = next(java_root.rglob(f"{name}.java"))
        classes[name] = native_methods(source)

    # Every message the code writes is documented.
    documented = {name: [t for m in methods for _, tag in m[3] for t in quoted_texts(tag)] + quoted_texts(class_doc)
                  for name, (methods, class_doc) in classes.items()}
    reference_spans = [s.replace("\n", " ") for s in re.findall(r"`([^`\n]+(?:\n[^`\n]+)*)`", reference)]
    regexes = [(folder, kind, template, where, template_regex(template)) for folder, kind, template, where in catalogue]
    for folder, kind, template, where, rx in regexes:
        shown = template.replace("%%", "%")
        owners = [where] if folder == "java" else FOLDER_CLASSES[folder]
        if folder == "java":  # documented by the exception class itself
            documented[where] = quoted_texts(next(java_root.rglob(f"{where}.java")).read_text(encoding="utf-8"))
        if kind != "diagnostic":
            for owner in owners:
                if not any(rx.fullmatch(t) for t in documented[owner]):
                    faults.append(f"{where}: message \"{shown}\" is in no quoted text of {owner}'s Javadoc")
        if not any(rx.fullmatch(s) for s in reference_spans):
            faults.append(f"{where}: message \"{shown}\" is in no `span` of {reference_path.name}")

    # Every message quoted in the Javadoc's @throws tags, and every quoted pattern, is one the code writes.
    def known(text):
        return any(rx.fullmatch(text) for *_, rx in regexes)
    for name, (methods, class_doc) in classes.items():
        quoted = [(m[0], t) for m in methods for tag, body in m[3] if tag == "@throws" for t in quoted_texts(body)]
        quoted += [("class comment", t) for t in quoted_texts(class_doc) if re.search(r"<[^<>]+>", t)]
        for where, text in quoted:
            if not text.startswith("...") and not known(text):
                faults.append(f"{name}.{where}: Javadoc quotes \"{text}\", which no message of the code matches")

    # Each method's reference entry says what its Javadoc says.
    entries = reference_entries(reference)
    rewrites = {}
    for name, (methods, _) in classes.items():
        for method, signature, description, tags in methods:
            where = f"{name}.{method}"
            body = entries.get(signature)
            if body is None:
                continue  # method_docs.py reports a missing entry
            ref_description, ref_rows, family = parse_entry(body)
            expected = markdown(description)
            rows = [table_row(text.partition(" ")[2], text.partition(" ")[0]) for tag, text in tags
                    if tag == "@throws"] if name in TABLE_CLASSES else []
            if ref_description != expected or (name in TABLE_CLASSES and rows != ref_rows):
                rewrites[body] = rewritten_entry(body, expected, rows)
            if ref_description != expected:
                faults.append(f"{where}: the reference's description differs from the Javadoc's\n"
                              + "  reference: " + "\n  reference: ".join(ref_description) + "\n"
                              + "  Javadoc:   " + "\n  Javadoc:   ".join(expected))
            if name in TABLE_CLASSES:
                for i in range(max(len(rows), len(ref_rows))):
                    want = rows[i] if i < len(rows) else None
                    have = ref_rows[i] if i < len(ref_rows) else None
                    if want != have:
                        faults.append(f"{where}: raised row {i + 1} differs\n"
                                      f"  reference: {' | '.join(have) if have else '(none)'}\n"
                                      f"  Javadoc:   {' | '.join(want) if want else '(none)'}")
            elif ref_rows:
                faults.append(f"{where}: a table in the reference that the Javadoc does not make")
            if family:
                params = {t.split(" ", 1)[0]: " ".join(markdown(t.split(" ", 1)[1]))
                          for tag, t in tags if tag == "@param"}
                for param, text in family_parameters(family).items():
                    if params.get(param) != text:
                        faults.append(f"{where}: parameter {param}\n  reference: {text}\n"
                                      f"  Javadoc:   {params.get(param, '(no @param)')}")
    if not catalogue:
        faults.append("no message found in the C++ sources")
    if write and rewrites:
        for old, new in rewrites.items():
            reference = reference.replace(old, new, 1)
        reference_path.write_text(reference, encoding="utf-8")
        print(f"{reference_path}: {len(rewrites)} entries rewritten from the Javadoc")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=pathlib.Path, help="the source tree's root")
    parser.add_argument("--write", action="store_true",
                        help="rewrite the reference's method entries that differ from their Javadoc")
    args = parser.parse_args()
    faults = check(args.source, args.source / "java", args.source / "docs" / "reference.md", args.write)
    return report(faults)


if __name__ == "__main__":
    sys.exit(main())
