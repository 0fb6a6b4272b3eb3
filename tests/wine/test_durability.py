"""Durability end to end: plugin-host and the real DLL against the service stand-in, in both
import modes. A disk that fills up part-way, and a host killed while the bookkeeping is being
written: no package ever holds anything but whole FIT files, and once the runs go on, every
session reaches the host exactly once."""

import ctypes
import os
import signal
import struct
import subprocess
import threading
import time
import unittest
import zipfile

import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 40431
TOKEN = "tok-40431-durable"
MEMBER = "{00000000-0000-0000-0000-000000000031}"
# Distinct sizes: a package's files are told apart by their size.
SIZES = [150_000, 230_000, 310_000]
MODES = (("transaction", None), ("list", "list"))
FINISHED = ("Transaction comitted", "Download finished.", "No new training session data available!")


def scenario():
    return {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True, "member_id": MEMBER,
                       "exercises": SIZES}], "faults": []}


def is_whole_fit(data):
    """The FIT check in short: header size, signature, and header + data size + 2 = length."""
    if len(data) < 12 or data[0] not in (12, 14) or data[8:12] != b".FIT":
        return False
    return data[0] + struct.unpack_from("<I", data, 4)[0] + 2 == len(data)


class _Inotify:
    """Calls `on_new(name)` from a thread of its own for each file created in (or moved into)
    a folder, as soon as the kernel reports it."""

    IN_CREATE, IN_MOVED_TO = 0x100, 0x80

    def __init__(self, folder, on_new):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init()
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init")
        self.libc.inotify_add_watch(self.fd, str(folder).encode(), self.IN_CREATE | self.IN_MOVED_TO)
        self.on_new = on_new
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            offset = 0
            while offset + 16 <= len(data):
                _, _, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode(errors="replace")
                self.on_new(name)
                offset += 16 + length

    def close(self):
        os.close(self.fd)


class Durability(harness.WineTestCase):
    def seed_ini(self, mode):
        harness.write_ini(self.ini, {USER: harness.signed_in(TOKEN, USER_ID, MemberID=MEMBER),
                                     "Settings": harness.import_settings(mode)})

    def args(self, target):
        clicks = [("Abort", text) for text in FINISHED]
        return harness.import_args(self.ini, USER, target, clicks=clicks, host_timeout=90)

    def take(self, target):
        """The files of the package a run left (removed: the host took it)."""
        package = target / "Connect.zip"
        if not package.exists():
            return []
        with zipfile.ZipFile(package) as z:
            files = [z.read(i) for i in z.infolist()]
        package.unlink()
        return files

    def run_until_quiet(self, sim, target, packages):
        for _ in range(3):
            run = harness.run_host(self.args(target), timeout=180, env=sim.env())
            files = self.take(target)
            packages.append(files)
            if not files and run.result() == 0:
                return
        self.fail("still handing over after three runs: %s" % packages)

    def assert_each_once(self, packages):
        handed = [f for p in packages for f in p]
        self.assertTrue(all(is_whole_fit(f) for f in handed), [len(f) for f in handed])
        self.assertEqual(sorted(len(f) for f in handed), sorted(SIZES))

    def test_disk_that_fills_up_part_way(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs over the Wine temp folder needs root")
        temp = harness.wine_temp()
        for name, mode in MODES:
            with self.subTest(name):
                mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=640k", "brenvik-full", str(temp)],
                                         stderr=subprocess.PIPE)
                if mounted.returncode != 0:
                    self.skipTest("tmpfs could not be mounted: %s" % mounted.stderr.decode().strip())
                try:
                    self.seed_ini(mode)
                    # The package goes onto the full disk as well.
                    target = temp / "target"
                    target.mkdir()
                    packages = []
                    with FlowSim(scenario()) as sim:
                        first = harness.run_host(self.args(target), timeout=180, env=sim.env())
                        packages.append(self.take(target))
                        self.assertTrue(all(is_whole_fit(f) for f in packages[0]), str(first))
                        # Whatever met the full disk (a download, the bookkeeping, the package) says
                        # so, naming the folder; no other message (an I/O error) stands in for it.
                        texts = [text for _, text in first.msgboxes()]
                        self.assertTrue(texts, str(first))
                        for text in texts:
                            self.assertTrue(text.startswith("Not enough disk space in "), str(first))
                        # Space returns; what the queue holds is still there.
                        subprocess.run(["mount", "-o", "remount,size=64m", str(temp)], check=True)
                        self.run_until_quiet(sim, target, packages)
                    self.assert_each_once(packages)
                    self.assertLess(len([f for f in packages[0]]), len(SIZES), "the disk never filled up")
                finally:
                    subprocess.run(["umount", "-l", str(temp)])

    def test_host_killed_while_the_bookkeeping_is_written(self):
        state = harness.bookkeeping_path(self.ini, USER).name + ".new"
        for name, mode in MODES:
            with self.subTest(name):
                harness.clear_sync_dir()
                self.seed_ini(mode)
                packages = []
                with FlowSim(scenario()) as sim:
                    harness.ensure_wine()
                    proc = subprocess.Popen(["wine", str(harness.HOST_EXE)] + [str(a) for a in self.args(self.target)],
                                            env=harness.wine_env(sim.env()), stdout=subprocess.PIPE,
                                            stderr=subprocess.DEVNULL, cwd=str(harness.HOST_EXE.parent))
                    killed = []

                    def on_new(file_name):
                        if file_name == state and not killed:
                            os.kill(proc.pid, signal.SIGKILL)
                            killed.append(time.monotonic())

                    watch = _Inotify(self.dir, on_new)
                    try:
                        out, _ = proc.communicate(timeout=180)
                    finally:
                        watch.close()
                    self.assertTrue(killed, "the bookkeeping was never written")
                    self.assertNotIn(b"result", out, "the call returned before the kill")
                    # The host died: the package it may have left was never taken.
                    (self.target / "Connect.zip").unlink(missing_ok=True)
                    self.assertTrue(any(harness.sync_dir().glob("*.fit")), "the queue is gone")
                    self.run_until_quiet(sim, self.target, packages)
                self.assert_each_once(packages)


if __name__ == "__main__":
    unittest.main()
