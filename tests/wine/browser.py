"""The browser that Wine's shell "open" starts for an https address: the registry value
HKCU\\Software\\Wine\\WineBrowser Browsers, pointed at a Unix program for the time of a test."""

import contextlib
import json
import os
import tempfile
from pathlib import Path

import harness

SCRIPTED = Path(__file__).resolve().parent / "scripted_browser.py"


@contextlib.contextmanager
def registered(command_lines, folder):
    """Registers a shell script running `command_lines` ("$1" is the address) as the browser."""
    script = Path(folder) / "browser.sh"
    script.write_text("#!/bin/sh\n" + "\n".join(command_lines) + "\n")
    os.chmod(script, 0o755)
    harness.reg_add(harness.BROWSER_KEY, "Browsers", str(script))
    try:
        yield script
    finally:
        harness.reg_add(harness.BROWSER_KEY, "Browsers", "/bin/true")


@contextlib.contextmanager
def scripted(folder, sim, **plan):
    """The scripted browser with `plan` (see scripted_browser.py); yields a function that
    returns the steps it logged so far."""
    folder = Path(tempfile.mkdtemp(prefix="browser-", dir=str(folder)))
    log = folder / "browser.jsonl"
    plan = dict(plan, log=str(log), ca=sim.ready["ca_pem"])
    plan_file = Path(folder) / "browser-plan.json"
    plan_file.write_text(json.dumps(plan))
    with registered(['exec python3 "%s" "%s" "$1" >>"%s.out" 2>&1' % (SCRIPTED, plan_file, log)], folder):
        yield lambda: [json.loads(l) for l in log.read_text().splitlines()] if log.exists() else []
