"""The service's documented answers end to end: plugin-host and the real DLL against the service
stand-in. A session without a FIT file (204), built from its summary or only counted, a commit and a transaction list answered 204,
missing consents (403) at each data step, the paired rate-limit windows (429), and the sign-in
listener's own confirmation page for the browser."""

import unittest
import zipfile

import browser
import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 40403
TOKEN = "tok-40403-answers"
MEMBER = "{00000000-0000-0000-0000-000000000003}"
SIZES = [3000, 5000, 7000]
# Downloads go from the last list entry to the first; each file is named by its list index.
ALL_THREE = {"PFlowFile_0.fit": 3000, "PFlowFile_1.fit": 5000, "PFlowFile_2.fit": 7000}

COMMITTED = "Transaction comitted"
NO_NEW = "No new training session data available!"
CONSENTS = {0: "Data-sharing consents missing: please accept them at https://account.polar.com",
            1: "Einwilligungen zur Datenfreigabe fehlen: bitte unter https://account.polar.com zustimmen"}
ABORT = {0: "Abort", 1: "Abbruch"}
AUTH_WINDOW = "Authorize"


def scenario(exercises=SIZES, consents=True, **extra):
    user = {"user_id": USER_ID, "token": TOKEN, "registered": True, "member_id": MEMBER,
            "exercises": exercises, "consents": consents}
    s = {"users": [user]}
    s.update(extra)
    return s


