"""The exercise-list mode end to end: plugin-host and the real DLL against the service stand-in,
several runs against one stand-in state per test. Across the switch from the transactions, and
whatever a FIT download meets, every listed session reaches the host exactly once, one older than
30 days never, and nothing is ever committed in this mode."""

import unittest
import zipfile

import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 40403
TOKEN = "tok-40403-list"
MEMBER = "{00000000-0000-0000-0000-000000000003}"

COMMITTED = "Transaction comitted"
FINISHED = "Download finished."
NOTHING_NEW = "No new training session data available!"

TX_CREATE = ("POST", "/v3/users/%d/exercise-transactions" % USER_ID)
LIST = ("GET", "/v3/exercises")


def scenario(exercises, faults=(), **extra):
    s = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True, "member_id": MEMBER,
                    "exercises": exercises}],
         "faults": list(faults)}
    s.update(extra)
    return s


def fit_path(exercise):
    return "/v3/exercises/%s/fit" % exercise["id"]


class ListMode(harness.WineTestCase):
    def seed_ini(self, log=False, settings=None, **user_keys):
        keys = {"MaxFiles": "50", "DoLog": "1" if log else "0"}
        keys.update(settings or {})
        harness.write_ini(self.ini, {
            USER: harness.signed_in(TOKEN, USER_ID, MemberID=MEMBER, **user_keys),
            "Settings": keys,
        })

    def run_with(self, sim, ends, status=None, boxes=0, extract=None):
        """One import; Abort as soon as the run shows the text it ends with (`ends`, a status or
        the label; the countdown would only add time). `status`: its last status when that is
        not `ends`; `boxes`: the message boxes it shows. Returns the transcript, the package's
        entries (name -> size) and the requests this run made as (method, target). `extract`:
        (entry name, path) to copy one entry of the package out first."""
        before = len(sim.journal())
        clicks = [("Abort", ends)]
        args = harness.import_args(self.ini, USER, self.target, clicks=clicks, host_timeout=60)
        run = harness.run_host(args, timeout=120, env=sim.env())
        entries = run.zip_entries()
        package = self.target / "Connect.zip"
        if extract and package.exists():
            with zipfile.ZipFile(package) as z:
                extract[1].write_bytes(z.read(extract[0]))
        if package.exists():
            package.unlink()
        requests = [(e["method"], e["target"]) for e in sim.journal()[before:]]
        self.assertEqual(len(run.msgboxes()), boxes, str(run))
        self.assertEqual(run.values("status")[-1:], [status or ends], str(run))
        return run, entries, requests

    def user_section(self):
        return harness.read_ini(self.ini)[USER]

    def ledger(self):
        """The bookkeeping's sessions as {id: (upload, fate)} and its FIT keys. Sessions still in
        doubt (asked again, no fate yet) are not in `seen`."""
        state = harness.read_bookkeeping(self.ini, USER)
        return state["seen"], set(state["fit_keys"])

    def assert_never_committed(self, requests):
        self.assertNotIn("PUT", [m for m, _ in requests], requests)

    def test_crossing_the_switch_hands_over_only_the_new_sessions(self):
        self.seed_ini(log=True)
        with FlowSim(scenario([3000, 5000, 7000], transactions_removed_after_commits=1)) as sim:
            # Three sessions through a transaction, which is the service's last.
            first, entries, requests = self.run_with(sim, COMMITTED)
            self.assertEqual(entries, {"PFlowFile_0.fit": 3000, "PFlowFile_1.fit": 5000,
                                       "PFlowFile_2.fit": 7000}, str(first))
            self.assertEqual([m for m, _ in requests].count("PUT"), 1, requests)
            self.assertNotIn(LIST, requests)
            self.assertNotIn("ImportMode", self.user_section())
            log = (self.dir / "protocol.log").read_bytes().decode(harness.ANSI).split("\r\n")
            self.assertIn("Mode: transaction", log)
            self.assertNotIn("Mode: exercise list", log)

            # The transactional routes are gone; two new sessions arrive. The same run goes on
            # through the exercise list, which still shows the three delivered ones.
            sim.add_exercises(USER_ID, exercises=[4100, 6100])
            second, entries, requests = self.run_with(sim, FINISHED)
            self.assertEqual(entries, {"PFlowFile_3.fit": 4100, "PFlowFile_4.fit": 6100}, str(second))
            self.assertEqual(second.result(), 2, str(second))
            self.assertEqual(requests[:3], [("GET", "/v3/users/%d" % USER_ID), TX_CREATE, LIST], requests)
            exercises = sim.exercises(USER_ID)
            self.assertEqual(len(exercises), 5)
            # Oldest upload first, each once; the delivered ones are recognised by their files.
            self.assertEqual(requests[3:], [("GET", fit_path(e)) for e in exercises], requests)
            self.assert_never_committed(requests)
            self.assertEqual(self.user_section().get("ImportMode"), "list")
            seen, keys = self.ledger()
            self.assertEqual(seen, {e["id"]: (e["upload_unix"], "h") for e in exercises})
            self.assertEqual(keys, {"%d-%d" % (e["fit_serial_number"], e["fit_time_created"])
                                    for e in exercises})
            log = (self.dir / "protocol.log").read_bytes().decode(harness.ANSI).split("\r\n")
            self.assertLess(log.index("Mode: transaction"), log.index("Mode: exercise list"), log)

            # The mode is remembered: the list at once, and nothing new in it.
            third, entries, requests = self.run_with(sim, NOTHING_NEW)
            self.assertEqual(entries, {}, str(third))
            self.assertEqual(third.values("zip"), ["none"], str(third))
            self.assertEqual(requests, [("GET", "/v3/users/%d" % USER_ID), LIST])
            log = (self.dir / "protocol.log").read_bytes().decode(harness.ANSI).split("\r\n")
            self.assertIn("Mode: exercise list", log)
            self.assertNotIn("Mode: transaction", log)

    def test_a_start_without_transactions_gets_each_listed_session_once_and_no_old_one(self):
        self.seed_ini()
        sessions = [{"size": 5000, "uploaded_days_ago": 31}, {"size": 2000, "uploaded_days_ago": 29},
                    3000, 7000]
        with FlowSim(scenario(sessions, transactions_removed_after_commits=0,
                              transactions_removed_status=410)) as sim:
            first, entries, requests = self.run_with(sim, FINISHED)
            # Oldest upload first: the 29 days old one, then the two of today.
            self.assertEqual(entries, {"PFlowFile_0.fit": 2000, "PFlowFile_1.fit": 3000,
                                       "PFlowFile_2.fit": 7000}, str(first))
            old = sim.exercises(USER_ID)[0]
            self.assertEqual(old["fit_size"], 5000)
            self.assertNotIn(("GET", fit_path(old)), requests)
            self.assertEqual(requests.count(TX_CREATE), 1, requests)
            self.assert_never_committed(requests)
            self.assertEqual(self.user_section().get("ImportMode"), "list")
            self.assertEqual(sorted(f for _, f in self.ledger()[0].values()), ["h", "h", "h"])

            second, entries, requests = self.run_with(sim, NOTHING_NEW)
            self.assertEqual(entries, {}, str(second))
            self.assertEqual(requests, [("GET", "/v3/users/%d" % USER_ID), LIST])

    def test_a_failed_fit_download_comes_with_the_next_run(self):
        # The run goes on after the failed one ("Download finished." in the label) and ends
        # saying that one failed.
        failed_text = "Download failed! No session was lost, please try again."
        not_whole = "Download exercise: 1 is not a whole FIT file! No session was lost, please try again."
        # (A dropped answer is no row: WinINet sends the request again by itself on a new
        # connection, and the download succeeds.)
        # name, fault on the second FIT, the first run's last text and last status, its message
        # boxes, its package, the second run's package
        rows = [
            ("server error", {"status": 500, "body": "{\"error\":\"boom\"}"}, FINISHED, failed_text, 0,
             {"PFlowFile_0.fit": 3000, "PFlowFile_2.fit": 7000}, {"PFlowFile_0.fit": 5000}),
            ("cut without a length", {"framing": "close_cut"}, FINISHED, not_whole, 0,
             {"PFlowFile_0.fit": 3000, "PFlowFile_2.fit": 7000}, {"PFlowFile_0.fit": 5000}),
            # A read that ends before the announced length: the same, the run goes on.
            ("cut short of its length", {"truncate": True}, FINISHED, failed_text, 0,
             {"PFlowFile_0.fit": 3000, "PFlowFile_2.fit": 7000}, {"PFlowFile_0.fit": 5000}),
        ]
        for name, fault, ends, status, boxes, first_package, second_package in rows:
            with self.subTest(name):
                harness.clear_sync_dir()
                self.seed_ini(ImportMode="list")
                fault = dict(fault, endpoint="get_exercise_fit", nth=2, times=1)
                with FlowSim(scenario([3000, 5000, 7000], [fault])) as sim:
                    first, entries, requests = self.run_with(sim, ends, status, boxes)
                    self.assertEqual(entries, first_package, str(first))
                    exercises = sim.exercises(USER_ID)
                    failed = exercises[1]
                    self.assertNotIn(failed["id"], self.ledger()[0])

                    second, entries, requests = self.run_with(sim, FINISHED)
                    self.assertEqual(entries, second_package, str(second))
                    self.assertEqual(requests[2:], [("GET", fit_path(e)) for e in exercises
                                                    if e["fit_size"] not in first_package.values()], requests)
                    self.assertEqual({i: f for i, (_, f) in self.ledger()[0].items()},
                                     {e["id"]: "h" for e in exercises})

                    third, entries, requests = self.run_with(sim, NOTHING_NEW)
                    self.assertEqual(entries, {}, str(third))
                    self.assertEqual(requests, [("GET", "/v3/users/%d" % USER_ID), LIST])
                    everything = [(e["method"], e["target"]) for e in sim.journal()]
                    self.assertNotIn(TX_CREATE, everything)
                    self.assert_never_committed(everything)

    def test_one_gone_or_fileless_answer_writes_no_session_off(self):
        # A verdict counts only when two runs at least an hour apart agree: a 404 once is asked
        # again (and the file then arrives); a session without a file is asked again in a run
        # minutes later and never packed.
        rows = [
            ("gone once", [3000, 5000, 7000], [{"endpoint": "get_exercise_fit", "status": 404, "nth": 2,
                                                "times": 1, "body": "{\"error\":\"not found\"}"}],
             {"PFlowFile_0.fit": 5000}, FINISHED),
            ("without a file", [3000, {"size": 5000, "has_fit": False}, 7000], [], {}, NOTHING_NEW),
        ]
        for name, sessions, faults, second_package, second_status in rows:
            with self.subTest(name):
                harness.clear_sync_dir()
                self.seed_ini(ImportMode="list")
                with FlowSim(scenario(sessions, faults)) as sim:
                    first, entries, _ = self.run_with(sim, FINISHED)
                    self.assertEqual(entries, {"PFlowFile_0.fit": 3000, "PFlowFile_2.fit": 7000}, str(first))
                    skipped = sim.exercises(USER_ID)[1]
                    self.assertNotIn(skipped["id"], self.ledger()[0])

                    second, entries, requests = self.run_with(sim, second_status)
                    self.assertEqual(entries, second_package, str(second))
                    self.assertEqual(requests, [("GET", "/v3/users/%d" % USER_ID), LIST, ("GET", fit_path(skipped))])

    def test_a_session_without_a_file_arrives_built_from_its_entry_once_the_verdict_is_final(self):
        summary = {"start_time": "2026-12-10T07:00:00", "start_time_utc_offset": 60, "duration": "PT45M30.5S",
                   "sport": "RUNNING", "detailed_sport_info": "TREADMILL_RUNNING", "distance": 8012.3,
                   "calories": 512, "heart_rate": {"average": 141, "maximum": 172}}
        self.seed_ini(ImportMode="list")
        with FlowSim(scenario([3000, {"size": 5000, "has_fit": False, "summary": summary}])) as sim:
            first, entries, _ = self.run_with(sim, FINISHED)
            self.assertEqual(entries, {"PFlowFile_0.fit": 3000}, str(first))
            # The next run comes two hours later: it agrees, the verdict is final, the file is built.
            harness.age_doubts(self.ini, USER, 2 * 3600)
            built = self.dir / "built.fit"
            second, entries, requests = self.run_with(
                sim, "Download finished; sessions without a FIT file: 1; built from summaries: 1", extract=("PFlowFile_0.fit", built))
            fileless = sim.exercises(USER_ID)[1]
        self.assertEqual(entries, {"PFlowFile_0.fit": 310}, str(second))
        self.assertEqual(second.result(), 1, str(second))
        self.assertEqual(requests, [("GET", "/v3/users/%d" % USER_ID), LIST, ("GET", fit_path(fileless))])
        self.assertEqual(self.ledger()[0][fileless["id"]][1], "h")
        # The same values as the transaction mode builds from the same summary.
        self.assertEqual(harness.fit_sessions(built), [
            "sport=running sub_sport=treadmill start=1165816800 elapsed=2730.5 timer=2730.5 distance=8012.3 "
            "calories=512 avg_hr=141 max_hr=172 laps=1 lap_messages=1 events=2 activity_timer=2730.5 local=1165823131"])

    def test_the_oldest_session_cut_short_in_two_runs_blocks_none_and_each_arrives_once(self):
        # The first FIT request of the first run and of the second (the 4th in all) are both
        # the oldest session's: cut short of their announced length.
        cut = {"endpoint": "get_exercise_fit", "truncate": True, "times": 1}
        failed_text = "Download failed! No session was lost, please try again."
        self.seed_ini(ImportMode="list")
        with FlowSim(scenario([3000, 5000, 7000], [dict(cut, nth=1), dict(cut, nth=4)])) as sim:
            oldest = sim.exercises(USER_ID)[0]
            first, entries, requests = self.run_with(sim, FINISHED, failed_text)
            # The newer ones arrive in the first run; no piece of the cut one is packed.
            self.assertEqual(entries, {"PFlowFile_1.fit": 5000, "PFlowFile_2.fit": 7000}, str(first))
            self.assertEqual(first.result(), 2, str(first))
            self.assertNotIn(oldest["id"], self.ledger()[0])

            second, entries, requests = self.run_with(sim, "New files: 0", failed_text)
            self.assertEqual(entries, {}, str(second))
            self.assertEqual(requests[2:], [("GET", fit_path(oldest))], requests)

            third, entries, _ = self.run_with(sim, FINISHED)
            self.assertEqual(entries, {"PFlowFile_0.fit": 3000}, str(third))

            fourth, entries, requests = self.run_with(sim, NOTHING_NEW)
            self.assertEqual(entries, {}, str(fourth))
            self.assertEqual(requests, [("GET", "/v3/users/%d" % USER_ID), LIST])
            seen, _ = self.ledger()
            self.assertEqual(seen, {e["id"]: (e["upload_unix"], "h") for e in sim.exercises(USER_ID)})
            self.assert_never_committed([(e["method"], e["target"]) for e in sim.journal()])

    def test_the_settings_key_forces_the_list_while_transactions_work(self):
        self.seed_ini(log=True, settings={"ImportMode": "list"})
        with FlowSim(scenario([3000, 5000])) as sim:
            first, entries, requests = self.run_with(sim, FINISHED)
            self.assertEqual(entries, {"PFlowFile_0.fit": 3000, "PFlowFile_1.fit": 5000}, str(first))
            exercises = sim.exercises(USER_ID)
            self.assertEqual(requests, [("GET", "/v3/users/%d" % USER_ID), LIST] +
                             [("GET", fit_path(e)) for e in exercises])
            # A forced mode is the support's, not the user's: nothing of it is stored per user.
            self.assertNotIn("ImportMode", self.user_section())
            log = (self.dir / "protocol.log").read_bytes().decode(harness.ANSI).split("\r\n")
            self.assertIn("Mode: exercise list", log)
            self.assertNotIn("Mode: transaction", log)

            second, entries, requests = self.run_with(sim, NOTHING_NEW)
            self.assertEqual(entries, {}, str(second))
            # The transactions still offer both sessions: the list mode committed nothing.
            self.assertFalse(any(e["committed"] for e in sim.exercises(USER_ID)))
            status, _ = sim.request(*TX_CREATE, token=TOKEN)
            self.assertEqual(status, 201)


if __name__ == "__main__":
    unittest.main()
