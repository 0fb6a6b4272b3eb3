"""Import runs through the host stand-in, ended by the user's Abort: what the run leaves in the
ini file, the sync folder, the hand-over package and on screen."""

import unittest
import zipfile

import harness

IMPORT_WINDOW = "PolarFlow Cloud Import"
NO_TOKEN = "Request Token"
STORED_TOKEN = "Check for user data"
# Without a token the sign-in's authorization window opens over the import window: its Abort
# first, then the import window's.
SIGN_IN_CLOSED = "closed: Authorize"
# With a token the run asks the service at once; with none there it fails, and the status says so.
NO_ANSWER = "No answer from the service. No session was lost, please try again."
ABORT_ON_WAIT = [("Abort", NO_TOKEN), ("Abort", SIGN_IN_CLOSED), ("Abort", STORED_TOKEN), ("Abort", NO_ANSWER)]


def used_token(run):
    """Whether the run went to the service with the stored token (rather than signing in)."""
    return any(s in (STORED_TOKEN, NO_ANSWER) for s in run.values("status"))


USER = "Tester"


class AbortedRun(harness.WineTestCase):
    def test_abort_without_token(self):
        run = self.run_import(user=USER, clicks=ABORT_ON_WAIT)
        self.assertIn(IMPORT_WINDOW, run.values("window"), str(run))
        self.assertIn(NO_TOKEN, run.values("status"), str(run))
        self.assertEqual(run.values("click"), ["Abort", "Abort"], str(run))
        self.assertEqual(run.result(), 0, str(run))
        self.assertEqual(run.msgboxes(), [], str(run))
        self.assertEqual(run.values("zip"), ["none"], str(run))
        self.assertFalse(harness.sync_dir().exists())
        # Closing writes the authorization, empty as it is.
        section = harness.read_ini(self.ini).get(USER, {})
        for key in ("ATokenProtected", "ATokenNew", "UserID", "MemberID"):
            self.assertEqual(section.get(key), "", "%s in %s" % (key, section))
        # Removing the sync folder leaves the process at the root of the temporary folder's drive.
        self.assertEqual(run.first("cwd"), harness.wine_temp_win()[:3], str(run))


class StoredToken(harness.WineTestCase):
    TOKEN = "f3a9c1d2e4b5a6978812aa0b1c2d3e4f"
    YEAR = 31535999  # seconds; 364 whole days

    def cases(self):
        today = harness.day_count()
        return [
            # name, LDateF, TokenExpire, kept
            ("received today, valid for a year", today, self.YEAR, True),
            ("lifetime ends today", today - 364, self.YEAR, False),
            ("lifetime ended long ago", today - 800, self.YEAR, False),
            ("under one day counts as none", today, 86399, False),
            ("no date: day 0", None, 86400 * 2, False),
        ]

    def test_expiry(self):
        stored = harness.scramble(self.TOKEN)
        for name, date, expire, kept in self.cases():
            with self.subTest(name):
                harness.clear_sync_dir()
                section = {"ATokenNew": stored, "UserID": "4711", "TokenExpire": str(expire)}
                if date is not None:
                    section["LDateF"] = str(date)
                harness.write_ini(self.ini, {USER: section})
                run = self.run_import(user=USER, clicks=ABORT_ON_WAIT)
                self.assertEqual(used_token(run), kept, str(run))
                self.assertEqual(NO_TOKEN in run.values("status"), not kept, str(run))
                self.assertEqual(run.result(), 0, str(run))
                after = harness.read_ini(self.ini)[USER]
                # A kept token ends sealed; a dropped one is gone from both keys.
                self.assertEqual(after.get("ATokenNew"), "", str(after))
                self.assertEqual(harness.stored_token(self.ini, USER),
                                 ("sealed", self.TOKEN) if kept else ("none", ""), str(after))
                self.assertEqual(after.get("UserID"), "4711", str(after))
                # Only a token exchange writes the date and lifetime.
                self.assertEqual(after.get("TokenExpire"), str(expire), str(after))
                self.assertEqual(after.get("LDateF"), None if date is None else str(date), str(after))


