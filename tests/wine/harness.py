"""Shared helpers of the black-box tests: plugin-host under Wine in the private prefix, paths
between Unix and Windows, the plug-in ini file, the token scrambling, the transcript, per-program
Windows versions and screenshots.

Environment: BRENVIK_ROOT (the source tree) and BRENVIK_BUILD (the win32 build folder); both
default to this checkout. BRENVIK_DLL names another brenvik.dll (the release DLL) for the tests
to load instead of the one built beside plugin-host. The display and the prefix come from scripts/wine-env, as for the
scripts: a display that answers is used, otherwise the Xvfb started there is stopped at exit, and
a prefix that fails to initialise fails every test that needs Wine with wine-env's message.
"""

import atexit
import datetime
import fcntl
import os
import signal
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile
from pathlib import Path

ROOT = Path(os.environ.get("BRENVIK_ROOT", Path(__file__).resolve().parents[2]))
BUILD = Path(os.environ.get("BRENVIK_BUILD", ROOT / "build" / "win32"))
PREFIX = Path(os.environ.get("WINEPREFIX", ROOT / "build" / "wine" / "prefix"))
HOST_EXE = BUILD / "plugin-host.exe"
PLUGIN_DLL = Path(os.environ.get("BRENVIK_DLL") or BUILD / "brenvik.dll")
ARTIFACTS = BUILD / "artifacts"

# The service's hosts point at a closed loopback port unless a test starts its own stand-in:
# no run ever reaches the real service.
CLOSED_LOOPBACK = "127.0.0.1:9"
SERVICE_ENV = {
    "BRENVIK_AUTH_HOST": CLOSED_LOOPBACK,
    "BRENVIK_TOKEN_HOST": CLOSED_LOOPBACK,
    "BRENVIK_API_HOST": CLOSED_LOOPBACK,
    "BRENVIK_CONFIRM_URL": "https://" + CLOSED_LOOPBACK + "/confirm",
}

SCRAMBLE_KEY = 8164
SIX_BIT = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
ANSI = "cp1252"  # the prefix's ANSI code page under an English locale

_state = {"display": None, "xvfb": None, "temp": None, "temp_win": None, "ready": False, "failure": None}
_lock = threading.Lock()


# ---------------------------------------------------------------- environment

def _wine_env_up():
    """Brings up the display and the prefix through scripts/wine-env; returns its variables."""
    script = ROOT / "scripts" / "wine-env"
    env = dict(os.environ, BRENVIK_ROOT=str(ROOT), WINEPREFIX=str(PREFIX))
    env.pop("BRENVIK_XVFB_PID", None)
    run = subprocess.run(["bash", "-c", 'source "$0" && wine_env_up && wine_env_print', str(script)],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600)
    values = dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)
    if values.get("BRENVIK_XVFB_PID"):
        _state["xvfb"] = int(values["BRENVIK_XVFB_PID"])
        atexit.register(_stop_xvfb)
    if run.returncode != 0:
        raise RuntimeError("the Wine environment did not come up: " + (run.stderr.strip() or "wine-env failed"))
    return values


def _stop_xvfb():
    pid = _state["xvfb"]
    if pid:
        subprocess.run(["wineserver", "-k"], env=wine_env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        _state["xvfb"] = None


def wine_env(extra=None):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": str(PREFIX),
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "WINEARCH": "win32",
    })
    for key, value in SERVICE_ENV.items():
        env.setdefault(key, value)
    if _state["display"]:
        env["DISPLAY"] = _state["display"]
    if _state["temp_win"]:
        env["BRENVIK_HOST_TEMP"] = _state["temp_win"]
    if extra:
        env.update(extra)
    return env


