"""The configuration dialog through the host stand-in: what it shows from the ini file and saves
back, the reset and the revoke request against the local stand-in of the service (journal),
cancelling, the Windows version gate of the revoke, German captions, the link, the colour by
mode, its place over the host window, and screenshots in English and German."""

import socket
import time
import unittest

import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 40401
TOKEN = "tok-40401-cfg"
WINDOW = "window: PolarFlow Cloud Import  Plugin Configuration"
RESET = "Reset PolarFlow authorization"
LINK = "https://flow.polar.com"
WHITE = (255, 255, 255)
BUTTON_FACE = (245, 245, 245)  # the system button face of the private prefix
REVOKED = "Access to PolarFlow web service (UserID #40401) revoked."
SUMMARIES = "Import sessions without a recording as summaries"


def not_revoked(status, user_id=USER_ID):
    return ("Access to PolarFlow web service (UserID #%s) could not be revoked: the service answered with "
            "status %s.\r\nThe stored sign-in was removed here, but the service still grants the access. "
            "You can revoke it yourself at https://flow.polar.com." % (user_id, status))


def config_args(ini, actions=(), lang=None, rect=None, extra=()):
    """plugin-host config with rules: (("click", "OK"), "when"), (("key", "enter"), "when"),
    (("type", "80"), "when"), (("dblclick",), "when"), (("close",), "when")."""
    args = ["config", "--ini", harness.to_win(ini), "--user", USER, "--timeout", harness.HOST_TIMEOUT_S]
    if lang is not None:
        args += ["--lang", lang]
    if rect is not None:
        args += ["--rect", ",".join(str(v) for v in rect)]
    for action, when in actions:
        args += ["--" + action[0]] + list(action[1:]) + ["--when", when]
    return args + list(extra)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ConfigDialog(harness.WineTestCase):
    def seed(self, max_files="50", token=TOKEN, user_id=USER_ID, **keys):
        user = harness.signed_in(token, user_id, MemberID="{member}") if token else {}
        user.update(keys)
        settings = {} if max_files is None else {"MaxFiles": max_files}
        harness.write_ini(self.ini, {USER: user, "Settings": settings})

    def run_config(self, actions=(), exe=None, env=None, on_ready=None, **kw):
        return harness.run_host(config_args(self.ini, actions, **kw), exe=exe, env=env, on_ready=on_ready,
                                timeout=120)

    def saved(self):
        return harness.read_ini(self.ini)

    def assert_cleared(self, ini):
        for key in ("ATokenProtected", "ATokenNew", "UserID", "MemberID"):
            self.assertEqual(ini[USER][key], "", key)

    def test_download_limit_is_shown_clamped_and_saved_as_shown(self):
        for stored, shown in [("0", "1"), ("80", "50"), (None, "50"), ("abc", "50")]:
            with self.subTest(stored=stored):
                self.seed(max_files=stored)
                run = self.run_config([(("click", "OK"), WINDOW)])
                self.assertEqual(run.result(), 1, str(run))
                self.assertIn(shown, run.values("edit"), str(run))
                self.assertEqual(self.saved()["Settings"]["MaxFiles"], shown)
                self.assertEqual(run.msgboxes(), [], str(run))

    @harness.alone_on_display
    def test_typed_limit_is_clamped_only_when_the_field_loses_the_focus(self):
        cases = [
            # typed, keys after typing, saved
            ("80", ["enter"], "80"),         # confirmed while the field has the focus: as typed
            ("80", ["tab", "tab", "tab", "enter"], "50"),  # the focus left the field: the summaries box, Abbruch, OK
            ("", ["enter"], "1"),            # an emptied field reads as 1
            ("7x", ["enter"], "7"),          # the field takes digits only
        ]
        for typed, keys, saved in cases:
            with self.subTest(typed=typed, keys=keys):
                self.seed(max_files="12", token=None)
                actions = [(("type", typed), WINDOW)]
                after = "type: " + typed
                for key in keys:
                    actions.append((("key", key), after))
                    after = "key: " + key
                run = self.run_config(actions)
                self.assertEqual(run.result(), 1, str(run))
                self.assertEqual(self.saved()["Settings"]["MaxFiles"], saved, str(run))

    def test_double_click_sets_fifty(self):
        self.seed(max_files="3", token=None)
        run = self.run_config([(("dblclick",), WINDOW), (("click", "OK"), "edit: 50")])
        self.assertEqual(run.values("edit")[-1], "50", str(run))
        self.assertEqual(run.result(), 1, str(run))
        self.assertEqual(self.saved()["Settings"]["MaxFiles"], "50")

    def test_the_summaries_box_is_checked_by_default_and_unchecked_is_saved(self):
        self.seed()
        run = self.run_config([(("click", SUMMARIES), "label: " + LINK), (("click", "OK"), "click: " + SUMMARIES)])
        self.assertIn(SUMMARIES, run.values("checked"), str(run))
        self.assertEqual(run.result(), 1, str(run))
        self.assertEqual(self.saved()["Settings"]["SummaryFiles"], "0")

    def test_without_a_stored_token_the_reset_is_disabled(self):
        # The stored IE11 choice shows too (checked when missing), in a box the user cannot change.
        for ie11, checked in [(None, True), ("0", False)]:
            with self.subTest(ie11=ie11):
                self.seed(token=None, **({} if ie11 is None else {"IE11Comp": ie11}))
                run = self.run_config([(("click", "OK"), WINDOW)])
                self.assertIn(RESET, run.values("disabled"), str(run))
                self.assertEqual("Force IE11 compatibility" in run.values("checked"), checked, str(run))
                self.assertIn("Force IE11 compatibility", run.values("disabled"), str(run))
                self.assertEqual(run.result(), 1)

    @harness.alone_on_display
    def test_reset_then_cancel_leaves_the_ini_untouched(self):
        for how, action, result in [("cancel button", ("click", "Abbruch"), 3), ("escape", ("key", "escape"), 3),
                                    ("close box", ("close",), 2)]:
            with self.subTest(how=how):
                self.seed(max_files="20")
                before = self.ini.read_bytes()
                run = self.run_config([(("click", RESET), WINDOW), (("type", "33"), "click: " + RESET),
                                       (action, "type: 33")])
                self.assertIn(RESET, run.values("disabled"), str(run))
                self.assertEqual(run.result(), result, str(run))
                self.assertEqual(self.ini.read_bytes(), before)
                self.assertEqual(run.msgboxes(), [], str(run))

    @harness.alone_on_display
    def test_reset_then_ok_clears_the_sign_in_and_revokes_the_access(self):
        self.seed(max_files="20")
        scenario = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True, "member_id": "{member}"}]}
        with FlowSim(scenario) as sim:
            # Keyboard only: from OK the tab order passes edMax, the summaries box and the disabled
            # or hidden boxes to the reset, Enter presses the focused reset, then Enter presses OK.
            run = self.run_config([(("key", "tab"), WINDOW), (("key", "tab"), "key: tab"), (("key", "tab"), "key: tab"),
                                   (("key", "enter"), "key: tab"), (("key", "enter"), "disabled: " + RESET)],
                                  env=sim.env())
            self.assertEqual(run.result(), 1, str(run))
            self.assertEqual(run.msgboxes(), [("Brenvik", REVOKED)], str(run))
            journal = sim.journal()
            self.assertEqual([(e["method"], e["target"]) for e in journal], [("DELETE", "/v3/users/%d" % USER_ID)])
            self.assertIn(["Authorization", "Bearer " + TOKEN], journal[0]["headers"])
            self.assertEqual(journal[0].get("body", ""), "")
            # The service no longer takes the token.
            self.assertEqual(sim.request("GET", "/v3/users/%d" % USER_ID, TOKEN)[0], 401)
        ini = self.saved()
        self.assert_cleared(ini)
        self.assertEqual(ini["Settings"]["MaxFiles"], "20")

    def test_a_refused_revoke_says_so_and_the_save_completes(self):
        cases = [
            # token in the ini, fault of the revoke, status shown
            ("expired-token", None, 401),
            (TOKEN, {"endpoint": "delete_user", "status": 429}, 429),
            (TOKEN, {"endpoint": "delete_user", "status": 503, "body": "{\"error\":\"busy\"}"}, 503),
        ]
        for token, fault, status in cases:
            with self.subTest(status=status):
                self.seed(max_files="20", token=token)
                scenario = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True}],
                            "faults": [fault] if fault else []}
                with FlowSim(scenario) as sim:
                    run = self.run_config([(("click", RESET), WINDOW), (("click", "OK"), "click: " + RESET)],
                                          env=sim.env())
                    self.assertEqual([e["method"] for e in sim.journal()], ["DELETE"])
                self.assertEqual(run.msgboxes(), [("Brenvik", not_revoked(status))], str(run))
                self.assertEqual(run.result(), 1, str(run))
                ini = self.saved()
                self.assert_cleared(ini)
                self.assertEqual(ini["Settings"]["MaxFiles"], "20")

    @harness.alone_on_display
    def test_input_while_the_revoke_waits_changes_nothing(self):
        # The dialog handles its messages while the revoke waits for a slow service. It takes no
        # clicks meanwhile (it is disabled, as for a user), and keys that still reach it (Enter,
        # a second OK; Escape, Cancel) start no second save: one revoke, one message, saved as OK.
        self.seed(max_files="20")
        scenario = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True}],
                    "faults": [{"endpoint": "delete_user", "delay_ms": 2000, "times": 1}]}
        with FlowSim(scenario) as sim:
            run = self.run_config([(("click", RESET), WINDOW), (("click", "OK"), "click: " + RESET),
                                   (("key", "enter"), "click: OK"), (("key", "escape"), "key: enter")],
                                  env=sim.env())
            self.assertEqual([e["method"] for e in sim.journal()], ["DELETE"], str(run))
        kinds = [k for k, _ in run.lines]
        self.assertLess(kinds.index("key"), kinds.index("msgbox"), str(run))
        self.assertEqual(run.values("key"), ["enter", "escape"], str(run))
        self.assertEqual(run.msgboxes(), [("Brenvik", REVOKED)], str(run))
        self.assertEqual(run.result(), 1, str(run))
        ini = self.saved()
        self.assert_cleared(ini)
        self.assertEqual(ini["Settings"]["MaxFiles"], "20")

    def test_unreachable_service_keeps_the_dialog_open_and_a_second_ok_repeats_the_save(self):
        self.seed(max_files="20")
        port = free_port()
        sims = []
        seen_between = {}

        def service_comes_up(transcript):
            # The first OK failed in the transport: the dialog is open, the keys are cleared and
            # the limit is not saved yet. Now the service answers and the user presses OK again.
            seen_between["ini"] = self.saved()
            seen_between["result"] = transcript.result()
            sims.append(FlowSim({"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True}]},
                                https_port=port))
            go.touch()

        go = self.dir / "go"
        try:
            run = self.run_config(
                [(("click", RESET), WINDOW), (("type", "30"), "click: " + RESET), (("click", "OK"), "type: 30"),
                 (("click", "OK"), "msgbox: ")],
                env={"BRENVIK_API_HOST": "localhost:%d" % port}, on_ready=service_comes_up,
                extra=["--ready-when", "msgbox: ", "--go-file", harness.to_win(go)])
            journal = sims[0].journal() if sims else []
        finally:
            for sim in sims:
                sim.close()
        boxes = run.msgboxes()
        self.assertEqual(len(boxes), 2, str(run))
        self.assertNotIn("revoked", boxes[0][1])
        self.assertTrue(boxes[0][1], str(run))
        self.assertEqual(boxes[1], ("Brenvik", REVOKED), str(run))
        self.assertIsNone(seen_between["result"], str(run))
        self.assert_cleared(seen_between["ini"])
        self.assertEqual(seen_between["ini"]["Settings"]["MaxFiles"], "20")
        self.assertEqual([(e["method"], e["target"]) for e in journal], [("DELETE", "/v3/users/%d" % USER_ID)])
        self.assertEqual(run.result(), 1, str(run))
        self.assertEqual(self.saved()["Settings"]["MaxFiles"], "30")

    def test_before_windows_7_the_reset_only_clears(self):
        self.seed(max_files="20")
        with FlowSim({"users": [{"user_id": USER_ID, "token": TOKEN}]}) as sim:
            run = self.run_config([(("click", RESET), WINDOW), (("click", "OK"), "click: " + RESET)],
                                  exe=harness.host_for_version("vista"), env=sim.env())
            self.assertEqual(sim.journal(), [])
        self.assertEqual(run.result(), 1, str(run))
        self.assertEqual(run.msgboxes(), [], str(run))
        self.assert_cleared(self.saved())

    @harness.alone_on_display
    def test_captions_by_language_and_screenshots(self):
        english = {"window": ["PolarFlow Cloud Import  Plugin Configuration"],
                   "label": ["User settings (Tester)", "Maximum number of files to download",
                             "NOTE: You must be connected to the internet.",
                             "For information about PolarFlow look at:", "https://flow.polar.com"],
                   "button": ["&Abbruch", "&OK", RESET, "Force IE11 compatibility", SUMMARIES],
                   "edit": ["Here you can adjust some PolarFlow specific settings and reset you \r\n"
                            "PolarFlow authentification."]}
        german = {"window": ["PolarFlow Cloud Importplugin Konfiguration"],
                  "label": ["Benutzereinstellungen (Tester)", "Maximale Anzahl der herunterzuladenden Dateien",
                            "Sie müssen mit dem Internet verbunden sein",
                            "For information about PolarFlow look at:", "https://flow.polar.com"],
                  "button": ["A&bbruch", "&OK", "PolarFlow Autorisierung zurücksetzen", "Force IE11 compatibility",
                             "Einheiten ohne Aufzeichnung als Zusammenfassung importieren"],
                  "edit": ["Hier können sie einige PolarFlow spezifische Einstellungen vornehmen und ihre "
                           "PolarFlow Login-Autorisierung zurücksetzen"]}
        for lang, expected, shot in [(0, english, "config-dialog-en"), (1, german, "config-dialog-de"),
                                     (2, english, None)]:
            with self.subTest(lang=lang):
                self.seed()
                go = self.dir / ("go%d" % lang)
                shots = []

                def capture(_transcript, name=shot, go=go):
                    shots.append(harness.screenshot(name))
                    go.touch()

                extra = ["--ready-when", "label: https://flow.polar.com", "--go-file", harness.to_win(go)] if shot \
                    else []
                run = self.run_config([(("key", "escape"), "label: https://flow.polar.com")], lang=lang, extra=extra,
                                      on_ready=capture if shot else None)
                for kind, texts in expected.items():
                    for text in texts:
                        self.assertIn(text, run.values(kind), str(run))
                self.assertEqual(run.result(), 3, str(run))
                if shot:
                    self.assertEqual(len(shots), 1, str(run))
                    self.assertGreater(harness.image_colours(shots[0]), 8)

    @harness.alone_on_display
    def test_link_label_opens_its_address_with_the_shell(self):
        self.seed()
        opened = self.dir / "opened.txt"
        browser = self.dir / "browser.sh"
        browser.write_text('#!/bin/sh\nprintf "%%s" "$1" > "%s"\n' % opened)
        browser.chmod(0o755)
        before = harness.reg_query(harness.BROWSER_KEY, "Browsers")
        harness.reg_add(harness.BROWSER_KEY, "Browsers", str(browser))
        self.addCleanup(harness.reg_add, harness.BROWSER_KEY, "Browsers", before or "/bin/true")
        run = self.run_config([(("click", LINK), "label: " + LINK), (("key", "escape"), "click: " + LINK)])
        self.assertEqual(run.result(), 3, str(run))
        deadline = time.time() + 20
        while not opened.exists() and time.time() < deadline:
            time.sleep(0.2)
        # The shell hands the address on in its canonical form, with the root path's slash.
        self.assertEqual(opened.read_text(), LINK + "/")

    @harness.alone_on_display
    def test_background_colour_by_mode(self):
        # The bottom strip takes the form's colour from the table both windows share.
        for mode, colour in [(0, (0x88, 0xAE, 0xE4)), (2, (0xB1, 0xC0, 0x8C)), (6, BUTTON_FACE), (20, WHITE)]:
            with self.subTest(mode=mode):
                self.seed()
                go = self.dir / ("go-mode%d" % mode)
                pixels = []

                def capture(transcript, go=go):
                    origin = [g for g in transcript.values("geometry") if " @ " in g][-1].rsplit(" at ", 1)[1]
                    x, y = (int(v) for v in origin.split(","))
                    pixels.append(harness.pixel(harness.screenshot("config-mode%d" % mode), x + 5, y + 300))
                    go.touch()

                run = self.run_config([(("key", "escape"), "label: " + LINK)], on_ready=capture,
                                      extra=["--mode", mode, "--geometry", "--ready-when", "label: " + LINK,
                                             "--go-file", harness.to_win(go)])
                self.assertEqual(pixels, [colour], str(run))

    def test_geometry_over_a_host_rectangle_smaller_than_the_dialog(self):
        self.seed()
        run = self.run_config([(("click", "OK"), "label: https://flow.polar.com")], rect=(100, 100, 300, 200),
                              extra=["--geometry"])
        geometry = run.values("geometry")
        # The window with its tool-window frame is 437 x 333 here; half the difference is
        # truncated toward zero: 100 + (200 - 437) / 2 = -18, 100 + (100 - 333) / 2 = -16.
        window = [g for g in geometry if " @ " in g]
        self.assertTrue(window and window[0].startswith(
            "PolarFlow Cloud Import  Plugin Configuration @ -18,-16,419,317 client 431,311 at "), str(run))
        controls = {}
        for g in geometry:
            parts = g.split(" ")
            if len(parts) == 3 and parts[0].isdigit():
                controls[int(parts[0])] = tuple(int(v) for v in parts[2].split(","))
        page_x, page_y = controls[207][:2]  # tabExport inside pgeMain
        self.assertEqual(controls[206], (0, 57, 431, 213))  # pgeMain fills between the panels
        self.assertEqual(controls[201], (59, 12, 351, 33))  # Memo1
        self.assertEqual(controls[204], (226, 279, 89, 25))  # btnAbort
        self.assertEqual(controls[205], (321, 279, 89, 25))  # btnOK
        self.assertEqual(controls[202][:2], (17, 276))  # lblBabel
        self.assertEqual(controls[203][:2], (16, 289))  # lblURL
        on_page = {
            208: (14, 9, None, None),  # lblOptions
            209: (14, 26, 394, None),  # Bevel1
            210: (33, 34, None, None),  # lblMax
            212: (33, 79, 360, None),  # Bevel2
            213: (33, 88, 240, 17),  # chkForceIE
            214: (33, 112, 360, None),  # Bevel3
            215: (33, 127, 360, 25),  # btnClear
            216: (12, 164, 398, None),  # lblNote2
        }
        for control, (x, y, w, h) in on_page.items():
            got = controls[control]
            self.assertEqual((got[0] - page_x, got[1] - page_y), (x, y), control)
            if w is not None:
                self.assertEqual(got[2], w, control)
            if h is not None:
                self.assertEqual(got[3], h, control)
        # edMax with its arrows: 56 x 22 together.
        edit, arrows = controls[211], controls[219]
        self.assertEqual((edit[0] - page_x, edit[1] - page_y, edit[3]), (33, 50, 22))
        self.assertEqual(edit[2] + arrows[2], 56)
        self.assertEqual(run.result(), 1)


if __name__ == "__main__":
    unittest.main()
