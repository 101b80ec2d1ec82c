"""Check the built documentation site as a reader meets it, in a real browser.

In:  the built HTML (``--site``, default build-docs/html), the module it
     documents (imported), and Chromium (``--chromium``, default ``chromium``).
Out: exit status 0 when every check passes, 1 otherwise, with each failure
     printed; a screenshot of each page opened, under ``--shots``.

The checks:
  * links: every local ``href`` and ``src`` of every page names a file of the
    site, and every ``#fragment`` an id or name on the page it points to;
  * the reference: every public function, method and property of the module,
    of varneltime.columns and of the accessors has its entry (an element
    whose id is its dotted name) in the pages under reference/;
  * the browser: the index, a guide and an API page, served over HTTP on the
    loopback interface and opened in headless Chromium, load with no console
    error, no uncaught exception and no failed request (DevTools protocol).

Usage: python tools/check_site.py [--site build-docs/html] [--shots build-docs/screenshots]
"""

import argparse
import functools
import html.parser
import http.server
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

PAGES = {"index": "index.html", "guide": "guides/zones.html", "api": "reference/varneltime.html"}


class Links(html.parser.HTMLParser):
    """The ids and names a page defines and the local links it holds."""

    def __init__(self):
        super().__init__()
        self.anchors, self.links = set(), []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for key in ("id", "name"):
            if attrs.get(key):
                self.anchors.add(attrs[key])
        for key in ("href", "src"):
            value = attrs.get(key)
            if value and not re.match(r"^[a-z][a-z0-9+.-]*:|^//", value, re.I):
                self.links.append(value)


@functools.cache
def parse(path):
    page = Links()
    page.feed(path.read_text(encoding="utf-8"))
    return page


def broken_links(site):
    broken = []
    for path in sorted(site.rglob("*.html")):
        for link in parse(path).links:
            target, _, fragment = urllib.parse.unquote(link).partition("#")
            target = target.partition("?")[0]
            file = (path.parent / target).resolve() if target else path
            if file.is_dir():
                file = file / "index.html"
            if not file.is_file():
                broken.append(f"{path.relative_to(site)}: {link} (no such file)")
            elif fragment and file.suffix == ".html" and fragment not in parse(file).anchors:
                broken.append(f"{path.relative_to(site)}: {link} (no such anchor)")
    return broken


def public_names():
    import varneltime
    from varneltime import columns

    names = [f"varneltime.{n}" for n in varneltime.__all__ if n != "columns"]
    for cls in (varneltime.varnel_time, varneltime.varnel_duration):
        public = [n for n in vars(cls) if not n.startswith("_")]
        names += [f"varneltime.{'varnel_time' if cls is varneltime.varnel_time else 'varnel_duration'}.{n}"
                  for n in public]
    names += [f"varneltime.columns.{n}" for n in columns.__all__]  # available_threads too
    names += [f"varneltime.columns.Column.{n}" for n in vars(columns.Column) if not n.startswith("_")]
    try:
        import varneltime.pandas
        import varneltime.polars
        from varneltime._accessor import ColumnMethods
    except ImportError:
        return names
    methods = [n for n in vars(ColumnMethods) if not n.startswith("_")]
    for cls in ("pandas.VarnelSeries", "polars.VarnelExpr", "polars.VarnelSeries"):
        names += [f"varneltime.{cls}.{n}" for n in methods]
    names += ["varneltime.pandas.register", "varneltime.polars.register"]
    return names


