"""plugin-host import --measure: the timing stubs it puts in the DLL's import slots pass every
call through unchanged (the import still hands over every session), and the figures it prints
come from the run (the network and the worker did the work they must have done)."""

import re
import time
import unittest
import zipfile

import harness
from flowsim import FlowSim

USER = "Measured"
USER_ID = 40402
TOKEN = "tok-40402-measure"
SIZES = [200000, 150000, 100000]


class MeasuredImport(harness.WineTestCase):
    def test_measured_import_is_the_same_import_and_reports_its_figures(self):
        # The second FIT answers 1.5 s late: a wait the figures must hold, known from outside.
        harness.write_ini(self.ini, {USER: harness.signed_in(TOKEN, USER_ID), "Settings": {"MaxFiles": "50"}})
        scenario = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": False, "exercises": SIZES}],
                    "faults": [{"endpoint": "get_fit", "delay_ms": 1500, "nth": 2, "times": 1}]}
        with FlowSim(scenario) as sim:
            args = harness.import_args(self.ini, USER, self.target, host_timeout=90,
                                       clicks=[("Abort", "Transaction comitted")], extra=["--measure"])
            started = time.monotonic()
            run = harness.run_host(args, timeout=150, env=sim.env())
            process_seconds = time.monotonic() - started
        self.assertEqual(run.result(), len(SIZES), str(run))
        self.assertEqual(run.msgboxes(), [], str(run))
        with zipfile.ZipFile(self.target / "Connect.zip") as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(sorted(len(z.read(i)) for i in z.infolist()), sorted(SIZES))

        lines = run.values("measure")
        text = "\n".join(lines)
        # The call lasted at least the service's delay and no longer than the whole process.
        call = float(re.search(r"^call ([0-9.]+) s$", text, re.M).group(1))
        self.assertGreaterEqual(call, 1.5, text)
        self.assertLess(call, process_seconds, text)
        memory = re.search(r"^private KB before (\d+) .*, peak during (\d+), after (\d+) .*, growth (\d+)$", text, re.M)
        self.assertIsNotNone(memory, text)
        # Read from the system: a Wine process with the DLL loaded holds megabytes, and a 32-bit
        # one less than 2 GiB.
        for kb in (int(g) for g in memory.groups()[:3]):
            self.assertGreater(kb, 1024, text)
            self.assertLess(kb, 2 * 1024 * 1024, text)
        self.assertRegex(text, r"(?m)^longest message gap [0-9.]+ s, gaps over 0.1 s \d+, last message to return")

        def figures(prefix):
            line = next(l for l in lines if re.match(prefix + r" network [0-9]", l))
            words = line[len(prefix) + 1:].split()
            return {k: float(v) for k, v in zip(words[::2], words[1::2])}

        ui = figures("ui thread")
        self.assertLessEqual(sum(v for k, v in ui.items() if k not in ("other", "cpu")), call + 0.01, text)
        # The requests went out from the transport's helper thread, which sat through the delay
        # in WinINet, while the window's thread waited for it handling its messages; the worker
        # read each downloaded file and wrote its deflate stream. (The thread that loads the TLS
        # provider may show up as a third.)
        others = figures("other threads")
        # (Less a little: the clocks' steps; the window's thread also handled messages meanwhile.)
        self.assertGreaterEqual(others["network"], 1.4, text)
        self.assertGreaterEqual(ui["waiting"], 1.2, text)
        self.assertIn(others["threads"], (2, 3), text)
        self.assertGreater(others["files"] + others["reading"] + others["writing"], 0, text)
        by_call = next(l for l in lines if l.startswith("ui thread network by call"))
        self.assertNotIn("InternetReadFile", by_call)
        self.assertNotIn("HttpSendRequestW", by_call)

    def test_window_handles_its_messages_while_the_service_is_slow_to_answer(self):
        # The second FIT comes 3 s late: a window whose thread waited in the request itself
        # would not take a message for those 3 s (the host's automation posts one every 50 ms).
        harness.write_ini(self.ini, {USER: harness.signed_in(TOKEN, USER_ID), "Settings": {"MaxFiles": "50"}})
        scenario = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": False, "exercises": SIZES}],
                    "faults": [{"endpoint": "get_fit", "delay_ms": 3000, "nth": 2, "times": 1}]}
        with FlowSim(scenario) as sim:
            args = harness.import_args(self.ini, USER, self.target, host_timeout=90,
                                       clicks=[("Abort", "Transaction comitted")], extra=["--measure"])
            run = harness.run_host(args, timeout=150, env=sim.env())
        self.assertEqual(run.result(), len(SIZES), str(run))
        text = "\n".join(run.values("measure"))
        call = float(re.search(r"(?m)^call ([0-9.]+) s$", text).group(1))
        gap = float(re.search(r"(?m)^longest message gap ([0-9.]+) s", text).group(1))
        self.assertGreater(call, 3.0, text)  # the delay was there
        self.assertLess(gap, 1.0, text)

if __name__ == "__main__":
    unittest.main()
