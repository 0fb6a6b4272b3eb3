"""The release that scripts/release left in dist/: one zip named by the project version with
exactly the DLL, the guide, the licence, the notices and their checksums; the debug file
beside it, linked from the stripped DLL; the version of CMakeLists.txt in the zip's name, the
guide's version line, the DLL's version resource and its GetVersion export; and notices that
cover what the DLL holds.

Environment: BRENVIK_DIST (default: dist/ of this checkout). GetVersion is asked under Wine
through tests/wine/harness.py, with BRENVIK_DLL pointing at the zip's DLL.
"""

import datetime
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib
from pathlib import Path

ROOT = Path(os.environ.get("BRENVIK_ROOT", Path(__file__).resolve().parents[2]))
DIST = Path(os.environ.get("BRENVIK_DIST", ROOT / "dist"))
ENTRIES = ["LICENSE.txt", "README.txt", "SHA256SUMS", "THIRD-PARTY-NOTICES.txt", "brenvik.dll"]


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*brenvik\s+VERSION\s+([0-9.]+)", text).group(1)


def windows_text(data):
    """Text of a file in the zip: UTF-8 with a byte-order mark and CR LF line ends."""
    assert data.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte-order mark"
    text = data[3:].decode("utf-8")
    assert "\n" not in text.replace("\r\n", ""), "a line end that is not CR LF"
    return text.replace("\r\n", "\n")


