"""Host users on one Windows account, end to end: plugin-host and the real DLL against the
service stand-in. Each host user's sessions reach only that user's package, once, and a second
import of the same user while one runs (another window, another host) touches nothing."""

import subprocess
import threading
import time
import unittest

import harness
from flowsim import FlowSim

ANNA, BEN = "Anna", "Ben"
IDS = {ANNA: 40441, BEN: 40442}
TOKENS = {ANNA: "tok-40441-anna", BEN: "tok-40442-ben"}
MEMBERS = {ANNA: "{00000000-0000-0000-0000-000000000041}", BEN: "{00000000-0000-0000-0000-000000000042}"}
# Distinct sizes: a package's files are told apart by their size.
SIZES = {ANNA: [3100, 3300], BEN: [5100]}
MODES = (("transaction", None), ("list", "list"))
FINISHED = ("Transaction comitted", "Download finished.", "No new training session data available!")
RUNNING = "An import is already running in another window. Wait for it to finish, then import again."


def scenario(sizes=SIZES, faults=()):
    return {"users": [{"user_id": IDS[u], "token": TOKENS[u], "registered": True, "member_id": MEMBERS[u],
                       "exercises": sizes[u]} for u in sizes], "faults": list(faults)}


class HostUsers(harness.WineTestCase):
    def seed_ini(self, mode, users=(ANNA, BEN)):
        sections = {u: harness.signed_in(TOKENS[u], IDS[u], MemberID=MEMBERS[u]) for u in users}
        sections["Settings"] = harness.import_settings(mode)
        harness.write_ini(self.ini, sections)

    def args(self, user, target):
        clicks = [("Abort", text) for text in FINISHED]
        return harness.import_args(self.ini, user, target, clicks=clicks, host_timeout=60)

    def run_user(self, sim, user, target=None):
        """One import of `user`; its transcript and the sizes of its package (removed: taken)."""
        run = harness.run_host(self.args(user, target or self.target), timeout=120, env=sim.env())
        sizes = sorted(run.zip_entries().values())
        (self.target / "Connect.zip").unlink(missing_ok=True)
        self.assertEqual(run.result(), len(sizes), str(run))
        return run, sizes

    def test_a_failed_delivery_keeps_the_sessions_for_their_own_user(self):
        missing = self.dir / "no such folder"
        for name, mode in MODES:
            with self.subTest(name):
                harness.clear_sync_dir()
                self.seed_ini(mode)
                with FlowSim(scenario()) as sim:
                    # Anna's package cannot be written: her sessions wait in her queue.
                    anna, sizes = self.run_user(sim, ANNA, missing)
                    self.assertEqual((anna.result(), sizes), (0, []), str(anna))
                    self.assertEqual(len(anna.msgboxes()), 1, str(anna))
                    ben, sizes = self.run_user(sim, BEN)
                    self.assertEqual(sizes, SIZES[BEN], str(ben))
                    self.assertEqual(ben.msgboxes(), [], str(ben))
                    anna, sizes = self.run_user(sim, ANNA)
                    self.assertEqual(sizes, SIZES[ANNA], str(anna))
                    for user in (ANNA, BEN):
                        _, sizes = self.run_user(sim, user)
                        self.assertEqual(sizes, [], user)

    def test_the_queue_earlier_versions_shared_goes_to_its_owner(self):
        missing = self.dir / "no such folder"
        harness.clear_sync_dir()
        self.seed_ini(None)
        with FlowSim(scenario()) as sim:
            self.run_user(sim, ANNA, missing)
            # Anna's waiting sessions, where an earlier version kept every user's.
            shared = harness.wine_temp() / "VarnholtSync"
            harness.sync_dir(ANNA).rename(shared)
            ben, sizes = self.run_user(sim, BEN)
            self.assertEqual(sizes, SIZES[BEN], str(ben))
            self.assertEqual([text for _, text in ben.msgboxes()],
                             ["2 session file(s) that an earlier version left in the shared sync folder \"%s\" "
                              "belong to another Varnholt user (or to no one the plug-in can tell). They were left "
                              "there for that user's next import." % harness.to_win(shared)], str(ben))
            anna, sizes = self.run_user(sim, ANNA)
            self.assertEqual(sizes, SIZES[ANNA], str(anna))
            self.assertEqual(anna.msgboxes(), [], str(anna))
            self.assertFalse(shared.exists())

    def test_two_hosts_importing_one_user_at_once(self):
        # Timings: both at once; the second while the first waits for a slow first answer.
        slow = [{"method": "GET", "path": "/v3/users/*", "delay_ms": 6000, "times": 1}]
        timings = (("at once", [], 0.0), ("while the first waits", slow, 2.5))
        for name, mode in MODES:
            for timing, faults, lag in timings:
                with self.subTest(mode=name, timing=timing):
                    harness.clear_sync_dir()
                    self.seed_ini(mode, users=(ANNA,))
                    targets = [self.dir / ("host%d" % i) for i in (1, 2)]
                    for t in targets:
                        t.mkdir(exist_ok=True)
                    with FlowSim(scenario({ANNA: SIZES[ANNA]}, faults)) as sim:
                        harness.ensure_wine()
                        runs = [None, None]

                        def host(i):
                            runs[i] = harness.run_host(self.args(ANNA, targets[i]), timeout=120, env=sim.env())

                        first = threading.Thread(target=host, args=(0,))
                        first.start()
                        time.sleep(lag)
                        host(1)
                        first.join()
                        packages = []
                        for run, target in zip(runs, targets):
                            sizes = sorted(run.zip_entries().values())
                            (target / "Connect.zip").unlink(missing_ok=True)
                            self.assertEqual(run.result(), len(sizes), str(run))
                            if RUNNING in [text for _, text in run.msgboxes()]:
                                # The loser: no window, no package.
                                self.assertEqual((run.result(), sizes), (0, []), str(run))
                                self.assertEqual(run.values("window"), [], str(run))
                            packages += sizes
                        self.assertEqual(sorted(packages), SIZES[ANNA], "\n\n".join(map(str, runs)))
                        if lag:
                            # The second host came while the first waited: it said so.
                            self.assertIn(RUNNING, [text for _, text in runs[1].msgboxes()], str(runs[1]))
                        # Nothing is left for a third import.
                        _, sizes = self.run_user(sim, ANNA)
                        self.assertEqual(sizes, [])


if __name__ == "__main__":
    unittest.main()