def ensure_wine():
    """Display and prefix, once per process; raises SkipTest when the build is missing and
    RuntimeError, each time it is asked again, when the Wine environment did not come up."""
    with _lock:
        if _state["ready"]:
            return
        if _state["failure"]:
            raise RuntimeError(_state["failure"])
        if not HOST_EXE.exists() or not PLUGIN_DLL.exists():
            raise unittest.SkipTest("build the win32 preset first (%s)" % HOST_EXE)
        try:
            values = _wine_env_up()
        except (RuntimeError, OSError, subprocess.SubprocessError) as e:
            _state["failure"] = str(e)
            raise RuntimeError(_state["failure"]) from None
        _state["display"] = values.get("DISPLAY") or None
        _host_beside_plugin_dll()
        _register_quiet_browser()
        _own_temp()
        _state["ready"] = True


def _host_beside_plugin_dll():
    # plugin-host loads the brenvik.dll beside it: another DLL gets a copy of the host of its own.
    global HOST_EXE
    if PLUGIN_DLL.resolve() != (HOST_EXE.parent / "brenvik.dll").resolve():
        folder = Path(tempfile.mkdtemp(prefix="brenvik-dll-"))
        atexit.register(shutil.rmtree, folder, True)
        shutil.copy2(HOST_EXE, folder / HOST_EXE.name)
        shutil.copy2(PLUGIN_DLL, folder / "brenvik.dll")
        HOST_EXE = folder / HOST_EXE.name


def wine(args, timeout=60, **kw):
    return subprocess.run(["wine"] + list(args), env=wine_env(), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout, **kw)


def reg_add(key, name, value):
    result = wine(["reg", "add", key, "/v", name, "/d", value, "/f"])
    if result.returncode != 0:
        raise RuntimeError("reg add %s %s failed: %s" % (key, name, result.stderr))


def reg_query(key, name):
    result = wine(["reg", "query", key, "/v", name])
    if result.returncode != 0:
        return None
    for line in result.stdout.decode(ANSI, "replace").splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0].lower() == name.lower():
            return parts[2].strip()
    return None


BROWSER_KEY = r"HKCU\Software\Wine\WineBrowser"


def _register_quiet_browser():
    # An address the plug-in opens must not start a real browser; tests of the sign-in register
    # their own program here.
    if reg_query(BROWSER_KEY, "Browsers") is None:
        reg_add(BROWSER_KEY, "Browsers", "/bin/true")


# ---------------------------------------------------------------- paths

def _drive_map():
    drives = {}
    dosdevices = PREFIX / "dosdevices"
    if dosdevices.is_dir():
        for entry in dosdevices.iterdir():
            if len(entry.name) == 2 and entry.name[1] == ":" and entry.is_symlink():
                drives[entry.name[0].lower()] = (dosdevices / os.readlink(entry)).resolve()
    drives.setdefault("c", (PREFIX / "drive_c").resolve())
    drives.setdefault("z", Path("/"))
    return drives


def to_win(path):
    """A Unix path as Windows sees it: under drive C when inside the prefix, else Z:."""
    path = Path(path).absolute()
    drive_c = (PREFIX / "drive_c").resolve()
    try:
        rest = path.resolve().relative_to(drive_c)
        return "C:\\" + str(rest).replace("/", "\\") if str(rest) != "." else "C:\\"
    except ValueError:
        return "Z:" + str(path).replace("/", "\\")


def to_unix(win_path):
    if len(win_path) < 2 or win_path[1] != ":":
        raise ValueError("not an absolute Windows path: %r" % win_path)
    base = _drive_map()[win_path[0].lower()]
    rest = win_path[2:].replace("\\", "/").lstrip("/")
    return base / rest if rest else base


def wine_temp():
    """The folder the Windows programs of this process get from GetTempPathW, as a Unix path."""
    ensure_wine()
    return _state["temp"]


def _own_temp():
    # Tests that run side by side share the prefix, and with it its temporary folder and the sync
    # folder inside: each process gets a folder of its own under the prefix's. Wine takes TEMP
    # from the prefix, not from the caller, so plugin-host sets it from BRENVIK_HOST_TEMP.
    out = wine(["cmd", "/c", "echo %TEMP%"]).stdout.decode(ANSI).strip()
    base = to_unix(out)
    base.mkdir(parents=True, exist_ok=True)
    own = Path(tempfile.mkdtemp(prefix="brenvik-", dir=base))
    atexit.register(shutil.rmtree, own, True)
    _state["temp"] = own
    _state["temp_win"] = to_win(own)


