#!/usr/bin/env python3
"""A browser for the sign-in tests, started by Wine's shell "open" with the authorization address.
It plays the user: loads the page, approves or denies on its form (or follows the service's
immediate answer), follows the redirect through the plug-in's listener to the confirmation page,
and writes every step as a JSON line to the plan's log.

    scripted_browser.py PLAN.json URL

PLAN: {"log": path, "ca": path of the stand-in's CA (PEM), "decision": "approve" | "deny" | null
(null: take the service's answer as it comes), "forge_first": bool (first send the listener a
redirect with a code and a wrong state), "replay": bool (send the listener's redirect twice),
"idle": bool (log the address and do nothing else)}. The listener's step logs its answer whole:
status, Location, Content-Type and body."""

import html.parser
import json
import ssl
import sys
import urllib.error
import urllib.parse
import urllib.request


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class FormReader(html.parser.HTMLParser):
    """The first form of a page: its action and hidden fields."""

    def __init__(self):
        super().__init__()
        self.action, self.fields = None, {}

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form" and self.action is None:
            self.action = a.get("action", "")
        elif tag == "input" and a.get("type") == "hidden":
            self.fields[a.get("name")] = a.get("value", "")


def main():
    plan = json.load(open(sys.argv[1]))
    url = sys.argv[2]
    log = open(plan["log"], "a")

    def note(step, **data):
        data["step"] = step
        log.write(json.dumps(data) + "\n")
        log.flush()

    ctx = ssl.create_default_context(cafile=plan["ca"])
    opener = urllib.request.build_opener(NoRedirect, urllib.request.HTTPSHandler(context=ctx))

    received = {}

    def fetch(address, data=None):
        try:
            with opener.open(urllib.request.Request(address, data=data), timeout=30) as r:
                received["type"] = r.headers.get("Content-Type")
                return r.status, r.headers.get("Location"), r.read().decode("utf-8", "replace")
        except urllib.error.HTTPError as e:
            received["type"] = e.headers.get("Content-Type")
            return e.code, e.headers.get("Location"), e.read().decode("utf-8", "replace")

    note("open", url=url)
    if plan.get("idle"):
        return
    status, location, body = fetch(url)
    note("authorize", status=status, location=location)
    if status == 200 and plan.get("decision"):
        form = FormReader()
        form.feed(body)
        fields = dict(form.fields, decision=plan["decision"])
        action = urllib.parse.urljoin(url, form.action)
        status, location, body = fetch(action, urllib.parse.urlencode(fields).encode())
        note("decide", decision=plan["decision"], status=status, location=location)
    if status != 302 or not location:
        note("stuck", status=status)
        return
    listener = location
    if plan.get("forge_first"):
        parts = urllib.parse.urlsplit(listener)
        forged = urllib.parse.urlunsplit(parts._replace(query="code=forged-code&state=not-the-state"))
        f_status, f_location, _ = fetch(forged)
        note("forged", url=forged, status=f_status, location=f_location)
    status, location, body = fetch(listener)
    note("listener", url=listener, status=status, location=location, content_type=received["type"], body=body)
    if plan.get("replay"):
        r_status, r_location, _ = fetch(listener)
        note("replay", status=r_status, location=r_location)
    if status == 302 and location:
        c_status, _, _ = fetch(location)
        note("confirm", url=location, status=c_status)


if __name__ == "__main__":
    main()
