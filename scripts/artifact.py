#!/usr/bin/env python3
"""Writes the Maven artifact kx.util:kx-native-api:VERSION into a file repository: the jar (the
Java 8 classes with the module's declaration under META-INF/versions/9/, a multi-release jar;
the DLLs of each architecture given under META-INF/native/<architecture>/, their list with
SHA-256 and machine type; the licence, the notice and the third-party notices; a manifest naming
the load check as main class), its -sources and -javadoc jars (the licence and notice, and a
bare manifest), its pom and its CycloneDX bill of materials (classifier cyclonedx, as the
CycloneDX Maven plugin attaches it), each with its .sha1 and .md5 as a remote repository serves
them. The jar's licence is an SPDX expression: the project's own licence and those of the
runtimes linked into the DLLs, from the components file that notices.py writes.

    artifact.py --version V --classes DIR --sources DIR --javadoc DIR --license FILE --notice FILE
                --notices FILE --components FILE --native windows-x86_64=DIR [--native windows-x86=DIR]
                --repository DIR
"""
import argparse
import hashlib
import json
import os
import struct
import sys
import uuid
import zipfile

GROUP, ARTIFACT, MODULE = "kx.util", "kx-native-api", "kx.nativeapi"
LIBRARIES = ["KXWindows.dll", "KXMedia.dll"]
MACHINES = {"windows-x86_64": 0x8664, "windows-x86": 0x14C}
STAMP = (1980, 1, 1, 0, 0, 0)  # fixed times: the same inputs make the same bytes

POM = """<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
         xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd">
  <modelVersion>4.0.0</modelVersion>
  <groupId>{group}</groupId>
  <artifactId>{artifact}</artifactId>
  <version>{version}</version>
  <packaging>jar</packaging>
  <name>KX native libraries</name>
  <description>Java declarations of KXWindows.dll and KXMedia.dll, both DLLs for 32- and 64-bit Windows, and a loader that extracts and loads them.</description>
  <licenses>
    <license>
      <name>Apache-2.0</name>
      <url>https://www.apache.org/licenses/LICENSE-2.0.txt</url>
      <distribution>repo</distribution>
    </license>
{runtime_licenses}  </licenses>
  <properties>
    <maven.compiler.release>8</maven.compiler.release>
  </properties>
</project>
"""


OWN_LICENCE = "Apache-2.0"
# The architecture of each folder of DLLs, as the cross compilers' Debian packages name it.
PACKAGE_ARCHITECTURES = {"windows-x86_64": "x86-64", "windows-x86": "i686"}


def licence_terms(components):
    """The expression's terms: the project's licence, then each runtime's, once each."""
    terms = [OWN_LICENCE]
    for component in components:
        for term in component["licence"].split(" AND "):
            if term not in terms:
                terms.append(term)
    return terms


def expression(terms):
    return " AND ".join(f"({term})" if " " in term else term for term in terms)


def manifest_header(name, value):
    """A manifest header, continued on lines of at most 72 bytes as the jar format wants."""
    line = f"{name}: {value}".encode("utf-8")
    pieces = [line[:72]] + [b" " + line[i:i + 71] for i in range(72, len(line), 71)]
    return b"\r\n".join(pieces).decode("utf-8") + "\r\n"


def runtime_licenses(terms, components):
    entries = []
    for term in terms[1:]:
        libraries = sorted({c["library"] for c in components if term in c["licence"].split(" AND ")})
        first = term.split(" ")[0]
        entries.append("    <license>\n"
                       f"      <name>{term}</name>\n"
                       f"      <url>https://spdx.org/licenses/{first}.html</url>\n"
                       "      <distribution>repo</distribution>\n"
                       f"      <comments>Linked statically into the DLLs: {', '.join(libraries)}</comments>\n"
                       "    </license>\n")
    return "".join(entries)


