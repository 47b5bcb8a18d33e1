"""The Windows program is one file to copy (install, stick and update copy only it): it
imports only DLLs that Windows itself ships, none of the libraries it is built with."""
import os
import struct
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build", "windows")

# DLLs every Windows 10 and 11 has in System32.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll",
    "dxgi.dll", "gdi32.dll", "gdiplus.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll",
    "mswsock.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "pdh.dll", "powrprof.dll",
    "psapi.dll", "secur32.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winhttp.dll", "wininet.dll",
    "winmm.dll", "ws2_32.dll", "wtsapi32.dll", "ucrtbase.dll", "rpcrt4.dll", "netapi32.dll",
    "dbghelp.dll", "imm32.dll", "wintrust.dll", "ncrypt.dll", "dnsapi.dll", "mpr.dll",
}


def imported_dlls(path):
    """The DLL names in a PE32+ file's import table."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, opt_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    if struct.unpack_from("<H", data, opt)[0] != 0x20B:
        raise ValueError("not PE32+")
    import_rva = struct.unpack_from("<I", data, opt + 112 + 8)[0]
    table = []
    for i in range(sections):
        s = opt + opt_size + 40 * i
        vsize, vaddr, rsize, raw = struct.unpack_from("<IIII", data, s + 8)
        table.append((vaddr, max(vsize, rsize), raw))

    def offset(rva):
        for vaddr, size, raw in table:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise ValueError(f"RVA {rva:#x} outside every section")

    names = []
    at = offset(import_rva)
    while True:
        desc = struct.unpack_from("<IIIII", data, at)
        if not any(desc):
            return names
        name_at = offset(desc[3])
        names.append(data[name_at:data.index(b"\0", name_at)].decode("ascii"))
        at += 20


class OneFileProgram(unittest.TestCase):
    def test_imports_only_system_dlls(self):
        checked = 0
        for name in ("Quorvane+.exe", "quorvane-updtest.exe"):
            path = os.path.join(BUILD, name)
            if not os.path.exists(path):
                continue
            dlls = [d.lower() for d in imported_dlls(path)]
            self.assertIn("kernel32.dll", dlls, "the import table was read")
            strange = [d for d in dlls if d not in SYSTEM_DLLS and not d.startswith("api-ms-win-")]
            self.assertEqual(strange, [], f"{name} needs DLLs Windows lacks")
            checked += 1
        self.assertGreaterEqual(checked, 1, "the Windows build is missing")

    def test_no_test_switches_in_the_released_program(self):
        with open(os.path.join(BUILD, "Quorvane+.exe"), "rb") as f:
            self.assertNotIn(b"QUORVANE_TEST_", f.read())


if __name__ == "__main__":
    unittest.main()
