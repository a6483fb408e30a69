# SPDX-License-Identifier: MIT
"""Reads harmodex.exe as Windows does: its imports (system DLLs only), its version record, icon
group and manifest, all tagged Japanese."""
import sys

import pefile

from harness import check, failures

# OLE32, OLEACC and OLEAUT32 carry the controls' accessible objects to screen readers.
SYSTEM_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "COMCTL32.DLL", "SHELL32.DLL",
               "WINMM.DLL", "MSVCRT.DLL", "OLE32.DLL",
               "OLEACC.DLL", "OLEAUT32.DLL"}
EXPECTED_STRINGS = {
    "FileDescription": "音楽のコードを表示するプログラム",
    "FileVersion": "0.2.0.0",
    "ProductVersion": "1.0.0.0",
    "ProductName": "Harmodex",
    "OriginalFilename": "harmodex.exe",
}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
JAPANESE = 0x0411



def resources(pe):
    """(type, name, language, data) of every resource."""
    found = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                label = str(name.name) if name.name is not None else name.id
                found.append((kind.id, label, language.id, data))
    return found


def main():
    pe = pefile.PE(sys.argv[1])
    imports = {entry.dll.decode().upper() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    check(imports <= SYSTEM_DLLS, f"imports DLLs beyond the system's: {sorted(imports - SYSTEM_DLLS)}")
    print("imports:", ", ".join(sorted(imports)))
    check(pe.FILE_HEADER.Machine == 0x8664, "not a 64-bit program")
    check(pe.OPTIONAL_HEADER.Subsystem == 2, "not a window program (subsystem 2)")

    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (2, 0), "fixed file version is not 0.2.0.0")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (2, 0),
          "fixed product version is not 0.2.0.0")
    check(fixed.FileOS == 0x4 and fixed.FileType == 0x1, "not an application for 32-bit Windows")
    tables = [table for info in pe.FileInfo[0] if info.Key == b"StringFileInfo"
              for table in info.StringTable]
    check([t.LangID for t in tables] == [b"041103A4"], f"string tables {[t.LangID for t in tables]}")
    strings = {k.decode(): v.decode() for t in tables for k, v in t.entries.items()}
    for key, value in EXPECTED_STRINGS.items():
        check(strings.get(key) == value, f"{key} is {strings.get(key)!r}, not {value!r}")
    print("version record:", strings)

    found = resources(pe)
    for kind, name, language, _ in found:
        check(language == JAPANESE, f"resource {kind}/{name} is tagged {language:#06x}")
    groups = [(name, data) for kind, name, _, data in found if kind == RT_GROUP_ICON]
    check([g[0] for g in groups] == ["MAINICON"], f"icon groups {[g[0] for g in groups]}")
    if groups:
        data = groups[0][1]
        count = int.from_bytes(data[4:6], "little")
        width, height, colours = data[6], data[7], data[8]
        check((count, width, height, colours) == (1, 32, 32, 16),
              f"icon group: {count} images, {width} x {height}, {colours} colours")
    manifests = [(name, data) for kind, name, _, data in found if kind == RT_MANIFEST]
    check([m[0] for m in manifests] == [1], f"manifests {[m[0] for m in manifests]}")
    if manifests:
        text = manifests[0][1].decode()
        check("PerMonitorV2" in text, "the manifest declares no per-monitor-v2 DPI awareness")
        check("Microsoft.Windows.Common-Controls" in text and 'version="6.0.0.0"' in text,
              "the manifest asks for no Common Controls 6")
    sys.exit(1 if failures else 0)


main()
