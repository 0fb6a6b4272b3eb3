"""Another program holding each new file for a moment, as a virus scanner does right after the
file's writer closes it (tools/file-holder on the ini and target folder and the temporary
folder with the sync folder): a short hold goes unnoticed in both import modes, each session
arrives once and no box appears; a hold longer than the plug-in waits is told as what it is,
and the next import brings the rest."""

import subprocess
import threading
import unittest
import zipfile

import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 40432
TOKEN = "tok-40432-held"
MEMBER = "{00000000-0000-0000-0000-000000000032}"
SIZES = [40_000, 50_000, 60_000]  # told apart by their size
FINISHED = ("Transaction comitted", "Download finished.", "No new training session data available!")
HELD = "is in use by another program (a virus scanner?)"
HOLDER_EXE = harness.BUILD / "file-holder.exe"


def scenario():
    return {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True, "member_id": MEMBER,
                       "exercises": SIZES}], "faults": []}


class FileHolds(harness.WineTestCase):
    def seed_ini(self, mode):
        harness.write_ini(self.ini, {USER: harness.signed_in(TOKEN, USER_ID, MemberID=MEMBER),
                                     "Settings": harness.import_settings(mode)})

    def hold(self, hold_ms, folders):
        """Starts the holder on the folders; it is stopped when the test ends."""
        if not HOLDER_EXE.exists():
            self.skipTest("build the win32 preset first (%s)" % HOLDER_EXE)
        proc = subprocess.Popen(["wine", str(HOLDER_EXE), str(hold_ms), "300"] + [harness.to_win(f) for f in folders],
                                env=harness.wine_env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.assertEqual(proc.stdout.readline().strip(), b"ready")
        held = []
        reader = threading.Thread(target=lambda: held.extend(line.decode(errors="replace").strip()
                                                             for line in proc.stdout), daemon=True)
        reader.start()

        def stop():
            proc.kill()
            proc.wait()
            reader.join(5)

        self.addCleanup(stop)
        return held, stop

    def run_once(self, sim, extra_clicks=()):
        clicks = [("Abort", text) for text in FINISHED + tuple(extra_clicks)]
        run = harness.run_host(harness.import_args(self.ini, USER, self.target, clicks=clicks, host_timeout=90),
                               timeout=180, env=sim.env())
        package = self.target / "Connect.zip"
        sizes = []
        if package.exists():
            with zipfile.ZipFile(package) as z:
                sizes = [i.file_size for i in z.infolist()]
            package.unlink()
        return run, sizes

    def test_a_short_hold_of_every_file_goes_unnoticed(self):
        for mode in ("transaction", "list"):
            with self.subTest(mode):
                harness.clear_sync_dir()
                self.seed_ini(mode if mode == "list" else None)
                held, stop = self.hold(400, [self.dir, harness.wine_temp()])
                with FlowSim(scenario()) as sim:
                    first, sizes = self.run_once(sim)
                    self.assertEqual(first.msgboxes(), [], str(first))
                    self.assertEqual(first.result(), 3, str(first))
                    self.assertEqual(sorted(sizes), SIZES, str(first))
                    again, more = self.run_once(sim)
                    self.assertEqual((again.result(), more, again.msgboxes()), (0, [], []), str(again))
                stop()
                # The holder did hold the plug-in's files: the bookkeeping and the downloads.
                names = " ".join(held)
                for part in (".state", ".fit"):
                    self.assertIn(part, names)

    def test_a_hold_longer_than_the_wait_is_told_and_the_next_import_brings_the_rest(self):
        harness.clear_sync_dir()
        self.seed_ini(None)
        held, stop = self.hold(4000, [harness.wine_temp()])
        with FlowSim(scenario()) as sim:
            first, sizes = self.run_once(sim, extra_clicks=(HELD,))
            texts = first.values("status") + [text for _, text in first.msgboxes()]
            self.assertTrue(any(HELD in text for text in texts), str(first))
            self.assertFalse(any("No answer from the service" in text or "FIT file" in text for text in texts),
                             str(first))
            stop()
            handed = list(sizes)
            for _ in range(2):
                run, sizes = self.run_once(sim)
                self.assertEqual(run.msgboxes(), [], str(run))
                handed += sizes
        self.assertEqual(sorted(handed), SIZES)


if __name__ == "__main__":
    unittest.main()
