"""The import window's progress bar, as plugin-host reports every move of it: empty when the
window shows (the bar's own range of 100), then one step per session handed over, ending full,
in either import mode."""

import unittest

import harness
from flowsim import FlowSim

USER = "Progress"
USER_ID = 40403
TOKEN = "tok-40403-progress"


class ProgressBar(harness.WineTestCase):
    CASES = [
        # forced import mode, the bar's states in order
        ("transaction", ["0/100", "0/3", "1/3", "2/3", "3/3"]),
        ("list", ["0/100", "0/3", "1/3", "2/3", "3/3"]),
    ]

    def test_a_three_session_import_moves_the_bar_one_step_per_session(self):
        for mode, expected in self.CASES:
            with self.subTest(mode=mode):
                harness.clear_sync_dir()
                harness.write_ini(self.ini, {
                    USER: harness.signed_in(TOKEN, USER_ID, MemberID="{00000000-0000-0000-0000-000000000003}"),
                    "Settings": {"MaxFiles": "50", "ImportMode": mode},
                })
                scenario = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": True,
                                       "exercises": [4000, 4000, 4000]}]}
                with FlowSim(scenario) as sim:
                    args = harness.import_args(self.ini, USER, self.target, host_timeout=90)
                    run = harness.run_host(args, timeout=150, env=sim.env())
                self.assertEqual(run.result(), 3, str(run))
                self.assertEqual(run.values("progress"), expected, str(run))


if __name__ == "__main__":
    unittest.main()
