"""Runs one test module with unittest and writes how each test case ended, for scripts/test.

    python3 case_runner.py MODULE [REPORT.json] [--part alone|shared]

--part alone runs only the cases marked @harness.alone_on_display, --part shared only the
others (scripts/test runs the first with nothing beside it, the second beside other tests); the
two parts together are the whole module. The report holds the counts of passed, failed and skipped cases. A case that never ran
because its class or module set-up failed or was skipped counts as that set-up ended; a
set-up or clean-up failure that no case stands for counts as one failed case. The exit code
is 0 when no case failed.
"""

import json
import os
import sys
import unittest

FAILED, SKIPPED, PASSED = "failed", "skipped", "passed"


class CaseResult(unittest.TextTestResult):
    """Keeps the passed cases too, which unittest only counts."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = []

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed.append(test)


def outcomes(result):
    """How each case ended, by test id, and how the set-ups and clean-ups that no case stands
    for ended, as (description, outcome)."""
    ended, holders = {}, []

    def note(test, outcome):
        if isinstance(test, unittest.case._SubTest):
            test = test.test_case
        if isinstance(test, unittest.TestCase):
            ended[test.id()] = outcome
        else:
            holders.append((str(test), outcome))

    # Later notes win: a case that failed anywhere (a subtest, its clean-up) stays failed.
    for test in result.passed + [t for t, _ in result.expectedFailures]:
        note(test, PASSED)
    for test, _ in result.skipped:
        note(test, SKIPPED)
    for test in [t for t, _ in result.failures + result.errors] + result.unexpectedSuccesses:
        note(test, FAILED)
    return ended, holders


def case_ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from case_ids(item)
        else:
            yield item.id()


def covers(description, case):
    """Whether a set-up named "setUpClass (module.Class)" or "setUpModule (module)" holds the case."""
    if "(" not in description or not description.endswith(")"):
        return False
    scope = description[description.rindex("(") + 1:-1]
    return (case + ".").startswith(scope + ".")


def tally(ids, outcomes, holders):
    """Counts per case; `holders` stand for the cases under them that did not report."""
    counts = {PASSED: 0, FAILED: 0, SKIPPED: 0}
    used = set()
    for case in ids:
        outcome = outcomes.get(case)
        if outcome is None:
            owners = [(d, o) for d, o in holders if covers(d, case)]
            used.update(d for d, _ in owners)
            # A case that neither ran nor had a set-up to answer for it did not pass.
            outcome = FAILED if not owners or any(o == FAILED for _, o in owners) else owners[0][1]
        counts[outcome] += 1
    counts[FAILED] += sum(1 for d, o in holders if o == FAILED and d not in used)
    return counts


PARTS = ("alone", "shared")


def alone_on_display(test):
    return getattr(getattr(test, test._testMethodName, None), "alone_on_display", False)


def part_of(suite, part):
    """The cases of `suite` in that part, in their order and grouping (a load error stays)."""
    kept = unittest.TestSuite()
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            kept.addTest(part_of(item, part))
        elif isinstance(item, unittest.loader._FailedTest) or alone_on_display(item) == (part == "alone"):
            kept.addTest(item)
    return kept


def main(argv):
    part = None
    if len(argv) >= 3 and argv[-2] == "--part":
        part, argv = argv[-1], argv[:-2]
    if len(argv) not in (2, 3) or part not in (None,) + PARTS:
        print(__doc__, file=sys.stderr)
        return 2
    module, report = argv[1], argv[2] if len(argv) == 3 else None
    sys.path.insert(0, os.getcwd())  # the module is found where it runs, as with "-m unittest"
    if part == "shared":
        os.environ["BRENVIK_DISPLAY_SHARED"] = "1"  # harness.py refuses screenshots and keys then
    try:
        suite = unittest.defaultTestLoader.loadTestsFromName(module)
        if part is not None:
            suite = part_of(suite, part)
    except Exception as e:  # an import error is one failed case
        print("cannot load %s: %r" % (module, e), file=sys.stderr)
        counts = {PASSED: 0, FAILED: 1, SKIPPED: 0}
    else:
        ids = list(case_ids(suite))
        runner = unittest.TextTestRunner(verbosity=2, resultclass=CaseResult)
        counts = tally(ids, *outcomes(runner.run(suite)))
    print("cases: %d passed, %d failed, %d skipped" % (counts[PASSED], counts[FAILED], counts[SKIPPED]))
    if report:
        with open(report, "w") as f:
            json.dump(counts, f)
    return 0 if counts[FAILED] == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