class ServiceAnswers(harness.WineTestCase):
    def seed_ini(self, log=False, **settings):
        harness.write_ini(self.ini, {
            USER: harness.signed_in(TOKEN, USER_ID, MemberID=MEMBER),
            "Settings": dict({"MaxFiles": "50", "DoLog": "1" if log else "0"}, **settings),
        })

    def run_with(self, sim, wait_for, lang=None):
        """One import; Abort as soon as the run said how it ends (the countdown only adds time).
        Returns the transcript and the package's entries (name: size), which it takes away."""
        abort = ABORT[lang or 0]
        clicks = [(abort, text) for text in wait_for]
        args = harness.import_args(self.ini, USER, self.target, lang=lang, clicks=clicks, host_timeout=60)
        run = harness.run_host(args, timeout=120, env=sim.env())
        return run, self.take_package()

    def assert_token_kept(self):
        section = harness.read_ini(self.ini)[USER]
        self.assertEqual(harness.stored_token(self.ini, USER), ("sealed", TOKEN))
        self.assertEqual(section["UserID"], str(USER_ID))

    def test_session_without_fit_is_no_failure_and_the_rest_arrives_once(self):
        # With the summaries turned off: only counted, as before there were any.
        self.seed_ini(log=True, SummaryFiles="0")
        exercises = [3000, {"size": 5000, "has_fit": False}, 7000]
        with FlowSim(scenario(exercises)) as sim:
            first, first_entries = self.run_with(sim, [COMMITTED])
            log = (self.dir / "protocol.log").read_bytes().decode(harness.ANSI).split("\r\n")
            second, second_entries = self.run_with(sim, [NO_NEW])
            steps = sim.steps()
            no_fit = [e["target"] for e in sim.journal() if e["target"].endswith("/fit") and e["status"] == 204]
            listed = sim.exercises(USER_ID)
            api = "https://" + sim.authority

        # Only the sessions with a file, each once; the host is told how many it got.
        self.assertEqual(first_entries, {"PFlowFile_0.fit": 3000, "PFlowFile_2.fit": 7000}, str(first))
        self.assertEqual(first.result(), 2, str(first))
        self.assertEqual(first.msgboxes(), [], str(first))
        self.assertIn("Transaction comitted; sessions without a FIT file: 1", first.values("status"), str(first))
        self.assertEqual(second_entries, {}, str(second))
        self.assertEqual(second.result(), 0, str(second))
        self.assertEqual(second.values("status")[-1], NO_NEW, str(second))

        # The 204 was one download among the others, and the transaction was committed once.
        fits = [s for s in steps if s[1] == "fit"]
        self.assertEqual(sorted(status for _, _, status in fits), [200, 200, 204], steps)
        self.assertEqual([s for s in steps if s[1] == "commit"], [("PUT", "commit", 200)], steps)
        self.assertEqual(steps[-1], ("POST", "create", 204), steps)
        self.assertEqual([e["committed"] for e in listed], [True, True, True])

        # protocol.log names the session that had no file, once.
        self.assertEqual(len(no_fit), 1, steps)
        self.assertIn("No FIT file: " + api + no_fit[0][:-len("/fit")], log)
        self.assertEqual(sum(line.startswith("No FIT file") for line in log), 1, log)

    def test_session_without_fit_arrives_built_from_its_summary(self):
        self.seed_ini()
        summary = {"start_time": "2026-12-10T07:00:00", "start_time_utc_offset": 60, "duration": "PT45M30.5S",
                   "sport": "RUNNING", "detailed_sport_info": "TREADMILL_RUNNING", "distance": 8012.3,
                   "calories": 512, "heart_rate": {"average": 141, "maximum": 172}}
        with FlowSim(scenario([3000, {"size": 5000, "has_fit": False, "summary": summary}, 7000])) as sim:
            abort = [(ABORT[0], COMMITTED + "; sessions without a FIT file: 1; built from summaries: 1")]
            args = harness.import_args(self.ini, USER, self.target, clicks=abort, host_timeout=60)
            run = harness.run_host(args, timeout=120, env=sim.env())
            built = self.dir / "built.fit"
            with zipfile.ZipFile(self.target / "Connect.zip") as z:
                built.write_bytes(z.read("PFlowFile_1.fit"))
            entries = self.take_package()
            steps = sim.steps()
        self.assertEqual(run.result(), 3, str(run))
        self.assertEqual(entries, {"PFlowFile_0.fit": 3000, "PFlowFile_1.fit": 310, "PFlowFile_2.fit": 7000}, str(run))
        # Its summary asked once, with the transaction still open; then the commit.
        self.assertEqual([s[1:] for s in steps if s[1] in ("exercise", "commit")], [("exercise", 200), ("commit", 200)],
                         steps)
        self.assertEqual(harness.fit_sessions(built), [
            "sport=running sub_sport=treadmill start=1165816800 elapsed=2730.5 timer=2730.5 distance=8012.3 "
            "calories=512 avg_hr=141 max_hr=172 laps=1 lap_messages=1 events=2 activity_timer=2730.5 local=1165823131"])

    def test_commit_answered_204_counts_as_committed(self):
        self.seed_ini()
        with FlowSim(scenario(commit_status=204)) as sim:
            first, first_entries = self.run_with(sim, [COMMITTED])
            second, second_entries = self.run_with(sim, [NO_NEW])
            steps = sim.steps()
        self.assertEqual(first_entries, ALL_THREE, str(first))
        self.assertEqual(first.result(), 3, str(first))
        self.assertIn(COMMITTED, first.values("status"), str(first))
        self.assertEqual([s for s in steps if s[1] == "commit"], [("PUT", "commit", 204)], steps)
        # Nothing is offered again, nothing repeated, and the handed-over ids were let go.
        self.assertEqual(second_entries, {}, str(second))
        self.assertEqual(second.result(), 0, str(second))
        self.assertEqual(steps[-1], ("POST", "create", 204), steps)
        self.assertEqual(harness.read_bookkeeping(self.ini, USER)["handed_over"], [])

    def test_transaction_list_answered_204_is_a_complete_empty_list(self):
        self.seed_ini()
        with FlowSim(scenario(list_status=204)) as sim:
            run, entries = self.run_with(sim, [NO_NEW])
            steps = sim.steps()
            listed = sim.exercises(USER_ID)
        self.assertEqual(run.values("status")[-1], NO_NEW, str(run))
        self.assertEqual(run.msgboxes(), [], str(run))
        self.assertEqual(run.result(), 0, str(run))
        self.assertEqual(entries, {}, str(run))
        # Nothing downloaded and nothing committed: the sessions stay at the service.
        self.assertEqual([s[1] for s in steps], ["/v3/users/%d" % USER_ID, "create", "list"], steps)
        self.assertEqual(steps[-1], ("GET", "list", 204), steps)
        self.assertEqual([e["committed"] for e in listed], [False, False, False])
        self.assert_token_kept()

    def test_missing_consents_at_each_data_step_are_named_and_nothing_else_happens(self):
        missing = {"status": 403, "body": '{"error":"consents missing"}', "times": 1}
        cases = [
            # what refuses, the scenario, language, the last request (method, kind), files handed
            # over before it (the transaction's last entry comes first and is the host's at once)
            ("user check", scenario(faults=[dict(missing, endpoint="get_user")]), 0,
             ("GET", "/v3/users/%d" % USER_ID), 0),
            ("transaction creation", scenario(faults=[dict(missing, endpoint="create_transaction")]), 1,
             ("POST", "create"), 0),
            ("transaction list", scenario(faults=[dict(missing, endpoint="list_exercises")]), 0,
             ("GET", "list"), 0),
            ("FIT download", scenario(faults=[dict(missing, endpoint="get_fit", nth=2)]), 1,
             ("GET", "fit"), 1),
            ("every data request", scenario(consents=False), 0, ("GET", "/v3/users/%d" % USER_ID), 0),
            ("every data request", scenario(consents=False), 1, ("GET", "/v3/users/%d" % USER_ID), 0),
        ]
        for name, sim_scenario, lang, last, handed in cases:
            with self.subTest(name, lang=lang):
                harness.clear_sync_dir()
                self.seed_ini()
                with FlowSim(sim_scenario) as sim:
                    run, entries = self.run_with(sim, [CONSENTS[lang]], lang=lang)
                    steps = sim.steps()
                self.assertEqual(run.values("status")[-1], CONSENTS[lang], str(run))
                self.assertEqual(run.values("click"), [ABORT[lang]], str(run))
                self.assertEqual(run.result(), handed, str(run))
                self.assertEqual(len(entries), handed, str(run))
                # The refused step was the last request: no sign-in, no commit, no retry.
                self.assertEqual(steps[-1], last + (403,), steps)
                self.assertEqual([s for s in steps if s[2] == 403], [steps[-1]], steps)
                self.assertNotIn(AUTH_WINDOW, run.values("window"), str(run))
                self.assertNotIn("Request Token", run.values("status"), str(run))
                self.assert_token_kept()

    def test_rate_limit_windows_say_how_long_to_wait(self):
        def limited(window, after):
            return {"rate_limit": {"limit": [500, 5000], "reset": [540, 86340], "exhausted": window,
                                   "after": after}}

        cases = [
            # window, requests before the refused one, language, the status, the refused request
            ("short", 0, 0, "Service busy, please try again in 9 minutes.", ("GET", "/v3/users/%d" % USER_ID)),
            ("long", 3, 0, "Service busy, please try again in 24 hours.", ("GET", "fit")),
            ("short", 1, 1, "Dienst ausgelastet, bitte in 9 Minuten erneut versuchen.", ("POST", "create")),
        ]
        for window, after, lang, status, refused in cases:
            with self.subTest(window=window, lang=lang):
                harness.clear_sync_dir()
                self.seed_ini()
                with FlowSim(scenario(**limited(window, after))) as sim:
                    run, entries = self.run_with(sim, [status], lang=lang)
                    steps = sim.steps()
                self.assertEqual(run.values("status")[-1], status, str(run))
                self.assertEqual(run.result(), 0, str(run))
                self.assertEqual(entries, {}, str(run))
                self.assertEqual(steps[-1], refused + (429,), steps)
                self.assertEqual(len(steps), after + 1, steps)
                self.assertNotIn(AUTH_WINDOW, run.values("window"), str(run))
                self.assert_token_kept()