def wine_temp_win():
    wine_temp()
    return _state["temp_win"]


def user_key(user):
    """A user's section as the plug-in writes it into the names of that user's files."""
    return "".join(c if (c.isascii() and (c.isalnum() or c in "-_")) else "%%%04X" % ord(c) for c in user)


def sync_dir(user="Tester"):
    """The hand-over queue of one host user."""
    return wine_temp() / ("VarnholtSync-" + user_key(user))


def clear_sync_dir():
    """Every user's queue with its spool and retired folders, and the one earlier versions shared."""
    for folder in wine_temp().glob("VarnholtSync*"):
        shutil.rmtree(folder, ignore_errors=True)


# ---------------------------------------------------------------- ini files

def read_ini(path):
    """Sections and keys of an ini file as the profile functions wrote it ({} when missing)."""
    path = Path(path)
    if not path.exists():
        return {}
    data = path.read_bytes()
    if data.startswith(b"\xff\xfe"):
        text = data[2:].decode("utf-16-le")
    elif data.startswith(b"\xef\xbb\xbf"):
        text = data[3:].decode("utf-8")
    else:
        text = data.decode(ANSI)
    sections, current = {}, None
    for raw in text.splitlines():
        line = raw.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif current is not None and "=" in line:
            key, value = line.split("=", 1)
            current[key.strip()] = value.strip()
    return sections


def write_ini(path, sections):
    """A fresh ini file, and with it no bookkeeping beside it: the plug-in's whole stored state
    is what `sections` say (earlier versions kept the bookkeeping in the ini itself)."""
    for stale in Path(path).parent.glob("brenvik-*.state*"):
        stale.unlink()
    lines = []
    for name, keys in sections.items():
        lines.append("[%s]" % name)
        lines += ["%s=%s" % (k, v) for k, v in keys.items()]
        lines.append("")
    Path(path).write_bytes("\r\n".join(lines).encode(ANSI))


def day_count(when=None):
    """A local date as the day count of the ini file (days since 30 December 1899)."""
    when = when or datetime.date.today()
    return (when - datetime.date(1899, 12, 30)).days


# The lifetime the service gives a token, in seconds.
TOKEN_LIFETIME_S = 31535999


def signed_in(token, user_id, **keys):
    """A user's ini section as a finished sign-in leaves it: the token scrambled, the user id,
    today's date and the token's lifetime; `keys` adds or replaces keys."""
    section = {"ATokenNew": scramble(token), "UserID": str(user_id), "LDateF": str(day_count()),
               "TokenExpire": str(TOKEN_LIFETIME_S)}
    section.update(keys)
    return section


def import_settings(mode=None, max_files=50):
    """The ini's [Settings] for an import: the download limit and, when given, a forced mode."""
    settings = {"MaxFiles": str(max_files)}
    if mode:
        settings["ImportMode"] = mode
    return settings


def stored_token(ini, user):
    """The token a run left for `user` in the ini file, read by the plug-in's own rule with the
    Windows user's key (token-open.exe): (source, token), source one of "none", "sealed",
    "scrambled", "unreadable"."""
    ensure_wine()
    out = wine([str(BUILD / "token-open.exe"), to_win(ini), user], check=True).stdout
    source, _, token = out.decode("utf-8").rstrip("\r\n").partition(" ")
    return source, token


# ---------------------------------------------------------------- token scrambling

def _next_key(key, c):
    return ((key + c) * 25730 + 79681) & 0xFFFF


def cipher_encrypt(data, key=SCRAMBLE_KEY):
    out = bytearray()
    for p in data:
        c = p ^ (key >> 8)
        out.append(c)
        key = _next_key(key, c)
    return bytes(out)


