"""How long headless Chromium takes from opening an HTML report to the treemap drawn.

Usage: report_load_bench.py PAGE.html [ROUNDS]

Opens the page from file:// ROUNDS times (default 5) in one browser and prints the
median and the spread of the time from navigation start to the page's
"kavelo-treemap-drawn" mark, against the target of 1.5 s. The machine is shared: quote
the median.
"""

import os
import shutil
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
from webdriver import Browser  # noqa: E402

MARK = ("const m = performance.getEntriesByName('kavelo-treemap-drawn');"
        "return m.length ? m[0].startTime : null;")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    page = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    chromedriver, chromium = shutil.which("chromedriver"), shutil.which("chromium")
    if not (chromedriver and chromium):
        sys.exit("report_load_bench: chromium and chromedriver are needed (scripts/bootstrap.sh)")
    times = []
    with Browser(chromedriver, chromium) as b:
        for _ in range(rounds + 1):
            b.open("about:blank")
            b.open("file://" + page)
            times.append(b.wait_for(MARK, "the treemap") / 1000)
            drawn = b.run("return document.getElementById('treemap').dataset.drawn")
    times = times[1:]  # the first load warms the browser's caches
    print("load to the treemap drawn (%s, %d bytes, %s rectangles): median %.3f s, min %.3f s, "
          "max %.3f s over %d loads (target <= 1.5 s)"
          % (os.path.basename(page), os.path.getsize(page), drawn, statistics.median(times),
             min(times), max(times), rounds))


if __name__ == "__main__":
    main()
