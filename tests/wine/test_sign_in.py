"""The browser sign-in end to end: plugin-host under Wine, the local stand-in of the service and
a scripted browser registered as Wine's browser, from an empty ini file to the package."""

import base64
import re
import socket
import shutil
import unittest
from pathlib import Path

import browser
import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 52001
SIZES = [3000, 4000]
AUTH_WINDOW = "Authorize"
AUTH_LABEL = "External browser will be openend..."
CLIENT_BASIC = "Basic " + base64.b64encode(b"sim-client:sim-secret").decode()


def scenario(**extra):
    s = {"users": [{"user_id": USER_ID, "exercises": SIZES}], "consent": "ask"}
    s.update(extra)
    return s


class SignIn(harness.WineTestCase):
    def run_with(self, sim, clicks=(), on_ready=None, extra=()):
        args = harness.import_args(self.ini, USER, self.target, clicks=clicks, host_timeout=60, extra=extra)
        return harness.run_host(args, timeout=120, env=sim.env(), on_ready=on_ready)

    def section(self):
        return harness.read_ini(self.ini).get(USER, {})

    def assert_nothing_stored(self, sim, run):
        self.assertEqual(self.section().get("ATokenNew", ""), "", str(run))
        self.assertEqual(self.section().get("ATokenProtected", ""), "", str(run))
        self.assertEqual(self.section().get("UserID", ""), "", str(run))
        self.assertNotIn("/v2/oauth2/token", [e["target"] for e in sim.journal()])

    def test_empty_ini_signs_in_and_imports_and_ignores_forged_and_repeated_redirects(self):
        harness.write_ini(self.ini, {"Settings": {"MaxFiles": "50", "DoLog": "1"}})
        with FlowSim(scenario()) as sim, \
                browser.scripted(self.dir, sim, decision="approve", forge_first=True, replay=True) as steps:
            run = self.run_with(sim)
            self.assertEqual(run.result(), len(SIZES), str(run))
            self.assertEqual(run.msgboxes(), [], str(run))
            # The exchange's own texts pass between two looks of the host; the journal shows it.
            statuses = run.values("status")
            for text in ("Request Token", "Transaction comitted"):
                self.assertIn(text, statuses, str(run))
            self.assertIn(AUTH_WINDOW, run.values("closed"), str(run))
            journal = sim.journal()

        # The authorization request: the three parameters in order, then a fresh 128-bit state.
        auth = journal[0]
        self.assertEqual(auth["method"], "GET")
        m = re.fullmatch(r"/oauth2/authorization\?client_id=sim-client&response_type=code"
                         r"&scope=accesslink\.read_all&state=([0-9a-f]{32})", auth["target"])
        self.assertIsNotNone(m, auth["target"])
        state = m.group(1)
        self.assertEqual(journal[1]["method"], "POST")  # the user's Approve on the page

        # The browser: the forged redirect was refused, the real one answered with the
        # confirmation, the repeated one changed nothing.
        log = {s["step"]: s for s in steps()}
        self.assertEqual(log["forged"]["status"], 400, log)
        listener = log["listener"]
        self.assertRegex(listener["url"], r"^http://localhost:8889/\?code=[0-9a-f]+&state=" + state + "$")
        self.assertEqual(listener["status"], 302, log)
        self.assertEqual(listener["location"], "https://%s/confirm/polar/?code=Confirmed" % sim.authority)
        self.assertEqual(log["replay"]["status"], 404, log)
        self.assertEqual(log["confirm"]["status"], 200, log)
        code = re.search(r"code=([0-9a-f]+)&", listener["url"]).group(1)

        # One token request, with the client's credentials and the code from the real redirect.
        tokens = [e for e in journal if e["target"] == "/v2/oauth2/token"]
        self.assertEqual(len(tokens), 1, journal)
        headers = tokens[0]["headers"]
        start = next(i for i, (n, _) in enumerate(headers) if n == "Authorization")
        self.assertEqual(headers[start:start + 3], [["Authorization", CLIENT_BASIC],
                                                    ["Content-Type", "application/x-www-form-urlencoded"],
                                                    ["Accept", "application/json;charset=UTF-8"]])
        self.assertEqual(tokens[0]["body"], "grant_type=authorization_code&code=" + code)
        self.assertEqual(tokens[0]["status"], 200)

        # The ini holds the token the service issued (the one the transfer used), sealed.
        bearer = dict(journal[-1]["headers"])["Authorization"]
        section = self.section()
        self.assertEqual(section["ATokenNew"], "")
        source, token = harness.stored_token(self.ini, USER)
        self.assertEqual((source, "Bearer " + token), ("sealed", bearer))
        self.assertEqual(section["UserID"], str(USER_ID))
        self.assertEqual(int(float(section["LDateF"])), harness.day_count())  # now, with the time of day
        self.assertEqual(section["TokenExpire"], str(harness.TOKEN_LIFETIME_S))

        # The protocol list begins with the signed address and the token request line.
        lines = (self.dir / "protocol.log").read_bytes().decode(harness.ANSI).split("\r\n")
        self.assertEqual(lines[0], "https://%s%s" % (sim.authority, auth["target"]))
        # The code itself never reaches the file: a mark stands in for it.
        self.assertEqual(lines[1], "https://%s/v2/oauth2/token?grant_type=authorization_code&code=<hidden>"
                         % sim.authority)
        self.assertNotIn(code, "\r\n".join(lines))

    def test_denial_and_error_redirects_leave_the_window_waiting_with_nothing_stored(self):
        cases = [
            ({"consent": "ask"}, "deny", "Authorization: failed (access_denied)!"),
            ({"consent": "deny", "denial_error": "server_error"}, None, "Authorization failed!"),
        ]
        for sim_extra, decision, status in cases:
            with self.subTest(status=status), FlowSim(scenario(**sim_extra)) as sim, \
                    browser.scripted(self.dir, sim, decision=decision) as steps:
                run = self.run_with(sim, clicks=[("Abort", "closed: " + AUTH_WINDOW)])
                self.assertEqual(run.values("status")[-1], status, str(run))
                self.assertEqual(run.values("click"), ["Abort"], str(run))
                self.assertEqual(run.result(), 0, str(run))
                log = {s["step"]: s for s in steps()}
                self.assertTrue(log["listener"]["location"].endswith("/confirm/polar/?code=Exit"), log)
                self.assert_nothing_stored(sim, run)

    @harness.alone_on_display
    def test_abort_in_the_authorization_window_leaves_request_token(self):
        shots = []

        def capture(_):
            shots.append(harness.screenshot("authorization-window"))
            (self.dir / "go").touch()

        with FlowSim(scenario()) as sim, browser.scripted(self.dir, sim, idle=True) as steps:
            run = self.run_with(sim, clicks=[("Abort", AUTH_LABEL), ("Abort", "closed: " + AUTH_WINDOW)],
                                on_ready=capture,
                                extra=["--ready-when", AUTH_LABEL, "--go-file", harness.to_win(self.dir / "go")])
            self.assertIn(AUTH_WINDOW, run.values("window"), str(run))
            self.assertEqual(run.values("click"), ["Abort", "Abort"], str(run))
            self.assertEqual(run.values("status")[-1], "Request Token", str(run))
            self.assertEqual(run.values("timeout"), [], str(run))
            self.assertEqual([s["step"] for s in steps()], ["open"])
            self.assertTrue(steps()[0]["url"].startswith("https://%s/oauth2/authorization?" % sim.authority))
            self.assert_nothing_stored(sim, run)
        self.assertGreater(harness.image_colours(shots[0]), 2)

    def test_refused_registration_renews_the_sign_in_and_completes(self):
        old = "tok-52001-old"
        users = [{"user_id": USER_ID, "token": old, "exercises": SIZES}]
        fault = {"endpoint": "register", "status": 401, "times": 1}
        harness.write_ini(self.ini, {USER: harness.signed_in(old, USER_ID), "Settings": {"MaxFiles": "50"}})
        with FlowSim(scenario(users=users, consent="approve", faults=[fault])) as sim, \
                browser.scripted(self.dir, sim, decision=None):
            run = self.run_with(sim)
            self.assertEqual(run.result(), len(SIZES), str(run))
            steps = [(e["method"], e["target"].split("?")[0], e["status"]) for e in sim.journal()]
        # The refusal, then a whole sign-in, then the transfer again up to the commit.
        self.assertEqual(steps[:3], [("GET", "/v3/users/%d" % USER_ID, 204), ("POST", "/v3/users", 401),
                                     ("GET", "/oauth2/authorization", 302)], steps)
        self.assertIn(("POST", "/v2/oauth2/token", 200), steps[3:])
        self.assertIn(("POST", "/v3/users", 200), steps[3:])
        self.assertEqual(steps[-1][0::2], ("PUT", 200), steps)
        source, token = harness.stored_token(self.ini, USER)
        self.assertEqual(source, "sealed")
        self.assertNotEqual(token, old)
        self.assertTrue(token)

    def test_port_held_by_another_program_is_reported_and_nothing_is_stored(self):
        holder = socket.socket()
        self.addCleanup(holder.close)
        # Past connections of earlier runs may still linger on the port; a listener may not.
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", 8889))
        holder.listen(1)
        with FlowSim(scenario()) as sim, browser.scripted(self.dir, sim, idle=True) as steps:
            run = self.run_with(sim, clicks=[("Abort", "another program")])
            boxes = run.msgboxes()
            self.assertEqual(len(boxes), 1, str(run))
            self.assertIn("8889", boxes[0][1])
            self.assertIn("another program", boxes[0][1])
            self.assertNotIn(AUTH_WINDOW, run.values("window"), str(run))
            self.assertEqual(run.values("click"), ["Abort"], str(run))
            self.assertEqual(steps(), [])
            self.assertEqual(sim.journal(), [])
            self.assert_nothing_stored(sim, run)

    def test_headless_chromium_signs_in_as_in_the_demo(self):
        out = self.dir / "chromium"
        command = 'exec "%s" "%s" "%s" "$1"' % (harness.ROOT / "scripts" / "headless-browser", "%s", out)
        with FlowSim(scenario(consent="approve")) as sim, \
                browser.registered([command % sim.ready["ca_pem"]], self.dir):
            run = self.run_with(sim)
            self.assertEqual(run.result(), len(SIZES), "%s\n%s" % (run, sim.journal()))
            self.assertIn("Transaction comitted", run.values("status"), str(run))
        steps = [line for line in (out / "steps.txt").read_text().splitlines() if "favicon" not in line]
        self.assertRegex(steps[0], r"^GET https://%s/oauth2/authorization\?client_id=sim-client&response_type=code"
                                   r"&scope=accesslink\.read_all&state=[0-9a-f]{32}$" % sim.authority)
        self.assertRegex(steps[1], r"^GET http://localhost:8889/\?code=[0-9a-f]+&state=[0-9a-f]{32}$")
        self.assertEqual(steps[2], "GET https://%s/confirm/polar/?code=Confirmed" % sim.authority)
        self.assertTrue((out / "page.png").exists())
        self.assertEqual(harness.stored_token(self.ini, USER)[0], "sealed")

    def test_headless_chromium_ends_on_the_listeners_page_in_the_hosts_language(self):
        # As the demo: no confirmation address, so the browser ends on the listener's own page.
        # Its screenshot is kept beside the other artifacts, one per language.
        for lang, name in ((0, "listener-page-english"), (1, "listener-page-german")):
            with self.subTest(lang=lang):
                harness.clear_sync_dir()
                harness.write_ini(self.ini, {})
                out = self.dir / name
                command = 'exec "%s" "%s" "%s" "$1"' % (harness.ROOT / "scripts" / "headless-browser", "%s", out)
                with FlowSim(scenario(consent="approve")) as sim, \
                        browser.registered([command % sim.ready["ca_pem"]], self.dir):
                    args = harness.import_args(self.ini, USER, self.target, lang=lang, host_timeout=60)
                    run = harness.run_host(args, timeout=120, env=dict(sim.env(), BRENVIK_CONFIRM_URL=""))
                self.assertEqual(run.result(), len(SIZES), str(run))
                steps = [line for line in (out / "steps.txt").read_text().splitlines() if "favicon" not in line]
                self.assertEqual(len(steps), 2, steps)
                self.assertRegex(steps[1], r"^GET http://localhost:8889/\?code=[0-9a-f]+&state=[0-9a-f]{32}$")
                page = harness.ARTIFACTS / (name + ".png")
                harness.ARTIFACTS.mkdir(parents=True, exist_ok=True)
                shutil.copy2(out / "page.png", page)
                # The page, not an error of the browser: its grey ground, the white card and the
                # green circle of its icon where the layout puts them in an 800x600 window.
                near = lambda rgb, want: all(abs(a - b) <= 12 for a, b in zip(rgb, want))
                self.assertTrue(near(harness.pixel(page, 20, 20), (238, 241, 244)), harness.pixel(page, 20, 20))
                self.assertTrue(near(harness.pixel(page, 600, 100), (255, 255, 255)), harness.pixel(page, 600, 100))
                self.assertTrue(near(harness.pixel(page, 176, 100), (47, 125, 79)), harness.pixel(page, 176, 100))


if __name__ == "__main__":
    unittest.main()
