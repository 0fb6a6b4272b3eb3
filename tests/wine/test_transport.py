"""The WinINet transport against the local stand-in of the service.

Starts flow-sim with a scenario whose faults answer the test paths, trusts its CA in the
private Wine prefix, adds a small HTTPS server that answers without a content length (chunked,
with the stand-in's own certificate), and runs transport_test.exe with their addresses. The
assertions live in the exe; this script only sets the stage and checks that every case ran.
"""
import os
import socket
import ssl
import subprocess
import threading
import unittest
from pathlib import Path

from flowsim import FlowSim
from harness import BUILD, ROOT, to_win


def pattern(tag, size):
    s = tag + ":"
    while len(s) < size:
        s += chr(ord("a") + len(s) % 26)
    return s[:size]


def scenario():
    faults = []
    for prefix in ("post", "put", "delete", "postex"):
        for status in (200, 201, 204, 400, 401, 404, 409, 500):
            body = "" if status == 204 else "%d body" % status
            faults.append({"path": "/t/%s/%d" % (prefix, status), "status": status, "body": body})
    faults += [
        {"path": "/t/echo/*", "status": 200, "body": "echo"},
        {"path": "/t/hdr/*", "status": 200, "body": "hdr"},
        {"path": "/t/get/file3000", "status": 200, "body": pattern("file3000", 3000)},
        {"path": "/t/get/file600000", "status": 200, "body": pattern("file600000", 600000)},
        {"path": "/t/get/missing", "status": 404, "body": "404 body"},
        {"path": "/t/get/cut", "status": 200, "body": pattern("cut", 3000), "truncate": True},
        {"path": "/t/up/*", "status": 200, "body": "stored"},
    ]
    return {"faults": faults}


def unused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class NoLengthServer:
    """Answers every request with a chunked body and no Content-Length."""

    def __init__(self, cert, key, body):
        self.body = body.encode()
        self.ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.ctx.load_cert_chain(cert, key)
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.5)
        self.port = self.sock.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                raw, _ = self.sock.accept()
            except (socket.timeout, OSError):
                continue
            try:
                raw.settimeout(10)
                with self.ctx.wrap_socket(raw, server_side=True) as conn:
                    data = b""
                    while b"\r\n\r\n" not in data:
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        data += chunk
                    out = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                    for i in range(0, len(self.body), 700):
                        piece = self.body[i:i + 700]
                        out += b"%x\r\n" % len(piece) + piece + b"\r\n"
                    conn.sendall(out + b"0\r\n\r\n")
            except (OSError, ssl.SSLError):
                pass

    def stop(self):
        self.stopping = True
        self.sock.close()
        self.thread.join(5)


class TransportAgainstStandIn(unittest.TestCase):
    def setUp(self):
        self.exe = BUILD / "tests" / "transport_test.exe"
        self.assertTrue(self.exe.exists(), "build the win32 preset first: %s" % self.exe)
        self.sim = FlowSim(scenario())
        self.addCleanup(self.sim.close)
        self.info = self.sim.ready
        state = Path(self.info["state_dir"])
        self.nolen = NoLengthServer(str(state / "server.pem"), str(state / "server-key.pem"),
                                    pattern("nolen", 3000))
        self.addCleanup(self.nolen.stop)

    def test_transport_cases(self):
        env = dict(os.environ)
        env.update({
            "BRENVIK_SIM_HTTPS": "localhost:%d" % self.info["https_port"],
            "BRENVIK_SIM_HTTP": "127.0.0.1:%d" % self.info["http_port"],
            "BRENVIK_SIM_JOURNAL": to_win(self.info["journal"]),
            "BRENVIK_NOLEN_HTTPS": "localhost:%d" % self.nolen.port,
            "BRENVIK_CLOSED_PORT": str(unused_port()),
        })
        # The unknown host needs an isolated network: TransportWithoutNameServer runs it.
        run = subprocess.run([str(ROOT / "scripts" / "wine-run"), str(self.exe), "--gtest_brief=1",
                              "--gtest_filter=-*UnknownHost*"],
                             env=env, capture_output=True, text=True, timeout=400)
        print(run.stdout[-20000:], run.stderr[-4000:])
        self.assertEqual(run.returncode, 0, "transport_test.exe failed")
        # Every case ran: nothing was skipped for want of the stand-in.
        self.assertNotIn("SKIPPED", run.stdout)
        self.assertIn("PASSED", run.stdout)



class TransportWithoutNameServer(unittest.TestCase):
    def test_unknown_host(self):
        # A network namespace of its own has no route anywhere, so the failing name lookup
        # cannot reach the machine's name server (which is not on loopback).
        exe = BUILD / "tests" / "transport_test.exe"
        env = dict(os.environ, BRENVIK_ISOLATED_NETWORK="1")
        run = subprocess.run(["unshare", "--net", str(ROOT / "scripts" / "wine-run"), str(exe),
                              "--gtest_filter=*UnknownHost*"], env=env, capture_output=True, text=True,
                             timeout=300)
        print(run.stdout[-4000:], run.stderr[-2000:])
        self.assertEqual(run.returncode, 0, "transport_test.exe failed")
        self.assertIn("[       OK ] Transport.UnknownHostRaisesItsMessage", run.stdout)


if __name__ == "__main__":
    unittest.main()