def missing_from_reference(site):
    ids = set()
    for path in (site / "reference").rglob("*.html"):
        ids |= parse(path).anchors
    return [name for name in public_names() if name not in ids]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(site):
    handler = functools.partial(Quiet, directory=str(site))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class DevTools:
    """One page of a headless Chromium, driven over the DevTools protocol."""

    def __init__(self, chromium, profile):
        import websocket  # websocket-client, from the docs extra

        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0", f"--user-data-dir={profile}",
             "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        port = None
        deadline = time.monotonic() + 30
        while port is None and time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line and self.process.poll() is not None:
                raise RuntimeError(f"{chromium} exited with status {self.process.returncode}")
            if m := re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line):
                port = int(m[1])
        if port is None:
            raise RuntimeError(f"{chromium} did not open its DevTools port within 30 s")
        threading.Thread(target=self.process.stderr.read, daemon=True).start()  # keep the pipe drained
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10) as r:
            page = next(t for t in json.load(r) if t["type"] == "page")
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(f"{domain}.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=1280, height=900, deviceScaleFactor=1, mobile=False)

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]
            self.events.append(message)

    def wait_for(self, event, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if any(e.get("method") == event for e in self.events):
                return True
            self.ws.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                self.events.append(json.loads(self.ws.recv()))
            except Exception:  # the socket's time-out: nothing more came
                break
        return any(e.get("method") == event for e in self.events)

    def open(self, url):
        """Loads url; the problems the page reported while loading it and half a second after."""
        self.events = []
        self.call("Page.navigate", url=url)
        if not self.wait_for("Page.loadEventFired", 30):
            return [f"{url}: did not finish loading within 30 s"]
        self.wait_for("never", 0.5)  # late errors of scripts that run after the load
        problems = []
        for e in self.events:
            method, params = e.get("method"), e.get("params", {})
            if method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
                problems.append("console error: " + " ".join(str(a.get("value", a.get("description")))
                                                             for a in params["args"]))
            elif method == "Runtime.exceptionThrown":
                problems.append("uncaught exception: " + params["exceptionDetails"].get("text", ""))
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                problems.append(f"log error: {params['entry']['text']} ({params['entry'].get('url', '')})")
            elif method == "Network.loadingFailed" and not params.get("canceled"):
                problems.append(f"request failed: {params.get('errorText')}")
            elif method == "Network.responseReceived" and params["response"]["status"] >= 400:
                problems.append(f"HTTP {params['response']['status']}: {params['response']['url']}")
        return problems

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        import base64

        path.write_bytes(base64.b64decode(data))

    def close(self):
        try:
            self.ws.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--site", default="build-docs/html", type=pathlib.Path)
    parser.add_argument("--shots", default="build-docs/screenshots", type=pathlib.Path)
    parser.add_argument("--chromium", default="chromium")
    args = parser.parse_args(argv)
    site = args.site.resolve()
    if not (site / "index.html").is_file():
        print(f"check_site: no built site at {site}", file=sys.stderr)
        return 1
    failures = []

    broken = broken_links(site)
    pages = len(list(site.rglob("*.html")))
    print(f"links: {pages} pages, {len(broken)} broken local links")
    failures += broken

    missing = missing_from_reference(site)
    print(f"reference: {len(public_names()) - len(missing)} of {len(public_names())} public names documented")
    failures += [f"not in the reference: {name}" for name in missing]

    chromium = shutil.which(args.chromium)
    if chromium is None:
        failures.append(f"no browser: {args.chromium} is not on PATH")
    else:
        args.shots.mkdir(parents=True, exist_ok=True)
        server = serve(site)
        profile = tempfile.mkdtemp(prefix="check-site-")
        browser = None
        try:
            browser = DevTools(chromium, profile)
            for name, page in PAGES.items():
                url = f"http://127.0.0.1:{server.server_address[1]}/{page}"
                problems = browser.open(url)
                shot = args.shots.resolve() / f"{name}.png"
                browser.screenshot(shot)
                print(f"browser: {page}: {len(problems)} problems; screenshot {shot}")
                failures += [f"{page}: {p}" for p in problems]
        finally:
            if browser is not None:
                browser.close()
            server.shutdown()
            shutil.rmtree(profile, ignore_errors=True)

    for failure in failures:
        print(f"FAILED {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
