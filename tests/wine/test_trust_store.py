"""The stand-in's test CA in the prefix's Root store: the first sim of a prefix makes it and
trusts it; every later sim, in this test process or in the next run's, shows the same CA, so the
store does not grow from run to run."""

import hashlib
import subprocess
import sys
import unittest
from pathlib import Path

import flowsim
import harness

ROOT_CERTIFICATES = r"HKLM\Software\Microsoft\SystemCertificates\Root\Certificates"

# Another test process, as the next run starts one: one sim, then the CA it shows.
NEXT_RUN = """
import sys
import flowsim, harness
harness.ensure_wine()
with flowsim.FlowSim({"users": []}) as sim:
    sys.stdout.write(open(sim.ready["ca_der"], "rb").read().hex())
"""


def fetch(sim):
    """A request to the sim through WinINet, as the plug-in's: its status line, or the failure.
    It also opens the Root store, which Wine fills with the system's own certificates on first
    use in a session: counted after that, the count holds only what was added since."""
    result = harness.wine([str(harness.BUILD / "url-fetch.exe"), "https://%s/v3/users/0" % sim.authority])
    return (result.stdout.decode(harness.ANSI).splitlines() or [result.stderr.decode(harness.ANSI)])[0]


def root_certificates():
    """The key names (thumbprints) of the certificates in the local machine's Root store."""
    result = harness.wine(["reg", "query", ROOT_CERTIFICATES])
    if result.returncode != 0:
        raise RuntimeError("reg query failed: %s" % result.stderr)
    head = "HKEY_LOCAL_MACHINE" + ROOT_CERTIFICATES[4:] + "\\"
    return sorted(line.strip()[len(head):] for line in result.stdout.decode(harness.ANSI).splitlines()
                  if line.strip().upper().startswith(head.upper()))


class TrustStore(unittest.TestCase):
    def test_later_sims_and_runs_add_no_certificate(self):
        harness.ensure_wine()
        with flowsim.FlowSim({"users": []}) as sim:
            ca = Path(sim.ready["ca_der"]).read_bytes()
            # Trusted: the answer comes through (the service's own 401 for no token).
            self.assertEqual(fetch(sim), "status 401")
        after_first = root_certificates()
        with flowsim.FlowSim({"users": []}) as sim:
            self.assertEqual(Path(sim.ready["ca_der"]).read_bytes(), ca)
        self.assertEqual(root_certificates(), after_first)

        run = subprocess.run([sys.executable, "-c", NEXT_RUN], cwd=str(Path(__file__).parent), env=harness.wine_env(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(bytes.fromhex(run.stdout), ca)
        self.assertEqual(root_certificates(), after_first)
        # The CA the sims show is one the store holds (its key is the SHA-1 thumbprint).
        self.assertIn(hashlib.sha1(ca).hexdigest().upper(), after_first)


if __name__ == "__main__":
    unittest.main()
