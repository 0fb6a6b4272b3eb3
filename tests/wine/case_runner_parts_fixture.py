"""Cases in both parts of a module, for test_case_counting.py (not a test of its own)."""

import unittest

import harness


def _no_wine():
    raise RuntimeError("this fixture never starts Wine")


harness.ensure_wine = _no_wine


class Parts(unittest.TestCase):
    @harness.alone_on_display
    def test_alone_passes(self):
        pass

    @harness.alone_on_display
    def test_alone_fails(self):
        self.assertEqual(1, 2)

    def test_shared_passes(self):
        pass

    def test_unmarked_screenshot(self):
        harness.screenshot("never-taken")

    def test_unmarked_keys(self):
        harness.run_host(["config", "--key", "enter", "--when", "window: x"])
