"""The counting of test cases behind scripts/test's summary: tests/wine/case_runner.py for the
unittest scripts and scripts/count-tests over ctest's JUnit file and the per-program reports."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
COUNT_TESTS = HERE.parents[1] / "scripts" / "count-tests"


def ctest_junit(cases):
    rows = []
    for name, outcome in cases:
        inner = {"passed": "", "failed": '<failure message="Failed"/>',
                 "skipped": '<skipped message="Skipped"/>'}[outcome]
        status = {"passed": "run", "failed": "fail", "skipped": "notrun"}[outcome]
        rows.append('<testcase name="%s" classname="%s" time="1" status="%s">%s</testcase>'
                    % (name, name, status, inner))
    return '<?xml version="1.0"?><testsuite name="x" tests="%d">%s</testsuite>' % (len(rows), "".join(rows))


GTEST_REPORT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="4" failures="1" disabled="1" errors="0">
  <testsuite name="S" tests="4">
    <testcase name="a" status="run" result="completed" classname="S"/>
    <testcase name="b" status="run" result="completed" classname="S"><failure message="x"/></testcase>
    <testcase name="c" status="run" result="skipped" classname="S"><skipped message="y"/></testcase>
    <testcase name="DISABLED_d" status="notrun" result="suppressed" classname="S"/>
  </testsuite>
</testsuites>"""

GTEST_ALL_PASSED = """<?xml version="1.0" encoding="UTF-8"?>
<testsuites><testsuite name="S"><testcase name="a" status="run" result="completed" classname="S"/>
<testcase name="b" status="run" result="completed" classname="S"/></testsuite></testsuites>"""


def run_case_runner(module, *options):
    """The report and the finished process of case_runner.py on one module."""
    with tempfile.TemporaryDirectory() as tmp:
        report = Path(tmp) / "report.json"
        env = {k: v for k, v in os.environ.items() if k != "BRENVIK_DISPLAY_SHARED"}
        run = subprocess.run([sys.executable, str(HERE / "case_runner.py"), module, str(report)] + list(options),
                             cwd=HERE, capture_output=True, text=True, timeout=60, env=env)
        return (json.loads(report.read_text()) if report.exists() else None), run


class CaseRunner(unittest.TestCase):
    def test_every_case_counts_once_as_it_ended(self):
        report, run = run_case_runner("case_runner_fixture")
        # Passed: test_passes, the expected failure, FailedCleanUp.test_a. Failed: the failure,
        # the error, the subtest, three cases under the failed set-up and the failed clean-up.
        # Skipped: test_skips and two under the skipped set-up.
        self.assertEqual(report, {"passed": 3, "failed": 7, "skipped": 3})
        self.assertEqual(run.returncode, 1)
        self.assertIn("cases: 3 passed, 7 failed, 3 skipped", run.stdout)

    def test_a_module_that_does_not_load_is_one_failure(self):
        report, run = run_case_runner("no_such_module_here")
        self.assertEqual(report, {"passed": 0, "failed": 1, "skipped": 0})
        self.assertEqual(run.returncode, 1)


    def test_the_two_parts_of_a_module_split_its_cases_by_the_display_they_need(self):
        # Alone: the two marked cases. Shared: the unmarked ones, where a screenshot or a key
        # press fails the case instead of meeting another test's window.
        alone, run = run_case_runner("case_runner_parts_fixture", "--part", "alone")
        self.assertEqual(alone, {"passed": 1, "failed": 1, "skipped": 0})
        self.assertIn("test_alone_fails", run.stderr)
        self.assertNotIn("test_shared_passes", run.stderr)
        shared, run = run_case_runner("case_runner_parts_fixture", "--part", "shared")
        self.assertEqual(shared, {"passed": 1, "failed": 2, "skipped": 0})
        self.assertNotIn("test_alone_passes", run.stderr)
        self.assertIn("screenshots of the whole screen must be marked @harness.alone_on_display", run.stderr)
        self.assertIn("presses keys into the focused window must be marked", run.stderr)
        self.assertEqual(run.returncode, 1)

    def test_an_unknown_part_is_a_usage_error(self):
        report, run = run_case_runner("case_runner_parts_fixture", "--part", "both")
        self.assertIsNone(report)
        self.assertEqual(run.returncode, 2)


class CountTests(unittest.TestCase):
    def count(self, cases, reports):
        with tempfile.TemporaryDirectory() as tmp:
            junit = Path(tmp) / "junit.xml"
            junit.write_text(ctest_junit(cases))
            for name, text in reports.items():
                (Path(tmp) / name).write_text(text)
            run = subprocess.run([str(COUNT_TESTS), str(junit), tmp], capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stderr)
            return run.stdout.strip()

    def test_reports_count_per_case_and_failures_are_never_lost(self):
        cases = [
            ("plain.pass", "passed"), ("plain.fail", "failed"), ("plain.skip", "skipped"),
            ("wine.mixed_test", "failed"),        # gtest report: 1 passed, 1 failed, 2 skipped
            ("wine.crashed_test", "failed"),      # report of passing cases, then a crash
            ("wine.test_script", "passed"),       # unittest report
            ("wine.unreadable_test", "failed"),   # a report cut short
            ("wine.silent_test", "passed"),       # no report: the test itself is the case
        ]
        reports = {
            "wine.mixed_test.xml": GTEST_REPORT,
            "wine.crashed_test.xml": GTEST_ALL_PASSED,
            "wine.test_script.json": json.dumps({"passed": 5, "failed": 0, "skipped": 2}),
            "wine.unreadable_test.xml": "<testsuites><testsuite",
        }
        # passed: 1 + 1 + 2 + 5 + 1, failed: 1 + 1 + 1 + 1, skipped: 1 + 2 + 2
        self.assertEqual(self.count(cases, reports), "10 4 5")

    def test_empty_run(self):
        self.assertEqual(self.count([], {}), "0 0 0")


if __name__ == "__main__":
    unittest.main()
