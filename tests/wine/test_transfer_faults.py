"""Faults end to end: plugin-host and the real DLL against the service stand-in, two runs against
one stand-in state per row. Whatever the first run meets, after the second every session the
service offered is in exactly one package, nothing is offered any more, and the stored token is
still the one the service issued."""

import unittest
import zipfile

import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 40402
TOKEN = "tok-40402-faults"
SIZES = [3000, 5000, 7000]
MEMBER = "{00000000-0000-0000-0000-000000000002}"
NO_ANSWER = "No answer from the service"


def scenario(faults, registered=True):
    user = {"user_id": USER_ID, "token": TOKEN, "registered": registered, "exercises": SIZES}
    if registered:
        user["member_id"] = MEMBER
    return {"users": [user], "faults": faults}


def once(endpoint, **fault):
    return dict(fault, endpoint=endpoint, times=1)


# name, faults, registered, first run: (text to wait for, result, status expected in it)
ROWS = [
    ("list refused", [once("list_exercises", status=400)], True,
     ("Exercise list unreadable", 0)),
    ("consents missing at the list", [once("list_exercises", status=403)], True,
     ("Data-sharing consents missing: please accept them at https://account.polar.com", 0)),
    ("list cut off", [once("list_exercises", truncate=True)], True, (NO_ANSWER, 0)),
    # The second FIT fails: the first is the host's already; nothing is committed.
    ("FIT empty", [once("get_fit", status=200, body="", nth=2)], True, ("Download failed", 1)),
    ("FIT cut off", [once("get_fit", truncate=True, nth=2)], True, ("Download failed", 1)),
    ("commit refused", [once("commit", status=500)], True, ("Commitment failed!", 3)),
    ("429 at the transaction",
     [once("create_transaction", status=429, headers={"RateLimit-Reset": "120"})], True,
     ("Service busy, please try again in 2 minutes.", 0)),
    ("5xx at the registration", [once("register", status=503)], False, ("Service error!", 0)),
]


