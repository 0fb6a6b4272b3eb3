"""A whole import with a stored token, through the host stand-in, against the local stand-in of
the service: the package holds exactly the sessions, the service saw exactly the requests, and
the ini keeps the authorization."""

import json
import re
import struct
import unittest
import zipfile
import zlib

import harness
from flowsim import FlowSim

USER = "Tester"
USER_ID = 40401
TOKEN = "tok-40401-e2e"
SIZES = [3000, 5000, 7000, 9000, 2000]
BEARER = "Bearer " + TOKEN
COMMITTED = "Transaction comitted"


def scenario(**extra):
    s = {"users": [{"user_id": USER_ID, "token": TOKEN, "registered": False, "exercises": SIZES}]}
    s.update(extra)
    return s


class TransferRun(harness.WineTestCase):
    def seed_ini(self, member_id="", log=False):
        harness.write_ini(self.ini, {
            USER: harness.signed_in(TOKEN, USER_ID, MemberID=member_id),
            "Settings": {"MaxFiles": "50", "DoLog": "1" if log else "0"},
        })

    def run_with(self, sim, clicks=()):
        args = harness.import_args(self.ini, USER, self.target, clicks=clicks, host_timeout=90)
        return harness.run_host(args, timeout=150, env=sim.env())

    def expected_fits(self, sim):
        """The FIT files the service offers, in list order, fetched straight from it."""
        status, body = sim.request("POST", "/v3/users", TOKEN, b'{"member-id": "check"}')
        self.assertEqual(status, 200, body)
        status, body = sim.request("POST", "/v3/users/%d/exercise-transactions" % USER_ID, TOKEN)
        self.assertEqual(status, 201, body)
        tx = json.loads(body)["transaction-id"]
        status, body = sim.request("GET", "/v3/users/%d/exercise-transactions/%d" % (USER_ID, tx), TOKEN)
        urls = json.loads(body)["exercises"]
        fits = []
        for url in urls:
            path = re.sub(r"^https://[^/]+", "", url) + "/fit"
            status, data = sim.request("GET", path, TOKEN)
            self.assertEqual(status, 200)
            fits.append(data)
        return fits

    def package(self):
        with zipfile.ZipFile(self.target / "Connect.zip") as z:
            self.assertIsNone(z.testzip())
            return {i.filename: z.read(i) for i in z.infolist()}

    def stored_entries(self):
        """Each entry's data as stored in the package (still deflated), by name."""
        path = self.target / "Connect.zip"
        with zipfile.ZipFile(path) as z, open(path, "rb") as f:
            stored = {}
            for info in z.infolist():
                f.seek(info.header_offset)
                header = f.read(30)
                name_len, extra_len = struct.unpack("<HH", header[26:30])
                f.seek(info.header_offset + 30 + name_len + extra_len)
                stored[info.filename] = f.read(info.compress_size)
            return stored

    def test_import_hands_over_every_session_and_keeps_the_authorization(self):
        self.seed_ini(log=True)
        with FlowSim(scenario()) as sim:
            run = self.run_with(sim)  # the countdown closes the window by itself
            self.assertEqual(run.result(), len(SIZES), str(run))
            self.assertIn(COMMITTED, run.values("status"), str(run))
            self.assertIn("&OK [1]", run.values("button"), str(run))
            self.assertEqual(run.msgboxes(), [], str(run))
            journal = sim.journal()

            # Exactly the requests of one cycle, in order, with our headers in our order.
            tx_path = "/v3/users/%d/exercise-transactions" % USER_ID
            steps = [(e["method"], e["target"]) for e in journal]
            self.assertEqual(steps[:3], [("GET", "/v3/users/%d" % USER_ID), ("POST", "/v3/users"),
                                         ("POST", tx_path)], steps)
            list_path = steps[3][1]
            self.assertRegex(list_path, re.escape(tx_path) + r"/\d+$")
            fit_steps = steps[4:-1]
            self.assertEqual(len(fit_steps), len(SIZES), steps)
            self.assertTrue(all(m == "GET" and t.endswith("/fit") for m, t in fit_steps), steps)
            self.assertEqual(steps[-1], ("PUT", list_path))

            def ours(entry, names=("Authorization", "Content-Type", "Accept")):
                # WinINet puts its own lines (such as "Accept: */*" of a URL request) in front of ours.
                headers = entry["headers"]
                start = next(i for i, (n, _) in enumerate(headers) if n == "Authorization")
                return [(n, v) for n, v in headers[start:] if n in names]

            self.assertEqual(ours(journal[0]), [("Authorization", BEARER), ("Accept", "application/json")])
            self.assertEqual(ours(journal[1]), [("Authorization", BEARER), ("Content-Type", "application/json"),
                                                ("Accept", "application/json")])
            self.assertEqual(ours(journal[2]), [("Authorization", BEARER), ("Accept", "application/json")])
            for e in journal[4:-1]:
                self.assertEqual(ours(e), [("Authorization", BEARER), ("Accept", "*/*")])
            self.assertEqual(ours(journal[-1], ("Authorization", "Content-Type")), [("Authorization", BEARER)])
            self.assertEqual(journal[2].get("body", ""), "")
            self.assertEqual(journal[-1].get("body", ""), "")
            member_body = journal[1]["body"]
            self.assertRegex(member_body, r'^\{"member-id": "\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}"\}$')

            # The package: one entry per session, byte for byte, the last list entry downloaded first.
            sim.reset()
            fits = self.expected_fits(sim)
            package = self.package()
            self.assertEqual(sorted(package), sorted("PFlowFile_%d.fit" % i for i in range(len(SIZES))))
            for i, data in enumerate(fits):
                self.assertEqual(package["PFlowFile_%d.fit" % i], data, i)
            # Deflated while the next download ran: each entry one raw deflate stream of its file,
            # about as small as zip -9 makes it (zlib's level 9). On files this small the two
            # deflaters differ by a byte either way; on sessions of real size the package is
            # smaller than zip -9's (scripts/bench).
            stored = self.stored_entries()
            for i, data in enumerate(fits):
                self.assertEqual(zlib.decompress(stored["PFlowFile_%d.fit" % i], -15), data, i)
                deflate = zlib.compressobj(9, zlib.DEFLATED, -15, 8)
                self.assertLessEqual(len(stored["PFlowFile_%d.fit" % i]),
                                     len(deflate.compress(data) + deflate.flush()) + 2, i)
            order = [t.rsplit("/", 2)[-2] for _, t in fit_steps]
            self.assertEqual(order, sorted(order, reverse=True))

        # With logging on, each POST and PUT step left its address with the body, then the answer;
        # the mode the run used comes before its first transfer step.
        api = "https://" + sim.authority
        log = (self.dir / "protocol.log").read_bytes().decode(harness.ANSI).split("\r\n")
        self.assertEqual(log[0], api + "/v3/users?" + member_body, log)
        self.assertEqual(log[2], "Mode: transaction", log)
        self.assertEqual(log[3], api + tx_path + "?", log)
        self.assertEqual(json.loads(log[4])["transaction-id"], int(list_path.rsplit("/", 1)[1]), log)
        self.assertEqual(log[5:], [api + list_path + "?", "", ""], log)

        # The ini keeps the token, the user id and the member id that was registered.
        section = harness.read_ini(self.ini)[USER]
        self.assertEqual(harness.stored_token(self.ini, USER), ("sealed", TOKEN))
        self.assertEqual(section["UserID"], str(USER_ID))
        self.assertEqual(section["MemberID"], json.loads(member_body)["member-id"])
        self.assertFalse(harness.sync_dir().exists())

    def test_a_failed_download_keeps_what_came_before_and_the_next_run_brings_the_rest(self):
        self.seed_ini(member_id="{00000000-0000-0000-0000-000000000001}")
        fault = {"endpoint": "get_fit", "status": 500, "body": "{\"error\":\"boom\"}", "nth": 2, "times": 1}
        with FlowSim(scenario(faults=[fault])) as sim:
            failed = self.run_with(sim, clicks=[("Abort", "No session was lost")])
            # The last entry comes first and was whole: the host's; nothing is committed.
            self.assertEqual(failed.result(), 1, str(failed))
            self.assertTrue(any("Download failed" in s for s in failed.values("status")), str(failed))
            self.assertEqual(len(failed.values("zip")), 1, str(failed))
            self.assertTrue(failed.values("zip")[0].startswith("PFlowFile_%d.fit " % (len(SIZES) - 1)), str(failed))
            self.assertNotIn("PUT", [e["method"] for e in sim.journal()])
            self.assertFalse(harness.sync_dir().exists() and any(harness.sync_dir().iterdir()))
            (self.target / "Connect.zip").unlink()

            again = self.run_with(sim)
            self.assertEqual(again.result(), len(SIZES) - 1, str(again))
            self.assertEqual(len(self.package()), len(SIZES) - 1)
            self.assertEqual([e["method"] for e in sim.journal()].count("PUT"), 1)


if __name__ == "__main__":
    unittest.main()
