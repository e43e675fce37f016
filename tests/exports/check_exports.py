#!/usr/bin/env python3
"""Checks what a built library exports against the public headers.

  check_exports.py so  LIBRARY HEADER...
      the .so's dynamic symbols are exactly the headers' exports
  check_exports.py dll OBJDUMP DLL DEF HEADER...
      the DLL's export table, the .def file and the headers name the same
      functions, and the DLL imports system DLLs only
"""
import re
import subprocess
import sys

# DravABPDevice's exports carry their prefix; Pexolin's follow its calling
# convention macro.
EXPORT = re.compile(r"\b((?:DravABP|BSL)_\w+)\s*\(|\bPEXOLIN_CALL\s+(\w+)\s*\(")
# DLLs every Windows installation has; anything else would have to ship
# beside the library.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "cfgmgr32.dll", "comctl32.dll", "comdlg32.dll",
    "crypt32.dll", "gdi32.dll", "hid.dll", "kernel32.dll", "msvcrt.dll", "ntdll.dll",
    "ole32.dll", "oleaut32.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "version.dll", "winmm.dll", "winusb.dll", "ws2_32.dll", "dbghelp.dll",
}


def header_exports(headers):
    names = set()
    for path in headers:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
        text = re.sub(r"//[^\n]*", "", text)
        for line in text.splitlines():
            if line.lstrip().startswith("#"):
                continue
            names.update(a or b for a, b in EXPORT.findall(line))
    return names


def compare(what, found, expected):
    missing = sorted(expected - found)
    extra = sorted(found - expected)
    for name in missing:
        print(f"{what}: missing {name}")
    for name in extra:
        print(f"{what}: not in the headers: {name}")
    return not missing and not extra


def check_so(library, headers):
    out = subprocess.run(["nm", "-D", "--defined-only", "--format=posix", library],
                         check=True, capture_output=True, text=True).stdout
    found = {line.split()[0] for line in out.splitlines() if line.strip()}
    found = {name.split("@")[0] for name in found}
    return compare("shared library", found, header_exports(headers))


def check_dll(objdump, dll, def_file, headers):
    out = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    imports = re.findall(r"^\s*DLL Name:\s*(\S+)", out, flags=re.M)
    table = out.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        table = out.split("[Name Pointer/Ordinal] Table", 1)
    exported = set()
    if len(table) == 2:
        exported = set(re.findall(r"^\s*\[\s*\d+\]\s+(\w+)\s*$", table[1], flags=re.M))
    with open(def_file, encoding="utf-8") as f:
        lines = f.read().split("EXPORTS", 1)[1].splitlines()
    listed = {line.split()[0] for line in lines if line.strip() and not line.strip().startswith(";")}
    expected = header_exports(headers)
    ok = compare("DLL export table", exported, expected)
    ok = compare(".def file", listed, expected) and ok
    for name in imports:
        if name.lower() not in SYSTEM_DLLS and not name.lower().startswith("api-ms-win-"):
            print(f"DLL imports a DLL that is not part of Windows: {name}")
            ok = False
    if not imports:
        print("no import table found")
        ok = False
    return ok


def main(argv):
    if len(argv) >= 3 and argv[1] == "so":
        ok = check_so(argv[2], argv[3:])
    elif len(argv) >= 5 and argv[1] == "dll":
        ok = check_dll(argv[2], argv[3], argv[4], argv[5:])
    else:
        print(__doc__)
        return 2
    print("exports match" if ok else "exports differ")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