def fixed_file_version(dll):
    """FILEVERSION of the version resource: the VS_FIXEDFILEINFO after its signature."""
    at = dll.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        raise AssertionError("no VS_FIXEDFILEINFO in the DLL")
    _, _, ms, ls = struct.unpack_from("<IIII", dll, at)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def objdump(*args):
    return subprocess.run(["objdump"] + list(args), check=True, capture_output=True, text=True).stdout


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version = project_version()
        zips = sorted(DIST.glob("brenvik-*-win32.zip"))
        if not zips:
            raise unittest.SkipTest("no release in %s: run scripts/release" % DIST)
        cls.zips = zips
        cls.zip = DIST / ("brenvik-%s-win32.zip" % cls.version)
        cls.debug = DIST / ("brenvik-%s-win32.dll.debug" % cls.version)
        with zipfile.ZipFile(zips[0]) as z:
            cls.infos = z.infolist()
            cls.files = {i.filename: z.read(i) for i in cls.infos}
        cls.tmp = tempfile.TemporaryDirectory(prefix="brenvik-release-test-")
        cls.dll_path = Path(cls.tmp.name) / "brenvik.dll"
        cls.dll_path.write_bytes(cls.files.get("brenvik.dll", b""))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_one_zip_named_by_the_project_version(self):
        self.assertEqual(self.zips, [self.zip], "dist/ should hold the zip of version %s only" % self.version)

    def test_zip_holds_exactly_the_release_files_in_order_with_fixed_dates(self):
        self.assertEqual([i.filename for i in self.infos], ENTRIES)
        stamps = {i.date_time for i in self.infos}
        self.assertEqual(len(stamps), 1, "every entry has the commit's date")
        self.assertGreaterEqual(datetime.datetime(*stamps.pop()).year, 2020)
        for info in self.infos:
            self.assertEqual(info.create_system, 0, info.filename)
            self.assertEqual(info.external_attr, 0x20, info.filename)
            self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED, info.filename)

    def test_checksums_in_the_zip_cover_its_files(self):
        listed = {}
        for line in self.files["SHA256SUMS"].decode("ascii").splitlines():
            digest, name = line.split("  ", 1)
            listed[name] = digest
        expected = {n: hashlib.sha256(d).hexdigest() for n, d in self.files.items() if n != "SHA256SUMS"}
        self.assertEqual(listed, expected)

    def test_sha256sum_verifies_dist(self):
        run = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=DIST, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(sorted(line.split(":")[0] for line in run.stdout.splitlines()),
                         sorted([self.zip.name, self.debug.name]))

    def test_guide_is_the_source_with_the_version_filled_in(self):
        guide = windows_text(self.files["README.txt"])
        first, second = guide.splitlines()[:2]
        self.assertIn(" %s " % self.version, first)
        self.assertRegex(second, r"^Version %s \(\d{4}-\d\d-\d\d\)$" % re.escape(self.version))
        date = re.search(r"\((\d{4}-\d\d-\d\d)\)", second).group(1)
        source = (ROOT / "docs" / "guide" / "README.txt.in").read_text(encoding="utf-8")
        self.assertEqual(guide, source.replace("@BRENVIK_VERSION@", self.version).replace("@BRENVIK_DATE@", date))

    def test_version_resource_is_the_project_version(self):
        dll = self.files["brenvik.dll"]
        self.assertEqual(fixed_file_version(dll), self.version)
        # The string table's FileVersion and ProductVersion texts.
        self.assertIn(self.version.encode("utf-16-le") + b"\0\0", dll)

    def test_get_version_export_is_the_project_version(self):
        sys.path.insert(0, str(ROOT / "tests" / "wine"))
        os.environ["BRENVIK_DLL"] = str(self.dll_path)
        import harness  # noqa: E402 (needs BRENVIK_DLL set first)
        self.assertEqual(harness.PLUGIN_DLL, self.dll_path, "harness was loaded before with another DLL")
        major, minor, patch = (int(p) for p in self.version.split(".")[:3])
        run = harness.run_host(["info"])
        self.assertEqual(dict(run.lines).get("GetVersion"), str(major * 100 + minor * 10 + patch), str(run))

    def test_dll_is_stripped_and_links_its_debug_file(self):
        sections = objdump("-h", str(self.dll_path))
        self.assertNotRegex(sections, r"\.debug_", "debug information belongs in the debug file")
        self.assertIn(".gnu_debuglink", sections)
        self.assertIn(".debug_info", objdump("-h", str(self.debug)))
        link = Path(self.tmp.name) / "debuglink"
        subprocess.run(["i686-w64-mingw32-objcopy", "--dump-section", ".gnu_debuglink=%s" % link, str(self.dll_path),
                        str(Path(self.tmp.name) / "scratch.dll")], check=True, capture_output=True)
        raw = link.read_bytes()
        name, _, rest = raw.partition(b"\0")
        self.assertEqual(name.decode(), self.debug.name)
        crc = struct.unpack("<I", raw[-4:])[0]
        self.assertEqual(crc, zlib.crc32(self.debug.read_bytes()), "the debug link's checksum")
        self.assertNotIn("brenvik.dll.debug", [i.filename for i in self.infos])

    def test_licence_and_notices_are_the_repository_files(self):
        self.assertEqual(windows_text(self.files["LICENSE.txt"]), (ROOT / "LICENSE").read_text(encoding="utf-8"))
        self.assertEqual(windows_text(self.files["THIRD-PARTY-NOTICES.txt"]),
                         (ROOT / "THIRD-PARTY-NOTICES.txt").read_text(encoding="utf-8"))

    def test_notices_are_current(self):
        run = subprocess.run([str(ROOT / "scripts" / "third-party-notices")], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(run.stdout == (ROOT / "THIRD-PARTY-NOTICES.txt").read_text(encoding="utf-8"),
                        "THIRD-PARTY-NOTICES.txt differs from what scripts/third-party-notices prints now: "
                        "a linked library's package changed; regenerate the file and review the difference")

    def test_notices_cover_what_the_dll_holds(self):
        def nm(*flags):
            return subprocess.run(["i686-w64-mingw32-nm"] + list(flags) + [str(self.debug)], check=True,
                                  capture_output=True, text=True).stdout

        # Demangled, and mangled too: Ryu and fast_float sit in an anonymous namespace.
        symbols = nm("-C") + nm()
        notices = (ROOT / "THIRD-PARTY-NOTICES.txt").read_text(encoding="utf-8")
        # zlib is no longer linked: its deflate leaves its version text in the DLL.
        self.assertIsNone(re.search(rb"deflate (\d+\.\d+\.\d+) Copyright", self.files["brenvik.dll"]),
                          "zlib's deflate is in the DLL: the notices have no section for it")
        # What each piece leaves in the symbol table, and the section of the notices it needs.
        marks = [
            (r"\blibdeflate_deflate_compress_piece\b", "1. libdeflate"),
            (r"\blibdeflate_crc32\b", "1. libdeflate"),
            (r"\bboost::beast::", "2. Boost"),
            (r"\bboost::asio::", "2. Boost"),
            (r"\bnlohmann::", "3. JSON for Modern C++"),
            (r"\bpthread_mutex_lock\b", "4. mingw-w64 runtime and winpthreads"),
            (r"\b__mingw_", "4. mingw-w64 runtime and winpthreads"),
            (r"\b__gxx_personality", "5. GCC runtime libraries"),
            (r"\bstd::", "5. GCC runtime libraries"),
            (r"_GLOBAL__N_\d+ryu", "Ryu"),
            (r"_GLOBAL__N_\d+fast_float", "fast_float"),
        ]
        for pattern, section in marks:
            with self.subTest(pattern=pattern):
                if not re.search(pattern, symbols):
                    self.fail("%s is no longer in the DLL: review the section %r of the notices" % (pattern, section))
                self.assertIn(section, notices)


if __name__ == "__main__":
    unittest.main()