class TransferFaults(harness.WineTestCase):
    def seed_ini(self, registered):
        harness.write_ini(self.ini, {
            USER: harness.signed_in(TOKEN, USER_ID, MemberID=MEMBER if registered else ""),
            "Settings": {"MaxFiles": "50"},
        })

    def run_with(self, sim, wait_for, extra=(), host_timeout=60):
        # Abort as soon as the run has said how it ends; the countdown would only add time.
        clicks = [("Abort", wait_for), ("Abort", "Transaction comitted"),
                  ("Abort", "No new training session data available!")]
        args = harness.import_args(self.ini, USER, self.target, clicks=clicks, extra=extra,
                                   host_timeout=host_timeout)
        run = harness.run_host(args, timeout=host_timeout + 60, env=sim.env())
        packaged = []
        package = self.target / "Connect.zip"
        if package.exists():
            with zipfile.ZipFile(package) as z:
                packaged = [z.read(i) for i in z.infolist()]
            package.unlink()
        return run, packaged

    def assert_nothing_lost(self, sim, packages, extra=()):
        # Nothing is offered any more ...
        status, _ = sim.request("POST", "/v3/users/%d/exercise-transactions" % USER_ID, TOKEN)
        self.assertEqual(status, 204)
        # ... and every session reached the host exactly once: the scenario's sizes are distinct,
        # and each file is a whole FIT file.
        handed = [data for p in packages for data in p if data not in extra]
        self.assertEqual(sorted(len(d) for d in handed), sorted(SIZES))
        self.assertTrue(all(d[8:12] == b".FIT" for d in handed))
        self.assertEqual(len([d for p in packages for d in p]), len(SIZES) + len(extra))
        self.assertEqual(harness.stored_token(self.ini, USER), ("sealed", TOKEN))
        self.assertEqual(harness.read_bookkeeping(self.ini, USER)["handed_over"], [])

    def test_one_fault_then_a_clean_run(self):
        for name, faults, registered, (wait_for, first_result) in ROWS:
            with self.subTest(name):
                harness.clear_sync_dir()
                self.seed_ini(registered)
                with FlowSim(scenario(faults, registered)) as sim:
                    first, first_package = self.run_with(sim, wait_for)
                    second, second_package = self.run_with(sim, "Transaction comitted")
                    # The invariant first, then how the runs said it.
                    self.assert_nothing_lost(sim, [first_package, second_package])
                    self.assertEqual(first.result(), first_result, str(first))
                    self.assertEqual(len(first_package), first_result, str(first))
                    self.assertTrue(any(wait_for in s for s in first.values("status")), str(first))
                    # No fault here is the service refusing the token: no new sign-in.
                    self.assertNotIn("Request Token", first.values("status"), str(first))
                    self.assertEqual(second.msgboxes(), [], str(second))
                    self.assertEqual(second.result(), len(SIZES) - first_result, str(second))

    def test_stalled_download_fails_in_time_and_abort_closes_the_window(self):
        self.seed_ini(True)
        # The service answers the second FIT only after longer than the receive timeout. Abort
        # comes once the run has given up (an Abort during the wait would cancel the download).
        # The first FIT is the host's already.
        with FlowSim(scenario([once("get_fit", delay_ms=45000, nth=2)])) as sim:
            first, first_package = self.run_with(sim, NO_ANSWER, host_timeout=100)
            self.assertEqual(first.result(), 1, str(first))
            self.assertEqual(len(first_package), 1)
            self.assertIn("Abort", first.values("click"), str(first))
            self.assertTrue(any(NO_ANSWER in s for s in first.values("status")), str(first))
            self.assertNotIn("PUT", [e["method"] for e in sim.journal()])
            second, package = self.run_with(sim, "Transaction comitted")
            self.assertEqual(second.result(), len(SIZES) - 1, str(second))
            self.assert_nothing_lost(sim, [first_package, package])

    def test_ini_that_cannot_be_written_at_close_keeps_the_sessions(self):
        self.seed_ini(True)
        with FlowSim(scenario([])) as sim:
            first, package = self.run_with(sim, "Transaction comitted",
                                           extra=["--hold-read", harness.to_win(self.ini)])
            boxes = first.msgboxes()
            self.assertEqual(len(boxes), 1, str(first))
            self.assertIn("kann nicht geschrieben werden", boxes[0][1], str(first))
            self.assertEqual(first.result(), len(SIZES), str(first))
            self.assertFalse(harness.sync_dir().exists())
            second, second_package = self.run_with(sim, "No new training session data available!")
            self.assertEqual(second.result(), 0, str(second))
            self.assert_nothing_lost(sim, [package, second_package])

    def test_pending_file_that_cannot_be_moved_is_delivered_and_nothing_downloaded(self):
        self.seed_ini(True)
        # Only whole FIT files are handed over; anything else in the queue is removed.
        earlier = harness.whole_fit(b"a session of an earlier run")
        sync = harness.sync_dir()
        sync.mkdir(parents=True, exist_ok=True)
        (sync / "PFlowFile_0.fit").write_bytes(earlier)
        # A folder under the name it would be moved to keeps it where the downloads go.
        (sync / "Kept1_PFlowFile_0.fit").mkdir()
        with FlowSim(scenario([])) as sim:
            first, package = self.run_with(sim, "Transaction comitted")
            boxes = first.msgboxes()
            self.assertEqual(len(boxes), 1, str(first))
            self.assertIn("could not be set aside", boxes[0][1], str(first))
            self.assertEqual(package, [earlier], str(first))
            self.assertEqual(first.result(), 1, str(first))
            self.assertEqual(sim.journal(), [])
            # The blocking folder went with the retired queue; nothing is left in the way.
            self.assertFalse((sync / "Kept1_PFlowFile_0.fit").exists())
            second, second_package = self.run_with(sim, "Transaction comitted")
            self.assertEqual(second.result(), len(SIZES), str(second))
            self.assert_nothing_lost(sim, [package, second_package], extra=[earlier])


if __name__ == "__main__":
    unittest.main()
