"""The hardening end to end: plugin-host and the real DLL against the service stand-in. A redirect
carries no credential away, a FIT body cut off is no session, and the revoke trusts no
certificate issued for another name. Where a run fails, a second run against the same stand-in
hands every session over exactly once."""

import unittest
import urllib.request

import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 40404
TOKEN = "tok-40404-hardening"
MEMBER = "{00000000-0000-0000-0000-000000000004}"
SIZES = [3000, 5000, 7000]
# Downloads go from the last list entry to the first; each file is named by its list index.
ALL_THREE = {"PFlowFile_0.fit": 3000, "PFlowFile_1.fit": 5000, "PFlowFile_2.fit": 7000}
COMMITTED = "Transaction comitted"
REDIRECT_REFUSED = "The service sent a redirect; nothing was followed. No session was lost."


def scenario(faults):
    return {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True, "member_id": MEMBER,
                       "exercises": SIZES}],
            "faults": faults}


class TwoRuns(harness.WineTestCase):
    def seed_ini(self):
        harness.write_ini(self.ini, {USER: harness.signed_in(TOKEN, USER_ID, MemberID=MEMBER),
                                     "Settings": {"MaxFiles": "50"}})

    def run_with(self, sim, wait_for):
        """One import, aborted once the run said how it ends; the transcript and the package's
        entries (name: size), which it takes away."""
        clicks = [("Abort", wait_for), ("Abort", COMMITTED)]
        args = harness.import_args(self.ini, USER, self.target, clicks=clicks, host_timeout=60)
        run = harness.run_host(args, timeout=120, env=sim.env())
        return run, self.take_package()

    def assert_second_run_brings_everything_once(self, sim, second, second_entries, first_entries=None):
        """The second run brings what the first did not (`first_entries`: its package, by name),
        commits, and leaves nothing remembered."""
        rest = {n: s for n, s in ALL_THREE.items() if n not in (first_entries or {})}
        self.assertEqual(second.msgboxes(), [], str(second))
        self.assertIn(COMMITTED, second.values("status"), str(second))
        self.assertEqual(second.result(), len(rest), str(second))
        self.assertEqual(second_entries, rest, str(second))
        self.assertEqual([e["status"] for e in sim.journal() if e["method"] == "PUT"], [200])
        self.assertEqual([e["committed"] for e in sim.exercises(USER_ID)], [True, True, True])
        self.assertEqual(harness.stored_token(self.ini, USER), ("sealed", TOKEN))
        self.assertEqual(harness.read_bookkeeping(self.ini, USER)["handed_over"], [])

    def test_redirect_is_not_followed_and_carries_no_token_away(self):
        # The last entry comes first: when the second FIT is redirected, it is the host's already.
        last = {"PFlowFile_2.fit": 7000}
        cases = [
            # what is redirected, the fault, the refused request, the first run's package
            ("FIT download, 302", {"endpoint": "get_fit", "redirect_to": "/landing", "nth": 2},
             ("GET", "fit", 302), last),
            ("transaction creation, 307", {"endpoint": "create_transaction", "redirect_to": "/landing",
                                           "status": 307}, ("POST", "create", 307), {}),
            # Servers often put a short page into a redirect: still no transaction.
            ("transaction creation, 307 with a page",
             {"endpoint": "create_transaction", "redirect_to": "/landing", "status": 307,
              "body": "<html><body>Moved</body></html>"}, ("POST", "create", 307), {}),
        ]
        for name, fault, refused, package in cases:
            with self.subTest(name):
                harness.clear_sync_dir()
                self.seed_ini()
                with FlowSim(scenario([dict(fault, times=1)])) as sim:
                    first, first_entries = self.run_with(sim, REDIRECT_REFUSED)
                    steps = sim.steps()
                    elsewhere = sim.elsewhere_journal()
                    second, second_entries = self.run_with(sim, COMMITTED)
                    self.assert_second_run_brings_everything_once(sim, second, second_entries, package)
                    # The elsewhere server does journal what reaches it: a request of our own shows.
                    with urllib.request.urlopen(sim.elsewhere_url("/probe"), context=sim.ctx, timeout=30):
                        pass
                    probed = [e["target"] for e in sim.elsewhere_journal()]

                self.assertEqual(first.values("status")[-1], REDIRECT_REFUSED, str(first))
                self.assertEqual(first.result(), len(package), str(first))
                self.assertEqual(first_entries, package, str(first))
                # The redirect was the last request: nothing followed it, nothing was committed.
                self.assertEqual(steps[-1], refused, steps)
                self.assertNotIn("PUT", [m for m, _, _ in steps])
                self.assertEqual([e for e in elsewhere if any(n.lower() == "authorization" for n, _ in e["headers"])],
                                 [], elsewhere)
                self.assertEqual(elsewhere, [])
                self.assertEqual(probed, ["/probe"])

    def test_cut_fit_body_is_no_session(self):
        # The second download (list entry 1) is cut off: a chunk announcing the whole body with
        # half of it, or no length and half the body; either way the connection just closes.
        # The read ends without an error, so only the FIT check tells.
        status = "Download exercise: 1 is not a whole FIT file! No session was lost, please try again."
        for framing in ("chunked_cut", "close_cut"):
            with self.subTest(framing):
                harness.clear_sync_dir()
                self.seed_ini()
                fault = {"endpoint": "get_fit", "framing": framing, "nth": 2, "times": 1}
                with FlowSim(scenario([fault])) as sim:
                    first, first_entries = self.run_with(sim, "No session was lost")
                    steps = sim.steps()
                    second, second_entries = self.run_with(sim, COMMITTED)
                    self.assert_second_run_brings_everything_once(sim, second, second_entries, first_entries)
                self.assertEqual(first.values("status")[-1], status, str(first))
                # The whole file downloaded before it (entry 2) is the host's; the cut one is not.
                self.assertEqual(first.result(), 1, str(first))
                self.assertEqual(first_entries, {"PFlowFile_2.fit": 7000}, str(first))
                self.assertEqual(steps[-2:], [("GET", "fit", 200), ("GET", "fit", 200)], steps)
                self.assertNotIn("PUT", [m for m, _, _ in steps])