def bill_of_materials(version, jar, natives, components, terms):
    """CycloneDX 1.5: the jar, each DLL in it, and the runtime libraries each DLL links."""
    purl = f"pkg:maven/{GROUP}/{ARTIFACT}@{version}?type=jar"
    sha256 = lambda data: [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()}]
    runtime = []
    for c in components:
        ref = f"pkg:deb/debian/{c['package']}@{c['version']}?arch={c['architecture']}#{c['library']}"
        runtime.append(({"type": "library", "bom-ref": ref, "name": c["library"], "version": c["version"],
                         "purl": ref.partition("#")[0], "licenses": [{"expression": c["licence"]}],
                         "properties": [{"name": "debian:package", "value": c["package"]}]}, c["package"]))
    dlls, dependencies = [], []
    for name, data in natives:
        if not name.endswith(".dll"):
            continue
        arch = name.split("/")[2]
        ref = f"{purl}#{name}"
        dlls.append({"type": "file", "bom-ref": ref, "name": name, "hashes": sha256(data),
                     "licenses": [{"expression": expression(terms)}]})
        dependencies.append({"ref": ref, "dependsOn": [entry["bom-ref"] for entry, package in runtime
                                                       if PACKAGE_ARCHITECTURES[arch] in package]})
    dependencies.insert(0, {"ref": purl, "dependsOn": [dll["bom-ref"] for dll in dlls]})
    document = {
        "bomFormat": "CycloneDX", "specVersion": "1.5",
        # Derived from the jar's bytes: the same jar, the same document.
        "serialNumber": "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, purl + "#" + sha256(jar)[0]["content"])),
        "version": 1,
        "metadata": {"component": {"type": "library", "bom-ref": purl, "group": GROUP, "name": ARTIFACT,
                                   "version": version, "purl": purl, "hashes": sha256(jar),
                                   "licenses": [{"expression": expression(terms)}]}},
        "components": dlls + [entry for entry, _ in runtime],
        "dependencies": dependencies,
    }
    return json.dumps(document, indent=1, sort_keys=True) + "\n"


def machine_of(dll):
    with open(dll, "rb") as f:
        head = f.read(4096)
    if head[:2] != b"MZ":
        sys.exit(f"artifact: {dll} is not a PE file")
    offset = struct.unpack_from("<I", head, 0x3C)[0]
    if head[offset:offset + 4] != b"PE\0\0":
        sys.exit(f"artifact: {dll} is not a PE file")
    return struct.unpack_from("<H", head, offset + 4)[0]


