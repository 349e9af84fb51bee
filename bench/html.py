#!/usr/bin/env python3
"""The web pages of plrender -t html for the corpus: their size against the SVG of the same
pages, and the time a browser takes to show their first picture.

Usage: bench/html.py [--build DIR] [--corpus DIR] [--runs N] [--work DIR]

Without --build it uses build/release (build it first). For each page of the corpus (by
default ../shared/corpus) it writes the web page and the SVG, then opens the web page in
headless Chromium N times (default 3), at its end (#t=100000: the still, everything drawn,
the dearest first picture), and reads what the player leaves on the document once its first
picture is drawn: data-first-picture, milliseconds from the start of the navigation
(performance.now()), the median of the runs. It prints a line per page, then the
totals and the medians over the pages.
"""

import argparse
import pathlib
import re
import statistics
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent


def first_picture(chromium, html, profile):
    out = subprocess.run(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         f"--user-data-dir={profile}", "--dump-dom", html.as_uri() + "#t=100000"],
        capture_output=True, text=True, timeout=120, check=True).stdout
    m = re.search(r'data-first-picture="([0-9.]+)"', out)
    if not m:
        raise SystemExit(f"{html}: no first picture in the document")
    return float(m.group(1))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=str(ROOT / "build/release"))
    ap.add_argument("--corpus", default=str(ROOT.parent / "shared/corpus"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--work")
    a = ap.parse_args()
    plrender = pathlib.Path(a.build) / "plrender/plrender"
    pages = sorted(pathlib.Path(a.corpus).iterdir())
    if not pages:
        raise SystemExit(f"no pages in {a.corpus}")
    work = pathlib.Path(a.work or tempfile.mkdtemp(prefix="html-bench-"))
    work.mkdir(parents=True, exist_ok=True)
    chromium = "chromium"
    rows = []
    for p in pages:
        html, svg = work / (p.name + ".html"), work / (p.name + ".svg")
        subprocess.run([str(plrender), "-q", "-o", str(html), str(p)], check=False)
        subprocess.run([str(plrender), "-q", "-o", str(svg), str(p)], check=False)
        times = [first_picture(chromium, html, work / "profile") for _ in range(a.runs)]
        rows.append((p.name, html.stat().st_size, svg.stat().st_size, statistics.median(times)))
        print(f"{p.name:32} html {rows[-1][1]:9} svg {rows[-1][2]:9} "
              f"ratio {rows[-1][1] / rows[-1][2]:5.2f} first picture {rows[-1][3]:7.1f} ms", flush=True)
    html_total = sum(r[1] for r in rows)
    svg_total = sum(r[2] for r in rows)
    print(f"{len(rows)} pages: html {html_total} bytes, svg {svg_total} bytes, ratio {html_total / svg_total:.2f}; "
          f"median ratio {statistics.median(r[1] / r[2] for r in rows):.2f}; "
          f"first picture median {statistics.median(r[3] for r in rows):.1f} ms, "
          f"largest {max(r[3] for r in rows):.1f} ms")


if __name__ == "__main__":
    main()
