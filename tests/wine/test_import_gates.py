"""The gates of an import run: the host's version and the Windows version (as Wine reports it
to the program), each refusing with one message box and the result 0 before anything else."""

import unittest

import harness

WINDOWS_TOO_OLD = ("This import plugin needs at least a Windows OS >= Windows 7.\r\n"
                   "Does not work under Windows Vista and XP. Sorry about.")
HOST_TOO_OLD = "host"  # the wording is the plug-in's own; only its place in the run is fixed
IMPORT_WINDOW = "PolarFlow Cloud Import"


class VersionGates(harness.WineTestCase):
    CASES = [
        # Windows version, host version, refusal (None: the import window opens)
        ("win7", 749, HOST_TOO_OLD),
        ("vista", 749, HOST_TOO_OLD),  # the host is checked first: one box only
        ("vista", 750, WINDOWS_TOO_OLD),
        ("winxp", 750, WINDOWS_TOO_OLD),
        ("win98", 750, WINDOWS_TOO_OLD),  # not the NT family
        ("win7", 750, None),
        ("win10", 750, None),
    ]

    def test_gates(self):
        for windows, host_version, refusal in self.CASES:
            with self.subTest(windows=windows, host=host_version):
                harness.clear_sync_dir()
                run = self.run_import(exe=harness.host_for_version(windows), host_version=host_version,
                                      clicks=[("Abort", "Request Token"), ("Abort", "closed: Authorize")],
                                      timeout=90)
                self.assertEqual(run.result(), 0, str(run))
                self.assertEqual(run.values("zip"), ["none"], str(run))
                self.assertEqual(run.values("timeout"), [], str(run))
                boxes = run.msgboxes()
                if refusal is None:
                    self.assertEqual(boxes, [], str(run))
                    self.assertIn(IMPORT_WINDOW, run.values("window"), str(run))
                    self.assertIn("Request Token", run.values("status"), str(run))
                    continue
                self.assertEqual(len(boxes), 1, str(run))
                if refusal is WINDOWS_TOO_OLD:
                    self.assertEqual(boxes[0][1], WINDOWS_TOO_OLD, str(run))
                else:
                    self.assertTrue(boxes[0][1], str(run))
                    self.assertNotEqual(boxes[0][1], WINDOWS_TOO_OLD, str(run))
                # Refused before the run: no window, no sync folder.
                self.assertNotIn(IMPORT_WINDOW, run.values("window"), str(run))
                self.assertFalse(harness.sync_dir().exists())


if __name__ == "__main__":
    unittest.main()