class ProtocolLog(harness.WineTestCase):
    EARLIER = b"an earlier run\r\n"

    def test_no_log_without_lines(self):
        log = self.dir / "protocol.log"
        stored = harness.signed_in("t0k3n", 4711)
        cases = [
            # DoLog, existing log, user section
            ("0", None, {}),
            ("0", self.EARLIER, {}),
            (None, self.EARLIER, {}),
            # Logging on, but the run only reaches the user check, a read that logs nothing.
            ("1", self.EARLIER, stored),
        ]
        for do_log, existing, section in cases:
            with self.subTest(DoLog=do_log, existing=existing, token=bool(section)):
                harness.clear_sync_dir()
                log.unlink(missing_ok=True)
                if existing is not None:
                    log.write_bytes(existing)
                settings = {} if do_log is None else {"DoLog": do_log}
                harness.write_ini(self.ini, {"Settings": settings, USER: dict(section)})
                run = self.run_import(user=USER, clicks=ABORT_ON_WAIT)
                self.assertEqual(run.result(), 0, str(run))
                if existing is None:
                    self.assertFalse(log.exists())
                else:
                    self.assertEqual(log.read_bytes(), existing)


class HandOverPackage(harness.WineTestCase):
    PENDING = "session-of-an-earlier-run.fit"  # a name the new downloads never take
    DATA = harness.whole_fit(bytes(range(256)) * 40)  # only whole FIT files are handed over

    def seed_pending_file(self):
        harness.sync_dir().mkdir(parents=True, exist_ok=True)
        (harness.sync_dir() / self.PENDING).write_bytes(self.DATA)

    def test_pending_file_is_packed(self):
        self.seed_pending_file()
        (self.target / "Connect.zip").write_bytes(b"an old package")
        run = self.run_import(user=USER, clicks=ABORT_ON_WAIT)
        self.assertGreaterEqual(run.result(), 1, str(run))
        self.assertEqual(run.zip_entries(), {self.PENDING: len(self.DATA)}, str(run))
        with zipfile.ZipFile(self.target / "Connect.zip") as package:
            info = package.getinfo(self.PENDING)
            self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
            self.assertEqual(package.read(self.PENDING), self.DATA)
        self.assertFalse(harness.sync_dir().exists())

    def test_unwritable_package_keeps_the_sync_folder(self):
        self.seed_pending_file()
        missing = self.dir / "no such folder"
        run = harness.run_host(harness.import_args(self.ini, USER, missing, clicks=ABORT_ON_WAIT))
        self.assertEqual(run.result(), 0, str(run))
        boxes = run.msgboxes()
        self.assertEqual(len(boxes), 1, str(run))
        self.assertIn(harness.to_win(missing), boxes[0][1], str(run))
        self.assertEqual((harness.sync_dir() / self.PENDING).read_bytes(), self.DATA)
        self.assertFalse(missing.exists())


class Screenshots(harness.WineTestCase):
    CASES = [
        # language, artifact, heading, abort caption, the sign-in's first status
        (0, "import-window-english", "Protocoll", "Abort", "Request Token"),
        (1, "import-window-german", "Protokoll", "A&bbruch", "Token anfordern"),
    ]

    @harness.alone_on_display
    def test_import_window(self):
        go = self.dir / "go"
        for lang, name, heading, abort, first_status in self.CASES:
            with self.subTest(name):
                go.unlink(missing_ok=True)
                shots = []

                def capture(_, name=name):
                    shots.append(harness.screenshot(name))
                    go.touch()

                caption = abort.replace("&", "")
                run = self.run_import(user=USER, lang=lang, clicks=[("Abort", NO_TOKEN), (caption, SIGN_IN_CLOSED)],
                                      extra=["--host-window", "--ready-when", SIGN_IN_CLOSED,
                                             "--go-file", harness.to_win(go)],
                                      on_ready=capture)
                self.assertEqual(run.result(), 0, str(run))
                self.assertIn(IMPORT_WINDOW, run.values("window"), str(run))
                self.assertIn(heading, run.values("label"), str(run))
                self.assertIn(abort, run.values("button"), str(run))
                self.assertEqual(run.first("status"), first_status, str(run))
                self.assertEqual(len(shots), 1, str(run))
                # A painted window has text, a logo and borders; the bare host window on a black
                # screen gives 2 colours and about 2.5 kB.
                self.assertGreater(shots[0].stat().st_size, 3000)
                self.assertGreater(harness.image_colours(shots[0]), 16)


if __name__ == "__main__":
    unittest.main()
