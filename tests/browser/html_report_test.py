"""The HTML report in a real headless Chromium, driven over WebDriver.

Two reports are made with the real kavelo: one of a small tree against a loopback
service that answers with hostile texts, a failure and 100,000 findings, and one of the
sample project against the real kavelo-service (the demo's report, kept as a screenshot).
Each page is opened from file:// and checked: no request but the page itself, no console
message, no script of the data's run, the figures on the page equal those of the JSON
results document, and the filters, the table and the zoom work.

Usage: html_report_test.py KAVELO KAVELO_SERVICE SOURCE_DIR ARTIFACT_DIR
Exits 77 (skipped) when chromium or chromedriver is not installed.
"""

import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Browser  # noqa: E402

KAVELO, SERVICE, SOURCE_DIR, ARTIFACTS = sys.argv[1:5] if len(sys.argv) >= 5 else [None] * 4
CHROMEDRIVER = shutil.which("chromedriver")
CHROMIUM = shutil.which("chromium")
TOKEN = "kavelo_browser1_test"

HOSTILE_FILE = "<img src=x onerror=alert(1)>.py"
HOSTILE_MESSAGE = "</script><script>alert(2)</script> in <b>bold</b>"
HOSTILE_RULE = "<svg onload=alert(3)>"
FAILING_FILE = "<iframe src=x>fails.py"
BIDI_FILE = "abc\u202egnp.py"  # drawn as it stands, it reads "abcyp.png"
BIDI_CONTROLS = "[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]"
MANY_FILES = 20
MANY_EACH = 5000  # 100,000 findings in all


def answer_for(name):
    """What the loopback service says about a file, by its name."""
    if name == HOSTILE_FILE:
        return 71, [{"finding_type": HOSTILE_RULE, "severity": "high", "message": HOSTILE_MESSAGE,
                     "start_line": 1, "start_column": 1, "end_line": 1}]
    if name.startswith("many"):
        return 40, [{"finding_type": ("long_line", "magic_number")[i % 2],
                     "severity": ("low", "medium", "high")[i % 3],
                     "message": "finding %d of %s" % (i, name),
                     "start_line": i + 1, "start_column": 1, "end_line": i + 1} for i in range(MANY_EACH)]
    score = 50 + sum(map(ord, name)) % 50
    return score, [{"finding_type": "unclear_name", "severity": "low", "message": "name of " + name,
                    "start_line": 2, "start_column": 5, "end_line": 2}]


