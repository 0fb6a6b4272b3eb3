"""What the plug-in tells a host that loads it: every identity and property export, called
through the stdcall entry points by name as the host does."""

import unittest

import harness


class Identity(unittest.TestCase):
    EXPECTED = [
        ("GetExInterface", "6"),
        ("GetPluginType", "1"),
        ("GetPluginDevType", "5"),
        ("GetZipImpProperty", "1"),
        ("GetDevImpProperty", "1"),
        ("GetDelProperty", "0"),
        ("UseOwnImportDialog", "1"),
        ("UseOwnSetupDialog", "1"),
        ("GetPluginExeParam", "0"),
        ("GetVersion", "783"),
        ("Initialize", "1"),
        ("GetPluginName", "Brenvik"),
        ("GetDeviceName", "PolarFlow Import"),
        ("GetDir", r"C:\Program Files\Varnholt"),
        ("GetComment", ""),
        ("GetComment result", "0"),
        ("GetPluginIcon", "32x32x8"),
        ("GetPluginImage", "32x32x8"),
    ]

    def test_answers(self):
        run = harness.run_host(["info", "--init-dir", r"C:\Program Files\Varnholt"])
        answers = dict(run.lines)
        for name, value in self.EXPECTED:
            with self.subTest(export=name):
                self.assertEqual(answers.get(name), value, str(run))
        # The author is the implementer's fixed text: present, terminated, not empty.
        self.assertNotIn(answers.get("GetAuthor", ""), ("", "missing", "<unterminated>"), str(run))
        self.assertEqual(run.returncode, 0, str(run))


if __name__ == "__main__":
    unittest.main()