def write_jar(path, manifest, entries):
    """entries: (name in the jar, bytes); directories are added for every parent."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as jar:
        def add(name, data):
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
            info.external_attr = (0o40755 if name.endswith("/") else 0o100644) << 16
            jar.writestr(info, data)
        # The manifest first, as java.util.jar.JarInputStream expects.
        add("META-INF/", b"")
        add("META-INF/MANIFEST.MF", manifest.encode("utf-8"))
        done = {"META-INF/"}
        for name, data in sorted(entries):
            parts = name.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                folder = "/".join(parts[:i]) + "/"
                if folder not in done:
                    done.add(folder)
                    add(folder, b"")
            add(name, data)


def tree(root, prefix=""):
    for folder, _, files in os.walk(root):
        for f in files:
            full = os.path.join(folder, f)
            with open(full, "rb") as data:
                yield prefix + os.path.relpath(full, root).replace(os.sep, "/"), data.read()


def main():
    parser = argparse.ArgumentParser()
    for option in ("--version", "--classes", "--sources", "--javadoc", "--license", "--notice", "--notices",
                   "--components", "--repository"):
        parser.add_argument(option, required=True)
    parser.add_argument("--native", action="append", required=True, metavar="ARCHITECTURE=DIR")
    args = parser.parse_args()
    with open(args.components, encoding="utf-8") as f:
        components = json.load(f)
    terms = licence_terms(components)

    # The module's declaration is in META-INF/versions/9/; the name in the manifest serves the
    # tools that read no module declaration, and the JVM ignores it where the declaration is.
    manifest = ("Manifest-Version: 1.0\r\n"
                "Multi-Release: true\r\n"
                f"Automatic-Module-Name: {MODULE}\r\n"
                "Main-Class: kx.util.check.Main\r\n"
                "Implementation-Title: KX native libraries\r\n"
                f"Implementation-Version: {args.version}\r\n"
                + manifest_header("Bundle-License", expression(terms)) + "\r\n")
    # The sources and the pages are no program and no module.
    bare_manifest = "Manifest-Version: 1.0\r\n\r\n"
    legal = []
    for name, path in (("LICENSE", args.license), ("NOTICE", args.notice), ("THIRD-PARTY-NOTICES.txt", args.notices)):
        with open(path, "rb") as f:
            legal.append((f"META-INF/{name}", f.read()))
    own_legal = legal[:2]
    natives = []
    listing = [f"# {GROUP}:{ARTIFACT} DLLs: path under META-INF/native/, SHA-256, machine type, bytes",
               f"version {args.version}"]
    for native in sorted(args.native):
        arch, _, folder = native.partition("=")
        if arch not in MACHINES:
            sys.exit(f"artifact: unknown architecture {arch}")
        for library in LIBRARIES:
            dll = os.path.join(folder, library)
            machine = machine_of(dll)
            if machine != MACHINES[arch]:
                sys.exit(f"artifact: {dll} has machine type {machine:#x}, not that of {arch}")
            with open(dll, "rb") as f:
                data = f.read()
            natives.append((f"META-INF/native/{arch}/{library}", data))
            listing.append(f"{arch}/{library} {hashlib.sha256(data).hexdigest()} {machine:#06x} {len(data)}")
    natives.append(("META-INF/native/natives.list", ("\n".join(listing) + "\n").encode("utf-8")))

    where = os.path.join(args.repository, *GROUP.split("."), ARTIFACT, args.version)
    os.makedirs(where, exist_ok=True)
    base = os.path.join(where, f"{ARTIFACT}-{args.version}")
    sources = [(name, data) for name, data in tree(args.sources) if name.endswith(".java")]
    write_jar(base + ".jar", manifest, list(tree(args.classes)) + natives + legal)
    write_jar(base + "-sources.jar", bare_manifest, sources + legal)
    write_jar(base + "-javadoc.jar", bare_manifest, list(tree(args.javadoc)) + own_legal)
    with open(base + ".pom", "w", encoding="utf-8") as f:
        f.write(POM.format(group=GROUP, artifact=ARTIFACT, version=args.version,
                           runtime_licenses=runtime_licenses(terms, components)))
    with open(base + ".jar", "rb") as f:
        jar = f.read()
    with open(base + "-cyclonedx.json", "w", encoding="utf-8") as f:
        f.write(bill_of_materials(args.version, jar, natives, components, terms))
    with open(os.path.join(os.path.dirname(where), "maven-metadata.xml"), "w", encoding="utf-8") as f:
        f.write(f"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <groupId>{GROUP}</groupId>\n"
                f"  <artifactId>{ARTIFACT}</artifactId>\n  <versioning>\n    <release>{args.version}</release>\n"
                f"    <versions>\n      <version>{args.version}</version>\n    </versions>\n  </versioning>\n"
                "</metadata>\n")
    for name in sorted(os.listdir(where)) + ["../maven-metadata.xml"]:
        path = os.path.join(where, name)
        if path.endswith((".sha1", ".md5")):
            continue
        with open(path, "rb") as f:
            data = f.read()
        for kind in ("sha1", "md5"):
            with open(f"{path}.{kind}", "w") as f:
                f.write(hashlib.new(kind, data).hexdigest())
    print(base + ".jar")


if __name__ == "__main__":
    main()
