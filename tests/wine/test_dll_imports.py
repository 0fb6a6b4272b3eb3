"""The built DLL as a file: a 32-bit image that needs only Windows system DLLs and exports
exactly the host's 24 functions under their ordinals."""
import re
import subprocess
import unittest

from harness import PLUGIN_DLL as DLL

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "wininet.dll", "ws2_32.dll", "mswsock.dll", "crypt32.dll",
    "bcrypt.dll", "msvcrt.dll", "version.dll", "winmm.dll", "rpcrt4.dll", "secur32.dll", "iphlpapi.dll",
    "uxtheme.dll", "ntdll.dll", "urlmon.dll",
}

EXPORTS = [
    "GetExInterface", "GetPluginExeParam", "SetUserName", "GetZipImpProperty", "SetVarnholtVersion",
    "CallImportDialog", "CallConfigurationEx", "GetDevImpProperty", "GetDelProperty", "UseOwnImportDialog",
    "UseOwnSetupDialog", "GetPluginImage", "GetPluginIcon", "SetPluginIniFile", "SetIniFile", "GetDir",
    "GetDeviceName", "GetComment", "GetAuthor", "GetPluginDevType", "GetPluginType", "GetPluginName",
    "GetVersion", "Initialize",
]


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
        base = int(re.search(r"Ordinal Base (\d+)", self.dump).group(1))
        table = self.dump.split("[Ordinal/Name Pointer] Table", 1)[1]
        named = {name: int(index) + base for index, name in re.findall(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", table, re.M)}
        self.assertEqual(named, {name: ordinal for ordinal, name in enumerate(EXPORTS, start=1)})
        addresses = re.findall(r"\+base\[\s*(\d+)\]", self.dump)
        self.assertEqual(len(addresses), len(EXPORTS), "no export without a name")


if __name__ == "__main__":
    unittest.main()