class ConfirmationPage(harness.WineTestCase):
    """Without a confirmation address of the build the listener answers the browser itself, with
    a page of its own in the host's language; the window's statuses follow the same language."""

    PAGES = {
        # (consent, lang): (lang attribute, heading, what to do next)
        ("approve", 0): ("en", "Signed in",
                         "You can close this tab and return to Varnholt: the import goes on there."),
        ("approve", 1): ("de", "Angemeldet", "Sie k\u00f6nnen diesen Tab schlie\u00dfen und zu Varnholt "
                                             "zur\u00fcckkehren: dort geht der Import weiter."),
        ("deny", 0): ("en", "Access denied", "The sign-in was denied or failed. Close this tab and return to "
                                             "Varnholt: it shows what to do next. Import again to sign in anew."),
        ("deny", 1): ("de", "Zugriff verweigert",
                      "Die Anmeldung wurde abgelehnt oder ist fehlgeschlagen. Schlie\u00dfen Sie diesen Tab und "
                      "kehren Sie zu Varnholt zur\u00fcck: dort steht, wie es weitergeht. Importieren Sie erneut, "
                      "um sich neu anzumelden."),
    }
    # The statuses a run may show, in the window's order (the transcript samples the status bar, so
    # a short-lived one may be missed); the first and the last are always seen.
    STATUSES = {
        ("approve", 0): ["Request Token", "Authorization", "Authorization: ok", "Check for user data",
                         "UserID: OK", "Register User", "User registered", "Create Transaction",
                         "Transaction: created", "Get exercise list", "Exercises: 1", "Download exercise: 0",
                         "Commit Transation", "Transaction comitted"],
        ("approve", 1): ["Token anfordern", "Anmeldung", "Anmeldung: ok", "Benutzerdaten pr\u00fcfen",
                         "Benutzer-ID: OK", "Benutzer registrieren", "Benutzer registriert", "Transaktion anlegen",
                         "Transaktion: angelegt", "Trainingsliste abrufen", "Einheiten: 1",
                         "Einheit herunterladen: 0", "Transaktion abschlie\u00dfen", "Transaktion abgeschlossen"],
        ("deny", 0): ["Request Token", "Authorization: failed (access_denied)!"],
        ("deny", 1): ["Token anfordern", "Anmeldung: Zugriff verweigert!"],
    }
    COMMITTED = {0: COMMITTED, 1: "Transaktion abgeschlossen"}

    def test_browser_gets_a_page_in_the_host_language(self):
        for (consent, lang), (attribute, heading, text) in self.PAGES.items():
            with self.subTest(consent=consent, lang=lang):
                harness.clear_sync_dir()
                harness.write_ini(self.ini, {"Settings": {"MaxFiles": "50"}})
                s = {"users": [{"user_id": USER_ID, "exercises": [3000]}], "consent": consent,
                     "denial_error": "access_denied"}
                wait_for = self.COMMITTED[lang] if consent == "approve" else "closed: " + AUTH_WINDOW
                args = harness.import_args(self.ini, USER, self.target, lang=lang, host_timeout=60,
                                           clicks=[(ABORT[lang], wait_for)])
                with FlowSim(s) as sim, browser.scripted(self.dir, sim, decision=None) as steps:
                    # A blank address keeps the build's own, which is empty in the test build.
                    run = harness.run_host(args, timeout=120, env=dict(sim.env(), BRENVIK_CONFIRM_URL=""))
                    journal = sim.journal()
                    log = {step["step"]: step for step in steps()}

                listener = log["listener"]
                self.assertEqual(listener["status"], 200, log)
                self.assertIsNone(listener["location"], log)
                self.assertEqual(listener["content_type"], "text/html; charset=utf-8", log)
                page = listener["body"]
                self.assertTrue(page.startswith("<!DOCTYPE html>\n<html lang=\"%s\">" % attribute), page)
                self.assertIn("<title>Brenvik: %s</title>" % heading, page)
                self.assertIn("<h1>%s</h1>" % heading, page)
                self.assertIn("<p>%s</p>" % text, page)
                for banned in ("http", "<script", "src=", "href="):
                    self.assertNotIn(banned, page)
                self.assertNotIn("confirm", log)
                self.assertFalse([e for e in journal if e["target"].startswith("/confirm")], journal)
                expected = self.STATUSES[(consent, lang)]
                statuses = run.values("status")
                self.assertEqual((statuses[:1], statuses[-1:]), (expected[:1], expected[-1:]), str(run))
                left = iter(expected)
                self.assertTrue(all(status in left for status in statuses), (statuses, expected))
                if consent == "approve":
                    self.assertEqual(run.result(), 1, str(run))
                    self.assertEqual(harness.stored_token(self.ini, USER)[0], "sealed")
                else:
                    self.assertEqual(run.result(), 0, str(run))
                    self.assertEqual(harness.stored_token(self.ini, USER), ("none", ""))


if __name__ == "__main__":
    unittest.main()
