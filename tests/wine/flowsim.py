"""The local stand-in of the service for the black-box tests: starts flow-sim with a scenario,
trusts its test CA in the private Wine prefix, reads its journal and fetches from it directly."""

import ctypes
import json
import os
import shutil
import signal
import ssl
import subprocess
import tempfile
import time
import urllib.request
from pathlib import Path

import harness

_trusted = set()


def _die_with_parent():
    # A test killed on timeout must not leave its stand-in running: the kernel ends the child
    # when the test process goes (PR_SET_PDEATHSIG).
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)


def find_flow_sim():
    candidates = [os.environ.get("BRENVIK_FLOW_SIM", "")]
    candidates += [str(harness.ROOT / "build" / p / "flow-sim") for p in ("native-asan", "native")]
    for c in candidates:
        if c and os.access(c, os.X_OK):
            return c
    raise RuntimeError("flow-sim is not built (build the native-asan preset)")


class FlowSim:
    """One flow-sim process; use as a context manager. `https_port` 0 takes any free port."""

    def __init__(self, scenario, seed=1, https_port=0):
        self.dir = Path(tempfile.mkdtemp(prefix="brenvik-sim-"))
        (self.dir / "scenario.json").write_text(json.dumps(scenario))
        self.proc = None
        try:
            self._start(seed, https_port)
        except BaseException:
            # A half-started sim never reaches __exit__: stop it here.
            self.close()
            raise

    def _start(self, seed, https_port):
        ready = self.dir / "ready.json"
        self.proc = subprocess.Popen(
            [find_flow_sim(), "--scenario", str(self.dir / "scenario.json"), "--state-dir", str(self.dir),
             "--ready-file", str(ready), "--seed", str(seed),
             "--https-port", str(https_port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        deadline = time.time() + 60
        while not ready.exists():
            if self.proc.poll() is not None or time.time() > deadline:
                raise RuntimeError("flow-sim did not start")
            time.sleep(0.05)
        self.ready = json.loads(ready.read_text())
        self.port = self.ready["https_port"]
        self.authority = "localhost:%d" % self.port
        self._trust()
        self.ctx = ssl.create_default_context(cafile=self.ready["ca_pem"])

    def _trust(self):
        # The CA is reused per state folder only, so each sim brings a new one: trust it once.
        der = Path(self.ready["ca_der"]).read_bytes()
        if der in _trusted:
            return
        exe = harness.BUILD / "cert-trust.exe"
        result = harness.wine([str(exe), harness.to_win(self.ready["ca_der"])], timeout=120)
        if result.returncode != 0:
            raise RuntimeError("cert-trust failed: %s" % result.stdout.decode(errors="replace"))
        _trusted.add(der)

    def env(self):
        """The plug-in's service hosts pointed at this stand-in."""
        return {"BRENVIK_API_HOST": self.authority, "BRENVIK_AUTH_HOST": self.authority,
                "BRENVIK_TOKEN_HOST": self.authority,
                "BRENVIK_CONFIRM_URL": "https://%s/confirm/" % self.authority}

    def journal(self):
        path = Path(self.ready["journal"])
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines() if line.strip()]

    def request(self, method, path, token=None, body=None, content_type="application/json"):
        """A request straight to the stand-in (not through the plug-in): (status, bytes)."""
        req = urllib.request.Request("https://%s%s" % (self.authority, path), method=method, data=body)
        if token:
            req.add_header("Authorization", "Bearer " + token)
        if body is not None:
            req.add_header("Content-Type", content_type)
        try:
            with urllib.request.urlopen(req, context=self.ctx, timeout=30) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def reset(self):
        status, _ = self.request("POST", "/_sim/reset")
        assert status in (200, 204), status

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
