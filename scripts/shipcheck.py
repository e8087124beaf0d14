#!/usr/bin/env python3
"""A DLL as it ships: stripped of its debug information, which sits in <dll>.debug beside it
and is found through the DLL's debug link (name and CRC-32 of that file), and carrying the
project's version in its VERSIONINFO resource (the fixed numbers and the FileVersion and
ProductVersion texts)."""
import argparse, os, re, struct, subprocess, sys, zlib


def section_names(objdump, path):
    out = subprocess.run([objdump, "-h", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"^\s*\d+\s+(\S+)\s", out, re.M)


def section_bytes(objdump, path, section):
    out = subprocess.run([objdump, "-s", "-j", section, path], check=True, capture_output=True, text=True).stdout
    data = bytearray()
    for line in out.splitlines():
        m = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m:
            data += bytes.fromhex(m.group(1).replace(" ", ""))
    return bytes(data)


def debug_link(objdump, dll):
    """(file name, CRC-32) that the .gnu_debuglink section names."""
    data = section_bytes(objdump, dll, ".gnu_debuglink")
    name = data.split(b"\0", 1)[0].decode("ascii")
    crc_at = (len(name) + 1 + 3) // 4 * 4
    return name, struct.unpack_from("<I", data, crc_at)[0]


def version_info(data):
    """(file version, product version, {text name: value}) of the VERSIONINFO resource."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None, None, {}
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, at + 8)
    dotted = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    texts = {}
    for key in ("FileVersion", "ProductVersion", "OriginalFilename"):
        m = re.search(re.escape((key + "\0").encode("utf-16-le")) + rb"(?:\0\0)*((?:[^\0].|\0[^\0])*?)\0\0", data, re.S)
        if m:
            raw = m.group(1)
            texts[key] = raw[: len(raw) // 2 * 2].decode("utf-16-le")
    return dotted(file_ms, file_ls), dotted(product_ms, product_ls), texts


def check(args):
    failures = []
    dll = args.dll
    debug_sections = [s for s in section_names(args.objdump, dll) if s.startswith(".debug")]
    if debug_sections:
        failures.append(f"not stripped: {', '.join(debug_sections)}")

    expected_debug = os.path.basename(dll) + ".debug"
    debug_file = os.path.join(os.path.dirname(dll), expected_debug)
    if ".gnu_debuglink" not in section_names(args.objdump, dll):
        failures.append("no debug link")
    elif not os.path.exists(debug_file):
        failures.append(f"{expected_debug} missing beside the DLL")
    else:
        name, crc = debug_link(args.objdump, dll)
        with open(debug_file, "rb") as f:
            actual = zlib.crc32(f.read()) & 0xFFFFFFFF
        if name != expected_debug:
            failures.append(f"debug link names {name}, expected {expected_debug}")
        if crc != actual:
            failures.append(f"debug link CRC {crc:08x}, {expected_debug} has {actual:08x}")
        if ".debug_info" not in section_names(args.objdump, debug_file):
            failures.append(f"{expected_debug} holds no .debug_info")

    with open(dll, "rb") as f:
        file_version, product_version, texts = version_info(f.read())
    numbers = ".".join((args.version.split(".") + ["0"] * 4)[:4])
    if file_version is None:
        failures.append("no VERSIONINFO")
    else:
        for what, value, expected in (("file version", file_version, numbers),
                                      ("product version", product_version, numbers),
                                      ("FileVersion text", texts.get("FileVersion"), args.version),
                                      ("ProductVersion text", texts.get("ProductVersion"), args.version),
                                      ("OriginalFilename text", texts.get("OriginalFilename"), os.path.basename(dll))):
            if value != expected:
                failures.append(f"{what} is {value}, expected {expected}")

    for failure in failures:
        print(f"{dll}: {failure}")
    if failures:
        sys.exit(1)
    print(f"{dll}: stripped, debug link to {expected_debug}, version {args.version}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--version", required=True)
    check(parser.parse_args())
