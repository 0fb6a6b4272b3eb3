"""Cases that end every way a case can, for test_case_counting.py (not a test of its own)."""

import unittest


class Mixed(unittest.TestCase):
    def test_passes(self):
        pass

    def test_fails(self):
        self.assertEqual(1, 2)

    def test_raises(self):
        raise RuntimeError("broken")

    def test_skips(self):
        self.skipTest("not here")

    def test_one_subtest_fails(self):
        for i in range(3):
            with self.subTest(i=i):
                self.assertLess(i, 2)

    @unittest.expectedFailure
    def test_expected_failure(self):
        self.assertTrue(False)


class SkippedSetUp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        raise unittest.SkipTest("no build")

    def test_a(self):
        pass

    def test_b(self):
        pass


class FailedSetUp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        raise RuntimeError("the Wine prefix failed to initialise")

    def test_a(self):
        pass

    def test_b(self):
        pass

    def test_c(self):
        pass


class FailedCleanUp(unittest.TestCase):
    @classmethod
    def tearDownClass(cls):
        raise RuntimeError("cleanup")

    def test_a(self):
        pass