def cipher_decrypt(data, key=SCRAMBLE_KEY):
    out = bytearray()
    for c in data:
        out.append(c ^ (key >> 8))
        key = _next_key(key, c)
    return bytes(out)


def encode_6bit(data):
    out = []
    for i in range(0, len(data), 3):
        group = data[i:i + 3]
        v = int.from_bytes(group.ljust(3, b"\0"), "little")
        out += [SIX_BIT[(v >> shift) & 63] for shift in (0, 6, 12, 18)][:len(group) + 1]
    return "".join(out)


def decode_6bit(text):
    out = bytearray()
    for i in range(0, len(text), 4):
        group = text[i:i + 4]
        v = 0
        for n, ch in enumerate(group):
            v |= (SIX_BIT.index(ch) if ch in SIX_BIT else 0) << (6 * n)
        out += v.to_bytes(3, "little")[:max(len(group) - 1, 0)]
    return bytes(out)


def scramble(token):
    return encode_6bit(cipher_encrypt(token.encode(ANSI)))


def unscramble(stored):
    return cipher_decrypt(decode_6bit(stored)).decode(ANSI)


# ---------------------------------------------------------------- transcript

def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"\\": "\\", "r": "\r", "n": "\n", "t": "\t"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


class Transcript:
    """The lines of one plugin-host run as (kind, text) pairs, texts unescaped; `times` holds
    when each line arrived (time.monotonic()), when the runner recorded it."""

    def __init__(self, lines, returncode, times=None):
        self.raw = list(lines)
        self.returncode = returncode
        self.times = list(times or [])
        self.lines = []
        for line in self.raw:
            kind, sep, text = line.partition(": ")
            if not sep:
                kind, text = line.rstrip(":"), ""
            self.lines.append((kind, unescape(text)))

    def values(self, kind):
        return [text for k, text in self.lines if k == kind]

    def first(self, kind, default=None):
        found = self.values(kind)
        return found[0] if found else default

    def arrived(self, kind):
        """When the first line of this kind arrived (time.monotonic()), None without one."""
        for (k, _), at in zip(self.lines, self.times):
            if k == kind:
                return at
        return None

    def result(self):
        value = self.first("result")
        return int(value) if value is not None else None

    def msgboxes(self):
        """(title, text) of every message box, in order."""
        return [tuple(v.split(" | ", 1)) if " | " in v else (v, "") for v in self.values("msgbox")]

    def zip_entries(self):
        entries = {}
        for v in self.values("zip"):
            if v in ("none", "invalid", "empty"):
                continue
            name, _, size = v.rpartition(" ")
            entries[name] = int(size)
        return entries

    def __str__(self):
        return "\n".join(self.raw)


# ---------------------------------------------------------------- running the host

def run_host(args, exe=None, timeout=120, on_ready=None, env=None):
    """Runs plugin-host with `args` and returns its Transcript. `on_ready(transcript_so_far)`
    is called when the host writes its "ready" line (see --ready-when)."""
    if "--key" in [str(a) for a in args]:
        _need_display_alone("presses keys into the focused window")
    ensure_wine()
    exe = Path(exe or HOST_EXE)
    proc = subprocess.Popen(["wine", str(exe)] + [str(a) for a in args], env=wine_env(env),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=str(exe.parent))
    lines, times = [], []
    killer = threading.Timer(timeout, proc.kill)
    killer.start()
    try:
        for raw in proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            lines.append(line)
            times.append(time.monotonic())
            if on_ready and line.startswith("ready:"):
                on_ready(Transcript(lines, None, times))
        proc.wait()
    finally:
        killer.cancel()
        proc.stdout.close()
    return Transcript(lines, proc.returncode, times)


# plugin-host cancels a run after this long; the process itself is killed later still.
HOST_TIMEOUT_S = 45


