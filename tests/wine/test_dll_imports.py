"""The built DLL as a file: a 32-bit image that needs only Windows system DLLs and exports
exactly the host's 24 functions under the ordinals of src/plugin/brenvik.def."""
import re
import subprocess
import unittest

import harness
from harness import PLUGIN_DLL as DLL

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "wininet.dll", "ws2_32.dll", "mswsock.dll", "crypt32.dll",
    "bcrypt.dll", "msvcrt.dll", "version.dll", "winmm.dll", "rpcrt4.dll", "secur32.dll", "iphlpapi.dll",
    "uxtheme.dll", "ntdll.dll", "urlmon.dll",
}

# The export list has one source, the .def file the DLL is linked with.
DEF_FILE = harness.ROOT / "src" / "plugin" / "brenvik.def"


def def_exports():
    """{name: ordinal} of every export line of the .def file."""
    exports = {}
    for line in DEF_FILE.read_text().splitlines():
        if "@" not in line:
            continue
        m = re.fullmatch(r"\s*(\w+)(?:\s*=\s*[\w@]+)?\s+@(\d+)\s*", line)
        if not m:
            raise ValueError("an export line of %s this test cannot read: %r" % (DEF_FILE, line))
        exports[m.group(1)] = int(m.group(2))
    return exports


def objdump():
    return subprocess.run(["objdump", "-p", DLL], check=True, capture_output=True, text=True).stdout


class DllImage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dump = objdump()

    def test_is_a_32_bit_image(self):
        self.assertRegex(self.dump, r"file format pei-i386")

    def test_imports_only_system_dlls(self):
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", self.dump)}
        self.assertIn("kernel32.dll", imports)
        self.assertEqual(imports - SYSTEM_DLLS, set(), "runtime or library DLLs must be linked statically")

    def test_exports_exactly_the_host_functions_by_ordinal(self):
        listed = def_exports()
        # The host's fixed numbering: 24 functions, 1 to 24, these among them where it expects them.
        self.assertEqual(sorted(listed.values()), list(range(1, 25)))
        self.assertEqual({name: listed.get(name) for name in ("GetExInterface", "CallImportDialog",
                                                              "CallConfigurationEx", "GetDir", "Initialize")},
                         {"GetExInterface": 1, "CallImportDialog": 6, "CallConfigurationEx": 7, "GetDir": 16,
                          "Initialize": 24})
        base = int(re.search(r"Ordinal Base (\d+)", self.dump).group(1))
        table = self.dump.split("[Ordinal/Name Pointer] Table", 1)[1]
        named = {name: int(index) + base for index, name in re.findall(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", table, re.M)}
        self.assertEqual(named, listed)
        addresses = re.findall(r"\+base\[\s*(\d+)\]", self.dump)
        self.assertEqual(len(addresses), len(listed), "no export without a name")

if __name__ == "__main__":
    unittest.main()
