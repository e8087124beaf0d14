#!/usr/bin/env python3
"""Parameter names of the native methods, read from the Java declarations.

Writes one line per native method:
  KX_NATIVE_PARAMETERS("<class, as in the JNI name>", "<method>", "<JNI signature>", "<name>,<name>...",
                       <1 when it declares a checked exception, else 0>)
so that a test can name a parameter the way the libraries do in their messages, and knows
which methods may raise their library's exception.
"""
import re, sys

NATIVE = re.compile(r"\bnative\s+([\w.]+)\s+(\w+)\s*\(([^)]*)\)\s*(throws\s+[\w.,\s]+)?;")
PACKAGE = re.compile(r"^\s*package\s+([\w.]+)\s*;", re.M)
CLASS = re.compile(r"\bclass\s+(\w+)")
COMMENT = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)
TYPES = {"int": "I", "long": "J", "float": "F", "double": "D", "boolean": "Z", "byte": "B", "char": "C",
         "short": "S", "void": "V", "String": "Ljava/lang/String;"}


def jni_type(java_type, package):
    if java_type in TYPES:
        return TYPES[java_type]
    name = java_type if "." in java_type else f"{package}.{java_type}"
    return "L" + name.replace(".", "/") + ";"


def main(out, sources):
    lines = ["// Generated from the Java declarations; do not edit."]
    for source in sources:
        with open(source, encoding="utf-8") as f:
            # Javadoc speaks of classes and shows code: only the declarations count.
            text = COMMENT.sub(" ", f.read())
        declared = CLASS.search(text)
        if declared is None:  # package-info.java declares no class
            continue
        package = PACKAGE.search(text).group(1)
        cls = (package + "." + declared.group(1)).replace(".", "_")
        for result, method, params, throws in NATIVE.findall(text):
            types, names = [], []
            for param in filter(None, (p.strip() for p in params.split(","))):
                java_type, name = param.split()[-2:]
                types.append(jni_type(java_type, package))
                names.append(name)
            signature = "(" + "".join(types) + ")" + jni_type(result, package)
            lines.append(f'KX_NATIVE_PARAMETERS("{cls}", "{method}", "{signature}", "{",".join(names)}", '
                         f'{1 if throws else 0})')
    with open(out, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