def import_args(ini, user, target, host_version=750, lang=None, mode=None, clicks=(), extra=(),
                host_timeout=HOST_TIMEOUT_S):
    args = ["import", "--ini", to_win(ini), "--user", user, "--host-version", host_version,
            "--target", to_win(target), "--timeout", host_timeout]
    if lang is not None:
        args += ["--lang", lang]
    if mode is not None:
        args += ["--mode", mode]
    for button, when in clicks:
        args += ["--click", button, "--when", when]
    return args + list(extra)


_version_hosts = {}


def host_for_version(version):
    """A copy of plugin-host and the DLL under a program name of its own, for which Wine reports
    `version` (vista, win7, win10, winxp, win98, ...)."""
    ensure_wine()
    if version not in _version_hosts:
        folder = Path(tempfile.mkdtemp(prefix="brenvik-host-"))
        atexit.register(shutil.rmtree, folder, True)
        exe = folder / ("plugin-host-%s.exe" % version)
        shutil.copy2(HOST_EXE, exe)
        shutil.copy2(PLUGIN_DLL, folder / "brenvik.dll")
        reg_add(r"HKCU\Software\Wine\AppDefaults\%s" % exe.name, "Version", version)
        _version_hosts[version] = exe
    return _version_hosts[version]


def alone_on_display(case):
    """Marks a test case that needs the display to itself: it takes screenshots of the whole
    screen, or presses keys into the focused window (a window of a test beside it would take the
    focus). scripts/test runs these cases one at a time, with nothing beside them, and the other
    cases of the module beside other tests (case_runner.py --part)."""
    case.alone_on_display = True
    return case


def _need_display_alone(what):
    # case_runner.py sets this while it runs the cases that share the display with other tests.
    if os.environ.get("BRENVIK_DISPLAY_SHARED") == "1":
        raise AssertionError("a case that %s must be marked @harness.alone_on_display: other "
                             "tests' windows share this display" % what)


