"""The hand-over package written under Wine is a standard ZIP archive: unzip accepts it, the
entries carry bare names in list order, are Deflate-compressed and hold the files' bytes."""
import os
import subprocess
import tempfile
import unittest
import zipfile

from harness import BUILD, ROOT

TEST_EXE = os.path.join(BUILD, "tests", "package_test.exe")


class PackageArchive(unittest.TestCase):
    def test_package_is_a_standard_zip(self):
        with tempfile.TemporaryDirectory() as out:
            env = dict(os.environ, BRENVIK_PACKAGE_OUT=out)
            run = subprocess.run(
                [os.path.join(ROOT, "scripts", "wine-run"), TEST_EXE,
                 "--gtest_filter=SyncFolder.PackageHoldsListedFilesUnderBareNamesInListOrder"],
                env=env, capture_output=True, text=True, timeout=240)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            package = os.path.join(out, "Connect.zip")

            check = subprocess.run(["unzip", "-t", package], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

            with zipfile.ZipFile(package) as z:
                infos = z.infolist()
                self.assertEqual([i.filename for i in infos], ["PFlowFile_1.fit", "PFlowFile_0.fit", "empty.fit"])
                for info in infos:
                    self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED, info.filename)
                    self.assertEqual(info.flag_bits & 1, 0, "not encrypted")
                expected = "".join(f"record {i}\n" for i in range(5000)).encode()
                self.assertEqual(z.read("PFlowFile_1.fit"), expected)
                self.assertEqual(z.read("PFlowFile_0.fit"), b"second file\n")
                self.assertEqual(z.read("empty.fit"), b"")


if __name__ == "__main__":
    unittest.main()
