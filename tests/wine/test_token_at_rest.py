"""The access token at rest, through real imports and the configuration dialog under Wine: sealed
with the Windows user's key after a sign-in and used by the next run; an older version's
scrambled token imported without a sign-in and left sealed; the revoke sending the sealed token;
a value that does not open leading to a new sign-in; and no copy of the token, raw or
scrambled, in the ini's folder, the sync folder or protocol.log."""

import base64
import unittest

import browser
import harness
from flowsim import FlowSim
from test_config_dialog import RESET, REVOKED, WINDOW, config_args

USER = "Tester"
USER_ID = 40401
TOKEN = "tok-40401-at-rest-7f3c"
SIZES = [3000, 4000]
UNREADABLE_LINE = ("Stored sign-in unreadable (sealed for another Windows user or computer, or damaged): "
                   "signing in anew")


class TokenAtRest(harness.WineTestCase):
    def run_with(self, sim, clicks=()):
        args = harness.import_args(self.ini, USER, self.target, clicks=clicks, host_timeout=60)
        return harness.run_host(args, timeout=120, env=sim.env())

    def section(self):
        return harness.read_ini(self.ini).get(USER, {})

    def bearers(self, journal):
        return {dict(e["headers"]).get("Authorization") for e in journal
                if e["target"].startswith("/v3/")}

    def assert_no_copy_of(self, token):
        """Neither the token nor its scrambled form in any file of the ini's folder (protocol.log
        and the package included) or of the sync folder."""
        forms = [token.encode(), harness.scramble(token).encode()]
        files = [p for folder in (self.dir, harness.sync_dir()) if folder.exists()
                 for p in folder.rglob("*") if p.is_file()]
        self.assertIn(self.dir / "protocol.log", files)
        for path in files:
            data = path.read_bytes()
            for form in forms:
                self.assertNotIn(form, data, "%s holds %r" % (path, form))

    def test_sign_in_stores_the_token_sealed_and_the_next_run_uses_it(self):
        harness.write_ini(self.ini, {"Settings": {"MaxFiles": "50", "DoLog": "1"}})
        scenario = {"users": [{"user_id": USER_ID, "exercises": SIZES}], "consent": "ask"}
        with FlowSim(scenario) as sim:
            with browser.scripted(self.dir, sim, decision="approve"):
                first = self.run_with(sim)
            self.assertEqual(first.result(), len(SIZES), str(first))
            self.assertIn("/v2/oauth2/token", [e["target"] for e in sim.journal()])
            issued = self.bearers(sim.journal())
            self.assertEqual(len(issued), 1, issued)
            token = issued.pop()[len("Bearer "):]
            self.assertEqual(self.section().get("ATokenNew"), "")
            self.assertTrue(self.section().get("ATokenProtected"))
            self.assert_no_copy_of(token)

            self.take_package()
            sim.add_exercises(USER_ID, count=1)
            before = len(sim.journal())
            second = self.run_with(sim)
            self.assertEqual(second.result(), 1, str(second))
            later = sim.journal()[before:]
            self.assertNotIn("/v2/oauth2/token", [e["target"] for e in later])
            self.assertFalse([e for e in later if e["target"].startswith("/oauth2/")], later)
            self.assertEqual(self.bearers(later), {"Bearer " + token})
        self.assertEqual(harness.stored_token(self.ini, USER), ("sealed", token))
        self.assert_no_copy_of(token)

    def test_an_older_scrambled_ini_imports_without_sign_in_and_ends_sealed(self):
        harness.write_ini(self.ini, {USER: harness.signed_in(TOKEN, USER_ID, MemberID="{member}"),
                                     "Settings": {"MaxFiles": "50", "DoLog": "1"}})
        scenario = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True, "member_id": "{member}",
                               "exercises": SIZES}]}
        with FlowSim(scenario) as sim:
            run = self.run_with(sim)
            journal = sim.journal()
        self.assertEqual(run.result(), len(SIZES), str(run))
        self.assertEqual(run.msgboxes(), [], str(run))
        self.assertFalse([e for e in journal if not e["target"].startswith("/v3/")], journal)
        self.assertEqual(self.bearers(journal), {"Bearer " + TOKEN})
        section = self.section()
        self.assertEqual(section["ATokenNew"], "")
        self.assertEqual(harness.stored_token(self.ini, USER), ("sealed", TOKEN))
        self.assertEqual(section["UserID"], str(USER_ID))
        self.assert_no_copy_of(TOKEN)

        # The configuration dialog reads the sealed token: "Reset" is enabled, and the revoke
        # sends it.
        with FlowSim(scenario) as sim:
            dialog = harness.run_host(config_args(self.ini, [(("click", RESET), WINDOW),
                                                             (("click", "OK"), "click: " + RESET)]),
                                      env=sim.env(), timeout=120)
            journal = sim.journal()
        # Enabled when the dialog opened: it turns disabled only after the click.
        self.assertLess(dialog.lines.index(("click", RESET)), dialog.lines.index(("disabled", RESET)), str(dialog))
        self.assertEqual(dialog.msgboxes(), [("Brenvik", REVOKED)], str(dialog))
        self.assertEqual([(e["method"], e["target"]) for e in journal], [("DELETE", "/v3/users/%d" % USER_ID)])
        self.assertIn(["Authorization", "Bearer " + TOKEN], journal[0]["headers"])
        after = self.section()
        for key in ("ATokenProtected", "ATokenNew", "UserID", "MemberID"):
            self.assertEqual(after[key], "", key)

    def test_a_value_that_does_not_open_counts_as_no_token(self):
        # Sealed elsewhere or damaged: here, bytes no key of this user opens.
        damaged = base64.b64encode(bytes(range(7, 7 + 120))).decode()
        harness.write_ini(self.ini, {
            USER: {"ATokenProtected": damaged, "ATokenNew": "", "UserID": str(USER_ID),
                   "LDateF": str(harness.day_count()), "TokenExpire": str(harness.TOKEN_LIFETIME_S)},
            "Settings": {"DoLog": "1"}})
        run = self.run_import(user=USER, clicks=[("Abort", "Request Token"), ("Abort", "closed: Authorize")])
        self.assertIn("Request Token", run.values("status"), str(run))
        self.assertEqual(run.msgboxes(), [], str(run))
        self.assertEqual(run.result(), 0, str(run))
        lines = (self.dir / "protocol.log").read_bytes().decode(harness.ANSI).split("\r\n")
        self.assertEqual(lines[0], UNREADABLE_LINE)
        self.assertNotIn(damaged[:16], "\n".join(lines))
        self.assertEqual(harness.stored_token(self.ini, USER), ("none", ""))
        self.assertConfigResetDisabledFor(damaged)

    def assertConfigResetDisabledFor(self, damaged):
        harness.write_ini(self.ini, {USER: {"ATokenProtected": damaged, "UserID": str(USER_ID)}})
        dialog = harness.run_host(config_args(self.ini, [(("click", "OK"), WINDOW)]), timeout=120)
        self.assertIn(RESET, dialog.values("disabled"), str(dialog))
        self.assertEqual(dialog.msgboxes(), [], str(dialog))


if __name__ == "__main__":
    unittest.main()