def screenshot(name):
    """The whole display as ARTIFACTS/name.png (composed window by window, as shown)."""
    _need_display_alone("takes screenshots of the whole screen")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    path = ARTIFACTS / (name + ".png")
    subprocess.run(["import", "-display", _state["display"], "-window", "root", str(path)],
                   check=True, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def pixel(path, x, y):
    """The (red, green, blue) of one pixel of an image."""
    out = subprocess.run(["convert", str(path), "-format", "%%[fx:int(255*p{%d,%d}.r)],%%[fx:int(255*p{%d,%d}.g)],"
                          "%%[fx:int(255*p{%d,%d}.b)]" % (x, y, x, y, x, y), "info:"],
                         stdout=subprocess.PIPE, check=True, timeout=60).stdout
    return tuple(int(v) for v in out.decode().strip().split(","))


def image_colours(path):
    out = subprocess.run(["identify", "-format", "%k", str(path)], stdout=subprocess.PIPE,
                         check=True, timeout=60).stdout
    return int(out.decode().strip())


class WineTestCase(unittest.TestCase):
    """A fresh folder per test (ini file, target folder) and a clean sync folder."""

    def setUp(self):
        ensure_wine()
        self.dir = Path(tempfile.mkdtemp(prefix="brenvik-test-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.ini = self.dir / "plugin.ini"
        self.target = self.dir / "target"
        self.target.mkdir()
        clear_sync_dir()
        self.addCleanup(clear_sync_dir)

    def take_package(self):
        """The package a run left in the target folder as {name: size} ({} when none), checked
        as a whole archive and removed, so that the next run's package is its own."""
        entries = {}
        package = self.target / "Connect.zip"
        if package.exists():
            with zipfile.ZipFile(package) as z:
                self.assertIsNone(z.testzip())
                entries = {i.filename: i.file_size for i in z.infolist()}
            package.unlink()
        return entries

    def run_import(self, user="Tester", clicks=(), exe=None, timeout=120, on_ready=None, **kw):
        args = import_args(self.ini, user, self.target, clicks=clicks, **kw)
        return run_host(args, exe=exe, timeout=timeout, on_ready=on_ready)


def bookkeeping_path(ini_path, user):
    """The bookkeeping file of a user beside the ini (as the plug-in names it)."""
    return Path(ini_path).parent / ("brenvik-%s.state" % user_key(user))


def read_bookkeeping(ini_path, user):
    """A user's bookkeeping file as {"handed_over": [ids], "seen": {id: (upload, fate)},
    "fit_keys": {key: recorded}, "doubts": {id: fields}}; the previous copy when the current
    file is missing or damaged; all empty when neither is readable."""
    import urllib.parse
    import zlib

    state = {"handed_over": [], "seen": {}, "fit_keys": {}, "doubts": {}}
    path = bookkeeping_path(ini_path, user)
    for candidate in (path, Path(str(path) + ".prev")):
        if not candidate.exists():
            continue
        data = candidate.read_bytes()
        magic, _, rest = data.partition(b"\n")
        head, _, body = rest.partition(b"\n")
        if magic != b"brenvik-bookkeeping 1" or not head.startswith(b"crc32="):
            continue
        crc, length = head[6:14].decode(), int(head.split(b"bytes=")[1])
        if length != len(body) or int(crc, 16) != zlib.crc32(body):
            continue
        for line in body.decode("ascii").splitlines():
            kind, *fields = line.split(" ")
            ident = urllib.parse.unquote_to_bytes(fields[0]).decode(ANSI)
            if kind == "H":
                state["handed_over"].append(ident)
            elif kind == "S":
                state["seen"][ident] = (int(fields[1]), fields[2])
            elif kind == "K":
                state["fit_keys"][ident] = int(fields[1])
            elif kind == "D":
                state["doubts"][ident] = fields[1:]
        return state
    return state


def whole_fit(records):
    """A FIT file around `records` that passes the plug-in's FIT check (its length and CRC
    agree): only such files are handed over."""
    data = bytes([12, 0x10, 0x14, 0x08]) + len(records).to_bytes(4, "little") + b".FIT" + records
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return data + crc.to_bytes(2, "little")


def age_doubts(ini_path, user, seconds):
    """Moves the verdicts the bookkeeping holds in doubt `seconds` into the past, as if the run
    that gave them had been that long ago (the file stays whole: its CRC and length follow)."""
    import zlib

    path = bookkeeping_path(ini_path, user)
    magic, _, rest = path.read_bytes().partition(b"\n")
    _, _, body = rest.partition(b"\n")
    lines = []
    for line in body.decode("ascii").splitlines():
        fields = line.split(" ")
        if fields[0] == "D":
            fields[3] = str(int(fields[3]) - seconds)
        lines.append(" ".join(fields) + "\n")
    body = "".join(lines).encode("ascii")
    path.write_bytes(magic + b"\n" + b"crc32=%08x bytes=%d\n" % (zlib.crc32(body), len(body)) + body)


def fit_sessions(path):
    """The session messages of a FIT file as the official FIT SDK reads them (tools/fit-reader,
    installed with `npm ci` when missing): one line each, "sport=... start=... elapsed=...". """
    reader = ROOT / "tools" / "fit-reader"
    # scripts/setup installs it; a test that finds it missing installs it under a lock, since
    # `npm ci` empties the folder first and a test beside it would read it half made.
    with open(ROOT / "build" / "fit-reader.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (reader / "node_modules" / "@garmin" / "fitsdk" / "package.json").is_file():
            subprocess.run(["npm", "ci", "--prefix", str(reader), "--prefer-offline", "--no-audit", "--no-fund"],
                           check=True, stdout=subprocess.DEVNULL, timeout=300)
    out = subprocess.run(["node", str(reader / "check.mjs"), "--sessions", str(path)], capture_output=True,
                         text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError("FIT SDK: " + out.stdout + out.stderr)
    prefix = "session %s " % path
    return [line[len(prefix):] for line in out.stdout.splitlines() if line.startswith(prefix)]
