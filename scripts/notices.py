#!/usr/bin/env python3
"""Writes the third-party notices of what the DLLs link statically: the GCC runtime and the
mingw-w64 runtime, with the copyright and licence texts of the Debian packages that installed
them (/usr/share/doc/<package>/copyright), found through each cross compiler given.

    notices.py --out FILE COMPILER...
"""
import argparse
import hashlib
import os
import subprocess
import sys

# What -static -static-libgcc -static-libstdc++ puts into the DLLs besides their own code.
LINKED = ["libstdc++.a", "libgcc.a", "libgcc_eh.a", "libwinpthread.a", "libmingwex.a", "libmingw32.a"]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("compilers", nargs="+")
    args = parser.parse_args()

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
                digest = hashlib.sha256(text.read()).hexdigest()  # identical texts are written once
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


if __name__ == "__main__":
    main()
