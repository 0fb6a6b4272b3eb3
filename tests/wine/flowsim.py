"""The local stand-in of the service for the black-box tests: starts flow-sim with a scenario,
trusts its test CA in the private Wine prefix, reads its journal and fetches from it directly.

Every sim of a prefix shows the same test CA and server identity: made by the first sim, trusted
in the prefix once and kept inside the prefix (IDENTITY_DIR), so that the prefix's Root store
stays the same size however many sims and runs follow."""

import ctypes
import fcntl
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

# flow-sim reads these from its state folder instead of making new keys.
IDENTITY_FILES = ("ca.pem", "ca.der", "server.pem", "server-key.pem", "ca-key.pem")


def identity_dir():
    """Where the prefix keeps the identity its sims share; it goes when the prefix goes."""
    return harness.PREFIX / "brenvik-flow-sim-identity"


def _has_identity(folder):
    return all((folder / name).is_file() for name in IDENTITY_FILES)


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

    def __init__(self, scenario, seed=1, https_port=0, extra_args=()):
        """`extra_args`: more flow-sim options, e.g. ("--cert-name", "other.invalid") or
        ("--api-host", "www.localhost:PORT")."""
        self.dir = Path(tempfile.mkdtemp(prefix="brenvik-sim-"))
        (self.dir / "scenario.json").write_text(json.dumps(scenario))
        self.proc = None
        self.extra_args = list(extra_args)
        try:
            self._start(seed, https_port)
        except BaseException:
            # A half-started sim never reaches __exit__: stop it here.
            self.close()
            raise

    def _start(self, seed, https_port):
        shared = identity_dir()
        if _has_identity(shared):
            self._launch(seed, https_port, shared)
            return
        # The first sim of a prefix makes the identity; tests running beside it wait for it here.
        shared.parent.mkdir(parents=True, exist_ok=True)
        with open(shared.parent / "brenvik-flow-sim-identity.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if _has_identity(shared):
                self._launch(seed, https_port, shared)
                return
            self._launch(seed, https_port, None)
            made = Path(tempfile.mkdtemp(prefix="identity-", dir=shared.parent))
            for name in IDENTITY_FILES:
                shutil.copy2(self.dir / name, made / name)
            # Whole or not at all: a folder is only there once its CA is trusted.
            made.rename(shared)

    def _launch(self, seed, https_port, identity):
        if identity is not None:
            for name in IDENTITY_FILES:
                shutil.copy2(identity / name, self.dir / name)
            _trusted.add((identity / "ca.der").read_bytes())
        ready = self.dir / "ready.json"
        self.proc = subprocess.Popen(
            [find_flow_sim(), "--scenario", str(self.dir / "scenario.json"), "--state-dir", str(self.dir),
             "--ready-file", str(ready), "--seed", str(seed),
             "--https-port", str(https_port)] + self.extra_args,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        deadline = time.time() + 60
        while not ready.exists():
            if self.proc.poll() is not None or time.time() > deadline:
                raise RuntimeError("flow-sim did not start")
            time.sleep(0.05)
        self.ready = json.loads(ready.read_text())
        self.port = self.ready["https_port"]
        self.authority = "localhost:%d" % self.port
        self.http_port = self.ready["http_port"]
        self.elsewhere_port = self.ready.get("elsewhere_https_port")
        self._trust()
        self.ctx = ssl.create_default_context(cafile=self.ready["ca_pem"])

    def _trust(self):
        # Once per CA and process; the shared CA was trusted when it was made.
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

    def control(self, method, path, body=None):
        """A control request on the plain HTTP port (/_sim/...): (status, parsed JSON or None)."""
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.http_port, path), method=method,
                                     data=data)
        if data is not None:
            req.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(req, timeout=30) as r:
                status, raw = r.status, r.read()
        except urllib.error.HTTPError as e:
            status, raw = e.code, e.read()
        return status, (json.loads(raw) if raw else None)

    def add_exercises(self, user_id, count=1, fit_size=8192, has_fit=True, uploaded_days_ago=None,
                      exercises=None):
        """Adds sessions to a user while the sim runs (between runs of the plug-in): `count` alike
        ones, or `exercises` as in the scenario ([4096, {"size":..,"has_fit":..,
        "uploaded_days_ago":..}]). Returns the new ones as `exercises()` lists them."""
        body = {"fit_size": fit_size, "has_fit": has_fit}
        if uploaded_days_ago is not None:
            body["uploaded_days_ago"] = uploaded_days_ago
        if exercises is None:
            body["count"] = count
        else:
            body["exercises"] = exercises
        status, added = self.control("POST", "/_sim/users/%d/exercises" % user_id, body)
        if status != 201:
            raise RuntimeError("adding exercises failed: %s %s" % (status, added))
        return added

    def exercises(self, user_id):
        """Every exercise of the user, in id order: dicts with exercise_id (in transaction
        addresses), id (hashed, in /v3/exercises), has_fit, fit_size, fit_serial_number,
        fit_time_created (the FIT file_id's serial_number and time_created), upload_unix,
        committed, recent (listed by GET /v3/exercises)."""
        status, listed = self.control("GET", "/_sim/users/%d/exercises" % user_id)
        if status != 200:
            raise RuntimeError("listing exercises failed: %s %s" % (status, listed))
        return listed

    def steps(self):
        """(method, step, status) of each request that reached the stand-in itself, in order; the
        step of an exercise transaction's routes is "create", "list", "exercise" (a summary), "fit"
        or "commit", of any other request its path."""
        out = []
        for e in self.journal():
            if e.get("server") == "elsewhere":
                continue
            target = e["target"].split("?")[0]
            if target.endswith("/fit"):
                step = "fit"
            elif "/exercise-transactions/" in target and "/exercises/" in target:
                step = "exercise"
            elif "/exercise-transactions/" in target:
                step = "list" if e["method"] == "GET" else "commit"
            elif target.endswith("/exercise-transactions"):
                step = "create"
            else:
                step = target
            out.append((e["method"], step, e["status"]))
        return out

    def elsewhere_journal(self):
        """The journal lines of requests that reached the elsewhere server (redirect targets)."""
        return [e for e in self.journal() if e.get("server") == "elsewhere"]

    def elsewhere_url(self, path="/"):
        """An address on the elsewhere server, e.g. for a Location header in a fault."""
        return "https://localhost:%d%s" % (self.elsewhere_port, path)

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
