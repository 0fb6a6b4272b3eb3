"""Abort and the close box while a download stalls: the import call returns at once, the service
sees no further request and no commit, the session downloaded before goes to the host and is
remembered, and the next run brings exactly the rest."""

import time
import unittest

import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 40402
TOKEN = "tok-40402-abort"
SIZES = [3000, 5000, 7000]
# The second download (the list is taken newest first) sends its head and then holds its body.
STALL_MS = 20000
SECOND_DOWNLOAD = "Download exercise: 1"
FIT_SUFFIX = "/fit"


def scenario():
    stall = {"endpoint": "get_fit", "stall_body_ms": STALL_MS, "nth": 2, "times": 1}
    return {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True, "exercises": SIZES}],
            "faults": [stall]}


def fit_requests(journal):
    return [e for e in journal if e["method"] == "GET" and e["target"].endswith(FIT_SUFFIX)]


class AbortDuringDownload(harness.WineTestCase):
    def seed_ini(self):
        harness.write_ini(self.ini, {
            USER: harness.signed_in(TOKEN, USER_ID, MemberID="{00000000-0000-0000-0000-000000000002}"),
            "Settings": {"MaxFiles": "50", "DoLog": "0"},
        })

    def run_stopping(self, sim, stop):
        """One import stopped by `stop` ("Abort" or "close") once the second download's request
        has reached the service and its body is held back."""
        go = self.dir / "go"
        if go.exists():
            go.unlink()

        def on_ready(_):
            deadline = time.monotonic() + 30
            while len(fit_requests(sim.journal())) < 2 and time.monotonic() < deadline:
                time.sleep(0.05)
            go.write_text("go")

        extra = ["--ready-when", SECOND_DOWNLOAD, "--go-file", harness.to_win(go)]
        clicks = ()
        if stop == "close":
            extra += ["--close", "--when", SECOND_DOWNLOAD]
        else:
            clicks = [(stop, SECOND_DOWNLOAD)]
        args = harness.import_args(self.ini, USER, self.target, clicks=clicks, extra=extra, host_timeout=90)
        return harness.run_host(args, timeout=150, on_ready=on_ready, env=sim.env())

    def run_plain(self, sim):
        args = harness.import_args(self.ini, USER, self.target, host_timeout=90)
        return harness.run_host(args, timeout=150, env=sim.env())

    def test_stopping_a_stalled_download_keeps_what_was_complete_and_commits_nothing(self):
        for stop, acted in (("Abort", "click"), ("close", "close")):
            with self.subTest(stop=stop):
                harness.clear_sync_dir()
                for old in self.target.iterdir():
                    old.unlink()
                self.seed_ini()
                with FlowSim(scenario()) as sim:
                    first = self.run_stopping(sim, stop)
                    acted_at, returned_at = first.arrived(acted), first.arrived("result")
                    self.assertIsNotNone(acted_at, str(first))
                    self.assertIsNotNone(returned_at, str(first))
                    # The call ends a moment after the click, not when the held body comes (20 s).
                    # Hiding the window alone takes 2 s under Wine without a window manager.
                    self.assertLess(returned_at - acted_at, 3.0, str(first))
                    self.assertEqual(first.result(), 1, str(first))
                    self.assertEqual(first.msgboxes(), [], str(first))
                    # The newest session was complete; the one in flight is not in the package.
                    self.assertEqual(first.zip_entries(), {"PFlowFile_2.fit": 7000}, str(first))

                    journal = sim.journal()
                    fits = fit_requests(journal)
                    self.assertEqual(len(fits), 2, journal)
                    self.assertIs(journal[-1], fits[-1], "a request after the Abort: %s" % journal[-1])
                    self.assertNotIn("PUT", [e["method"] for e in journal])
                    self.assertFalse(any(e["committed"] for e in sim.exercises(USER_ID)))
                    # Remembered as handed over: the session the first download fetched.
                    self.assertEqual([e["target"] for e in fits], [
                        "/v3/users/40402/exercise-transactions/101/exercises/1000003/fit",
                        "/v3/users/40402/exercise-transactions/101/exercises/1000002/fit"])
                    self.assertEqual(harness.read_bookkeeping(self.ini, USER)["handed_over"], ["1000003"])

                    second = self.run_plain(sim)
                    self.assertEqual(second.result(), 2, str(second))
                    self.assertEqual(second.zip_entries(), {"PFlowFile_1.fit": 5000, "PFlowFile_0.fit": 3000},
                                     str(second))
                    self.assertIn("Transaction comitted", second.values("status"), str(second))
                    journal = sim.journal()
                    self.assertEqual([e["method"] for e in journal].count("PUT"), 1)
                    self.assertEqual(len(fit_requests(journal)), 4, journal)
                    self.assertTrue(all(e["committed"] for e in sim.exercises(USER_ID)))


if __name__ == "__main__":
    unittest.main()