class HostileService(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        name = os.path.basename(body["files"][0]["path"])
        if name == FAILING_FILE:
            self.send_response(400)
            self.end_headers()
            return
        score, findings = answer_for(name)
        answer = json.dumps({"scan_id": "s-" + name, "ai_readiness_score": score,
                             "findings": findings}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def line_count(path):
    with open(path, "rb") as f:
        return f.read().count(b"\n") + 1


def expected_figures(document):
    """The page's figures, worked out from the JSON results document and the files."""
    scores = [r["ai_readiness_score"] for r in document]
    lines = [max(1, line_count(r["file_path"])) for r in document]
    findings = [f for r in document for f in (r["findings"] or [])]
    by_severity = {}
    by_rule = {}
    for f in findings:
        by_severity[f["severity"]] = by_severity.get(f["severity"], 0) + 1
        by_rule[f["finding_type"]] = by_rule.get(f["finding_type"], 0) + 1
    return {
        "mean": sum(scores) // len(scores),
        "weighted": sum(s * n for s, n in zip(scores, lines)) // sum(lines),
        "total": len(findings),
        "files": len(document),
        "lines": sum(lines),
        "by_severity": by_severity,
        "by_rule": by_rule,
    }


def number(text):
    return int(text.replace(",", ""))


PAGE_FIGURES = """
const t = id => document.getElementById(id).textContent;
const severities = {};
document.querySelectorAll('#severity-counts li').forEach(li => {
  severities[li.dataset.severity] = li.querySelector('.count').textContent;
});
return {mean: t('score-mean'), weighted: t('score-lines'), total: t('finding-total'),
        files: t('total-files'), lines: t('total-lines'), shown: t('findings-shown'),
        severities: severities};
"""


class ReportPage:
    """A report open in the browser, with the checks every report must pass."""

    def __init__(self, test, browser, path):
        self.test = test
        self.b = browser
        self.url = "file://" + path
        # Whatever the browser did before (its own start page) is not the report's doing.
        self.b.open("about:blank")
        self.b.log("performance")
        self.b.log("browser")
        self.b.open(self.url)
        self.b.wait_for("return document.getElementById('treemap').dataset.drawn", "the treemap")

    def requests(self):
        urls = []
        for entry in self.b.log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    def check_self_contained(self):
        self.test.assertEqual([u for u in self.requests() if u != self.url], [])
        self.test.assertEqual(self.b.run("return performance.getEntriesByType('resource').length"), 0)

    def check_quiet(self):
        self.test.assertEqual(self.b.log("browser"), [])
        self.test.assertIsNone(self.b.alert_text())

    def figures(self):
        return self.b.run(PAGE_FIGURES)

    def check_figures(self, want):
        got = self.figures()
        self.test.assertEqual(number(got["mean"]), want["mean"])
        self.test.assertEqual(number(got["weighted"]), want["weighted"])
        self.test.assertEqual(number(got["total"]), want["total"])
        self.test.assertEqual(number(got["files"]), want["files"])
        self.test.assertEqual(number(got["lines"]), want["lines"])
        self.test.assertEqual(number(got["shown"]), want["total"])
        shown = {s: number(n) for s, n in got["severities"].items() if number(n) or s in want["by_severity"]}
        self.test.assertEqual(shown, want["by_severity"])

    def click_map(self, path):
        """Clicks the treemap a few pixels inside the top left corner of `path`'s
        rectangle, where a folder shows its name rather than its contents."""
        point = self.b.run("""
            const map = document.getElementById('treemap');
            map.scrollIntoView();
            const r = map.rectOf(arguments[0]);
            if (!r) return null;
            const box = map.querySelector('canvas').getBoundingClientRect();
            return [box.left + r.x + 6, box.top + r.y + 6];""", path)
        self.test.assertIsNotNone(point, path + " is not drawn")
        self.b.click_at(*point)

    def drawn(self, path):
        return self.b.run("return document.getElementById('treemap').rectOf(arguments[0]) !== null", path)

    def shown(self):
        # The filters wait a moment for typing to pause.
        time.sleep(0.3)
        return number(self.b.run("return document.getElementById('findings-shown').textContent"))


class Fixture:
    """A temporary HOME with the token stored, and a place for files."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kavelo-report-")
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        subprocess.run([KAVELO, "init"], input=TOKEN + "\n", text=True, check=True,
                       env=self.env(), stdout=subprocess.DEVNULL)

    def env(self, url=None):
        env = {"HOME": self.home, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        if url:
            env["KAVELO_API_URL"] = url
        return env

    def scan(self, url, target, name):
        html = os.path.join(self.dir, name + ".html")
        out = os.path.join(self.dir, name + ".json")
        done = subprocess.run([KAVELO, "scan", "--html", html, "--output", out, target],
                              env=self.env(url), capture_output=True, text=True, timeout=600)
        if done.returncode != 0:
            raise AssertionError("kavelo scan failed: " + done.stdout + done.stderr)
        with open(out) as f:
            return html, json.load(f)

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class HostileTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixture = Fixture()
        tree = os.path.join(cls.fixture.dir, "tree")
        write(os.path.join(tree, "pkg", "core", "engine.py"), "def run():\n    return 1\n" * 40)
        write(os.path.join(tree, "pkg", "core", "state.py"), "x = 1\n" * 15)
        write(os.path.join(tree, "pkg", "util", "text.py"), "y = 2\n" * 9)
        write(os.path.join(tree, "web", "app.js"), "let a = 1;\n" * 25)
        write(os.path.join(tree, "web", HOSTILE_FILE), "z = 3\n")
        write(os.path.join(tree, "web", FAILING_FILE), "w = 4\n")
        write(os.path.join(tree, "web", BIDI_FILE), "q = 5\n")
        for i in range(MANY_FILES):
            write(os.path.join(tree, "many", "many%02d.py" % i), "v = %d\n" % i)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HostileService)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            cls.html, cls.document = cls.fixture.scan("http://127.0.0.1:%d" % server.server_port, tree, "hostile")
        finally:
            server.shutdown()
            server.server_close()
        cls.browser = Browser(CHROMEDRIVER, CHROMIUM)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.fixture.close()

    def setUp(self):
        self.page = ReportPage(self, self.browser, self.html)

    def test_loads_alone_and_runs_nothing_from_the_data(self):
        self.page.check_self_contained()
        self.page.check_quiet()
        b = self.browser
        self.assertEqual(b.run("return document.querySelectorAll('img, svg, iframe, b').length"), 0)
        self.assertEqual(b.run("return document.scripts.length"), 2)
        # The hostile texts are on the page, as text.
        self.page.click_map("web")
        self.assertTrue(self.page.drawn("web/" + HOSTILE_FILE))
        table = b.run("return document.getElementById('tree-table').textContent")
        self.assertIn("web/" + HOSTILE_FILE, table)
        b.type_text("#filter-path", "onerror")
        self.assertEqual(self.page.shown(), 1)
        row = b.run("return [...document.querySelectorAll('#finding-list .vrow')]"
                    ".filter(r => r.style.display !== 'none').map(r => r.textContent)")
        self.assertEqual(row, ["web/" + HOSTILE_FILE + ":1:1" + "high" + HOSTILE_RULE + HOSTILE_MESSAGE])
        unscanned = b.run("return document.getElementById('unscanned').textContent")
        self.assertIn("web/" + FAILING_FILE, unscanned)
        self.assertIn("invalid request", unscanned)
        self.page.check_quiet()

    def test_bidirectional_controls_are_shown_not_obeyed(self):
        b = self.browser
        escaped = "abc\\u202Egnp.py"
        b.type_text("#filter-path", "gnp")
        self.assertEqual(self.page.shown(), 1)
        rows = b.run("return [...document.querySelectorAll('#finding-list .vrow')]"
                     ".filter(r => r.style.display !== 'none')"
                     ".map(r => [...r.children].map(c => [c.textContent, getComputedStyle(c).unicodeBidi,"
                     " c.querySelector('bdi') ? c.querySelector('bdi').textContent : null]))")
        self.assertEqual(rows, [[["web/" + escaped + ":2:5", "isolate", "web/" + escaped],
                                 ["low", "isolate", None], ["unclear_name", "isolate", None],
                                 ["name of " + escaped, "isolate", None]]])
        self.page.click_map("web")
        self.assertIn("web/" + escaped, b.run("return document.getElementById('tree-table').textContent"))
        # No control reaches the text of the page, the tooltips included.
        self.assertNotRegex(b.run("return document.querySelector('main').textContent"), BIDI_CONTROLS)
        titles = b.run("return [...document.querySelectorAll('[title]')].map(e => e.title).join('')")
        self.assertNotRegex(titles, BIDI_CONTROLS)
        self.page.check_quiet()

    def test_figures_equal_the_results_document(self):
        want = expected_figures(self.document)
        self.assertEqual(want["total"], MANY_FILES * MANY_EACH + 6)
        self.page.check_figures(want)
        facts = self.browser.run("const f = {}; document.querySelectorAll('#run-facts dd')"
                                 ".forEach(d => f[d.dataset.fact] = d.textContent); return f;")
        self.assertEqual(number(facts["Files queued"]), want["files"] + 1)
        self.assertEqual(number(facts["Files scanned"]), want["files"])
        self.assertEqual(number(facts["Files that could not be scanned"]), 1)

    def test_filters_count_what_the_document_holds(self):
        b = self.browser
        want = expected_figures(self.document)
        self.assertEqual(self.page.shown(), want["total"])
        # 100,000 findings are listed by the rows in view alone.
        self.assertLess(b.run("return document.querySelectorAll('#finding-list .vrow').length"), 100)
        rule = b.run("return [...document.querySelectorAll('#filter-rule option')]"
                     ".find(o => o.textContent.startsWith('magic_number')).value")
        b.run("const s = document.getElementById('filter-rule'); s.value = arguments[0];"
              "s.dispatchEvent(new Event('change'));", rule)
        self.assertEqual(self.page.shown(), want["by_rule"]["magic_number"])
        b.run("const s = document.getElementById('filter-rule'); s.value = '';"
              "s.dispatchEvent(new Event('change'));")
        high = b.run("return [...document.querySelectorAll('.filter-severity')]"
                     ".findIndex(c => c.parentNode.textContent.trim().startsWith('high'))")
        b.click(".filter-severity[value='%d']" % high)
        self.assertEqual(self.page.shown(), want["total"] - want["by_severity"]["high"])
        b.click(".filter-severity[value='%d']" % high)
        b.type_text("#filter-path", "many07")
        self.assertEqual(self.page.shown(), MANY_EACH)
        # Scrolling to the end shows the last rows, still with few elements.
        b.run("const l = document.querySelector('#finding-list .vbody'); l.scrollTop = l.scrollHeight;"
              "l.dispatchEvent(new Event('scroll'));")
        last = b.run("return [...document.querySelectorAll('#finding-list .vrow')]"
                     ".filter(r => r.style.display !== 'none').map(r => r.children[3].textContent).pop()")
        self.assertEqual(last, "finding %d of many07.py" % (MANY_EACH - 1))
        self.page.check_quiet()

    def test_zoom_and_breadcrumb(self):
        b = self.browser
        crumbs = "return [...document.querySelectorAll('#breadcrumb button')].map(e => e.textContent)"
        drawn = "return Number(document.getElementById('treemap').dataset.drawn)"
        rows = "return document.querySelector('#tree-table .vspace').style.height"
        self.assertEqual(b.run(crumbs), ["tree"])
        self.assertTrue(self.page.drawn("web/app.js"))
        whole_table = b.run(rows)
        self.page.click_map("pkg")
        self.assertEqual(b.run(crumbs), ["tree", "pkg"])
        self.assertEqual(b.run(drawn), 5)
        for path in ["pkg/core", "pkg/core/engine.py", "pkg/core/state.py", "pkg/util", "pkg/util/text.py"]:
            self.assertTrue(self.page.drawn(path), path)
        self.assertFalse(self.page.drawn("web/app.js"))
        # The table lists the folder's contents: five rows of 24 pixels.
        self.assertEqual(b.run(rows), "120px")
        self.page.click_map("pkg/util/text.py")  # lies in pkg/util: zooms there
        self.assertEqual(b.run(crumbs), ["tree", "pkg", "util"])
        self.page.click_map("pkg/util/text.py")  # a file in view: its findings are listed
        self.assertEqual(b.run("return document.getElementById('filter-path').value"), "pkg/util/text.py")
        self.assertEqual(self.page.shown(), 1)
        b.click("#breadcrumb button")
        self.assertEqual(b.run(crumbs), ["tree"])
        self.assertEqual(b.run(rows), whole_table)
        self.page.check_quiet()

    def test_table_sorts(self):
        b = self.browser
        top = ("return [...document.querySelectorAll('#tree-table .vrow')]"
               ".filter(r => r.style.display !== 'none').sort((a, b) => parseInt(a.style.top) - parseInt(b.style.top))"
               ".slice(0, 3).map(r => [...r.children].map(c => c.textContent))")
        # By lines, largest first: the pkg folder holds most of them.
        self.assertEqual([r[0] for r in b.run(top)], ["pkg/", "pkg/core/", "pkg/core/engine.py"])
        b.click('#tree-table .vhead button[data-column="3"]')  # score, highest first
        scores = [number(r[3]) for r in b.run(top)]
        self.assertEqual(scores[0], max(r["ai_readiness_score"] for r in self.document))
        self.assertEqual(scores, sorted(scores, reverse=True))
        b.click('#tree-table .vhead button[data-column="3"]')  # again: lowest first
        self.assertEqual(number(b.run(top)[0][3]), min(r["ai_readiness_score"] for r in self.document))
        b.click('#tree-table .vhead button[data-column="0"]')  # path, A to Z
        self.assertEqual([r[0] for r in b.run(top)], ["many/", "many/many00.py", "many/many01.py"])
        self.page.check_quiet()


class DemoReportTest(unittest.TestCase):
    """The sample project scanned by the real service: the demo's report."""

    def test_demo_report(self):
        fixture = Fixture()
        self.addCleanup(fixture.close)
        tokens = os.path.join(fixture.dir, "tokens")
        write(tokens, TOKEN + "\n")
        service = subprocess.Popen([SERVICE, "--port", "0", "--tokens", tokens],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = service.stdout.readline()
            self.assertTrue(line.startswith("listening on "), line)
            html, document = fixture.scan(line.split()[-1], os.path.join(SOURCE_DIR, "examples"), "demo")
        finally:
            service.terminate()
            service.wait(timeout=60)
            service.stdout.close()
        # Tall enough that the screenshot shows every part of the page.
        with Browser(CHROMEDRIVER, CHROMIUM, height=2800) as b:
            page = ReportPage(self, b, html)
            page.check_self_contained()
            page.check_figures(expected_figures(document))
            page.check_quiet()
            os.makedirs(ARTIFACTS, exist_ok=True)
            b.screenshot(os.path.join(ARTIFACTS, "demo-report.png"))


if __name__ == "__main__":
    if not (CHROMEDRIVER and CHROMIUM):
        print("skipped: chromium and chromedriver are not installed (scripts/bootstrap.sh installs them)")
        sys.exit(77)
    if not ARTIFACTS:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1], verbosity=2)