class RevokeWithWrongCertificate(harness.WineTestCase):
    WINDOW = "window: PolarFlow Cloud Import  Plugin Configuration"
    RESET = "Reset PolarFlow authorization"

    def test_revoke_to_a_certificate_of_another_name_sends_no_token(self):
        harness.write_ini(self.ini, {USER: harness.signed_in(TOKEN, USER_ID, MemberID=MEMBER),
                                     "Settings": {"MaxFiles": "20"}})
        s = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True, "member_id": MEMBER}]}
        args = ["config", "--ini", harness.to_win(self.ini), "--user", USER, "--timeout", harness.HOST_TIMEOUT_S,
                "--click", self.RESET, "--when", self.WINDOW, "--click", "OK", "--when", "click: " + self.RESET,
                "--click", "Abbruch", "--when", "msgbox: "]
        with FlowSim(s, extra_args=("--cert-name", "other.invalid")) as sim:
            run = harness.run_host(args, timeout=120, env=sim.env())
            journal = sim.journal()
        # Nothing reached the service: the handshake failed before any request.
        self.assertEqual(journal, [])
        # The transport's error is shown and the dialog stays open for another try (Abbruch).
        boxes = run.msgboxes()
        self.assertEqual(len(boxes), 1, str(run))
        self.assertIn("12038", boxes[0][1], str(run))
        self.assertNotIn(") revoked.", boxes[0][1], str(run))
        self.assertEqual(run.values("click"), [self.RESET, "OK", "Abbruch"], str(run))
        self.assertEqual(run.result(), 3, str(run))


if __name__ == "__main__":
    unittest.main()
