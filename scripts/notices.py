#!/usr/bin/env python3
"""Writes the third-party notices of what the DLLs link statically: the GCC runtime and the
mingw-w64 runtime, with the copyright and licence texts of the Debian packages that installed
them (/usr/share/doc/<package>/copyright), found through each cross compiler given; and, with
--components, the same libraries as JSON for the artifact's licence and bill of materials
(each: library, package, version, SPDX licence expression).

    notices.py --out FILE [--components FILE] COMPILER...
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys

GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"
# What -static -static-libgcc -static-libstdc++ puts into the DLLs besides their own code, and
# the licence under which each part is linked: the GCC runtime with its exception, mingw-w64's
# runtime under the ZPL, winpthreads under the MIT and BSD licences.
LINKED = {
    "libstdc++.a": GCC_RUNTIME,
    "libgcc.a": GCC_RUNTIME,
    "libgcc_eh.a": GCC_RUNTIME,
    "libwinpthread.a": "MIT AND BSD-3-Clause",
    "libmingwex.a": "ZPL-2.1",
    "libmingw32.a": "ZPL-2.1",
}
# A text each licence's grant carries in the package's copyright file: a package whose terms
# change stops the build instead of shipping a stale expression.
GRANTS = {
    "GCC-exception-3.1": "GCC RUNTIME LIBRARY EXCEPTION",
    "ZPL-2.1": "ZPL",
    "MIT": "Permission is hereby granted, free of charge",
    "BSD-3-Clause": "Neither the name",
}


def licence_ids(expression):
    return [word for word in expression.replace("(", " ").replace(")", " ").split()
            if word not in ("AND", "OR", "WITH")]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--components")
    parser.add_argument("compilers", nargs="+")
    args = parser.parse_args()
    components = []

    # copyright text's hash -> {package: version}, libraries, one file that holds the text
    sources = {}
    for compiler in args.compilers:
        for library in LINKED:
            path = run(compiler, "-print-file-name=" + library)
            if not os.path.isabs(path):
                sys.exit(f"notices: {compiler} does not find {library}")
            package = run("dpkg", "-S", os.path.realpath(path)).split(":")[0]
            version = run("dpkg-query", "-W", "-f=${Version}", package)
            copyright = os.path.realpath(f"/usr/share/doc/{package}/copyright")
            if not os.path.isfile(copyright):
                sys.exit(f"notices: {package} has no /usr/share/doc/{package}/copyright")
            with open(copyright, "rb") as text:
                terms = text.read()
            digest = hashlib.sha256(terms).hexdigest()  # identical texts are written once
            for licence in licence_ids(LINKED[library]):
                grant = GRANTS.get(licence)
                if grant is not None and grant.encode() not in terms:
                    sys.exit(f"notices: {copyright} no longer grants {licence} ('{grant}'), which {library} is declared under")
            components.append({"library": library, "package": package, "version": version,
                               "architecture": run("dpkg-query", "-W", "-f=${Architecture}", package),
                               "licence": LINKED[library]})
            entry = sources.setdefault(digest, ({}, set(), copyright))
            entry[0][package] = version
            entry[1].add(library)

    with open(args.out, "w", encoding="utf-8") as out:
        out.write("Third-party notices for KXWindows.dll and KXMedia.dll\n\n"
                  "Both DLLs, for both architectures, are linked statically with the GCC runtime (libgcc,\n"
                  "libstdc++) and the mingw-w64 runtime (its start-up code, libmingwex and winpthreads), as\n"
                  "built by Debian. The copyright and licence texts of the packages that provide them follow,\n"
                  "as those packages carry them.\n")
        for packages, libraries, copyright in sorted(sources.values(), key=lambda entry: entry[2]):
            names = ", ".join(f"{p} {v}" for p, v in sorted(packages.items()))
            out.write(f"\n{'=' * 100}\n{names}\nlinked: {', '.join(sorted(libraries))}\n"
                      f"text: {copyright}\n{'=' * 100}\n\n")
            with open(copyright, encoding="utf-8", errors="replace") as text:
                out.write(text.read())
    if args.components:
        with open(args.components, "w", encoding="utf-8") as out:
            json.dump(components, out, indent=1, sort_keys=True)
            out.write("\n")


if __name__ == "__main__":
    main()
