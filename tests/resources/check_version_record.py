# SPDX-License-Identifier: MIT
"""Compiles the Windows resource script with windres and checks the compiled version record and
icon group field by field, reading the .res file as Windows reads it."""
import struct
import subprocess
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
JAPANESE = 0x0411
SHIFT_JIS = 932

EXPECTED_STRINGS = {
    "FileDescription": "音楽のコードを表示するプログラム",
    "FileVersion": "0.2.0.0",
    "ProductVersion": "1.0.0.0",
    "ProductName": "Harmodex",
}
# Keys the record may carry besides; a value given here must match when the key is present.
OPTIONAL_STRINGS = {
    "CompanyName": None,
    "LegalCopyright": None,
    "InternalName": None,
    "OriginalFilename": "harmodex.exe",
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def align4(offset):
    return (offset + 3) & ~3


def read_id(data, offset):
    """A resource type or name: a number after 0xFFFF, or a zero-terminated UTF-16 string."""
    (first,) = struct.unpack_from("<H", data, offset)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def read_resources(data):
    resources = []
    offset = 0
    while offset < len(data):
        data_size, header_size = struct.unpack_from("<II", data, offset)
        rtype, pos = read_id(data, offset + 8)
        name, pos = read_id(data, pos)
        pos = align4(pos)
        _, _, language = struct.unpack_from("<IHH", data, pos)
        body = data[offset + header_size : offset + header_size + data_size]
        if data_size:
            resources.append((rtype, name, language, body))
        offset = align4(offset + header_size + data_size)
    return resources


def read_node(data, offset):
    """One node of the version tree: (key, value type, value bytes, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_end = offset + 6
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[offset + 6 : key_end].decode("utf-16-le")
    pos = align4(key_end + 2)
    # A text value's length counts UTF-16 units, a binary one's bytes.
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[pos : pos + value_bytes]
    pos = align4(pos + value_bytes)
    children = []
    while pos < end:
        child = read_node(data, pos)
        children.append(child)
        pos = align4(child[4])
    return key, value_type, value, children, end


def text(value):
    return value.decode("utf-16-le").rstrip("\0")


def check_version(body):
    key, _, fixed, children, _ = read_node(body, 0)
    check(key == "VS_VERSION_INFO", f"version record key is {key!r}")
    check(len(fixed) == 52, f"fixed part is {len(fixed)} bytes, not 52")
    if len(fixed) == 52:
        fields = struct.unpack("<13I", fixed)
        signature, _, file_ms, file_ls, product_ms, product_ls = fields[:6]
        flags_mask, flags, file_os, file_type, file_subtype = fields[6:11]
        check(signature == 0xFEEF04BD, f"fixed part signature is {signature:#x}")
        check((file_ms, file_ls) == (0x00000002, 0), f"fixed file version is {file_ms:#x}.{file_ls:#x}")
        check((product_ms, product_ls) == (0x00000002, 0), f"fixed product version is {product_ms:#x}.{product_ls:#x}")
        check(flags & flags_mask == 0, f"file flags are {flags:#x} (debug, pre-release ...)")
        check(file_os == 0x4, f"file OS is {file_os:#x}, not VOS__WINDOWS32")
        check(file_type == 0x1, f"file type is {file_type:#x}, not VFT_APP")
        check(file_subtype == 0, f"file subtype is {file_subtype:#x}")

    blocks = {child[0]: child for child in children}
    check(sorted(blocks) == ["StringFileInfo", "VarFileInfo"], f"blocks are {sorted(blocks)}")

    tables = blocks.get("StringFileInfo", (None, None, None, [], None))[3]
    check([t[0].upper() for t in tables] == [f"{JAPANESE:04X}{SHIFT_JIS:04X}"],
          f"string tables are {[t[0] for t in tables]}, not one for Japanese, code page 932")
    strings = {}
    for table in tables:
        for key, value_type, value, _, _ in table[3]:
            check(value_type == 1, f"{key} is not stored as text")
            check(key not in strings, f"{key} appears twice")
            strings[key] = text(value)
    for key, want in EXPECTED_STRINGS.items():
        check(strings.get(key) == want, f"{key} is {strings.get(key)!r}, not {want!r}")
    for key, got in strings.items():
        if key in EXPECTED_STRINGS:
            continue
        check(key in OPTIONAL_STRINGS, f"unexpected key {key} = {got!r}")
        want = OPTIONAL_STRINGS.get(key)
        check(want is None or got in (want, ""), f"{key} is {got!r}, not {want!r} or empty")

    variables = blocks.get("VarFileInfo", (None, None, None, [], None))[3]
    translations = [v[2] for v in variables if v[0] == "Translation"]
    check(translations == [struct.pack("<HH", JAPANESE, SHIFT_JIS)],
          f"translation is {[t.hex() for t in translations]}, not Japanese, code page 932")


def check_icon(resources):
    groups = [r for r in resources if r[0] == RT_GROUP_ICON]
    check([g[1] for g in groups] == ["MAINICON"], f"icon groups are {[g[1] for g in groups]}")
    if len(groups) != 1:
        return
    body = groups[0][3]
    reserved, kind, count = struct.unpack_from("<HHH", body, 0)
    check((reserved, kind, count) == (0, 1, 1), f"icon group holds {count} images (type {kind})")
    if count < 1:
        return
    width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", body, 6)
    check((width, height) == (32, 32), f"icon is {width} x {height}, not 32 x 32")
    check((colours, bits, planes) == (16, 4, 1), f"icon has {colours} colours at {bits} bits")
    images = [r[3] for r in resources if r[0] == RT_ICON and r[1] == icon_id]
    check(len(images) == 1, f"icon image {icon_id} of the group is missing")
    if images:
        image = images[0]
        check(len(image) == size, f"icon image is {len(image)} bytes, the group says {size}")
        header = struct.unpack_from("<IiiHH", image, 0)
        check(header == (40, 32, 64, 1, 4), f"icon bitmap header is {header}")


def main():
    windres, script, output = sys.argv[1:4]
    # The SDK's preprocessor is not installed here; the script needs only a plain C one.
    subprocess.run([windres, "--preprocessor=cpp", script, "-O", "res", "-o", output], check=True)
    resources = read_resources(open(output, "rb").read())
    for rtype, name, language, _ in resources:
        check(language == JAPANESE, f"resource {rtype}/{name} has language {language:#06x}")
    versions = [r for r in resources if r[0] == RT_VERSION]
    check([v[1] for v in versions] == [1], f"version records are {[v[1] for v in versions]}")
    if versions:
        check_version(versions[0][3])
    check_icon(resources)
    for failure in failures:
        print(f"version record: {failure}", file=sys.stderr)
    if failures:
        sys.exit(1)
    print("version record: all values as expected")


main()
