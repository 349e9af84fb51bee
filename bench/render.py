#!/usr/bin/env python3
"""Pages per second and peak memory of plrender on the corpus, as PNG, SVG and PDF, and
beside rsvg-convert rasterizing plrender's own SVG of the same pages.

Usage: bench/render.py [--build DIR] [--runs N] [--work DIR] [--cpu N] [--width W]

Without --build it configures and builds the release preset (build/release) first. It links
the pages of ../shared/corpus into a work directory (default: a fresh one in /dev/shm when
there is one, so that the disk does not time itself into the figures), pins itself and the
programs to one CPU, and times, N times each (medians):
  - one run of plrender over all the pages at once, each written to its own picture beside
    its link, for each kind of picture (-tpng, -tsvg, -tpdf);
  - what a user would otherwise script to get PNGs from the SVGs: one rsvg-convert per page
    on plrender's SVG of it, against one plrender per page writing its PNG (skipped without
    rsvg-convert);
then the peak resident memory of plrender for one page and for all of them.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
TIME = "/usr/bin/time"


def build(preset):
    subprocess.run(["cmake", "--workflow", "--preset", preset], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    return ROOT / "build" / preset


def picture_stem(name):
    """The name of a page's picture before its extension: a page's extension gives way to it,
    any other stays ("naplps.000" gives "naplps.000.png")."""
    p = pathlib.Path(name)
    return p.stem if p.suffix.lower() in (".nap", ".npb", ".naplps") else p.name


def render(cmd, cwd):
    """Runs cmd in cwd; returns the seconds it took."""
    start = time.perf_counter()
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"{' '.join(map(str, cmd))} failed with status {p.returncode}")
    return elapsed


def peak_rss(cmd, cwd):
    """Peak resident memory of the program's own process in KiB, as /usr/bin/time reports it."""
    p = subprocess.run([TIME, "-f", "%M", *map(str, cmd)], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        sys.exit(f"{' '.join(map(str, cmd))} failed with status {p.returncode}")
    return int(p.stderr.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", type=pathlib.Path, help="build directory to time (default: build the release preset)")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--work", type=pathlib.Path, help="directory for the links and the pictures")
    ap.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    ap.add_argument("--width", type=int, default=640)
    ap.add_argument("--corpus", type=pathlib.Path, default=ROOT.parent / "shared" / "corpus")
    a = ap.parse_args()

    exe = ((a.build.resolve() if a.build else None) or build("release")) / "plrender" / "plrender"
    if not exe.exists():
        sys.exit(f"no {exe}")
    pages = sorted(p for p in a.corpus.glob("*") if p.is_file()) if a.corpus.is_dir() else []
    if not pages:
        sys.exit(f"no pages in {a.corpus}")
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = a.work or pathlib.Path(tempfile.mkdtemp(prefix="plrender-bench-", dir=base))
    work.mkdir(parents=True, exist_ok=True)
    names = []
    for p in pages:
        link = work / p.name
        if not link.exists():
            link.symlink_to(p.resolve())
        names.append(p.name)

    os.sched_setaffinity(0, {a.cpu})  # the programs inherit it
    size = sum(p.stat().st_size for p in pages)
    print(f"{len(pages)} pages ({size} bytes) at {a.width}x{a.width * 3 // 4}, medians of {a.runs} runs on CPU {a.cpu}")
    cmd = [exe, f"-x{a.width}", *names]
    for kind in ("png", "svg", "pdf"):
        run = [exe, f"-x{a.width}", f"-t{kind}", *names]
        render(run, work)  # warm the caches once, and leave the pictures for the next step
        t = statistics.median(render(run, work) for _ in range(a.runs))
        out = sum((work / f"{picture_stem(n)}.{kind}").stat().st_size for n in names)
        print(f"plrender -t{kind}: {len(pages)} pages in one run: {t * 1000:.1f} ms, "
              f"{len(pages) / t:.0f} pages/s, {out / len(pages) / 1024:.0f} KiB a picture")

    # A shell loop of one process per page, each way: the SVG plrender wrote above to a PNG
    # by rsvg-convert, and the page itself to a PNG by plrender.
    rsvg = shutil.which("rsvg-convert")
    stems = [picture_stem(n) for n in names]
    if rsvg:
        def loop(commands):
            start = time.perf_counter()
            for c in commands:
                p = subprocess.run(c, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if p.returncode != 0:
                    sys.exit(f"{' '.join(map(str, c))} failed with status {p.returncode}")
            return time.perf_counter() - start
        ours = [[exe, f"-x{a.width}", "-o", f"{s}.one.png", n] for s, n in zip(stems, names)]
        theirs = [[rsvg, "-o", f"{s}.rsvg.png", f"{s}.svg"] for s in stems]
        loop(ours), loop(theirs)
        t_ours = statistics.median(loop(ours) for _ in range(a.runs))
        t_theirs = statistics.median(loop(theirs) for _ in range(a.runs))
        print(f"one process a page: plrender page to PNG {t_ours * 1000 / len(pages):.2f} ms a page, "
              f"rsvg-convert plrender's SVG to PNG {t_theirs * 1000 / len(pages):.2f} ms a page, "
              f"ratio {t_theirs / t_ours:.2f}")
    else:
        print("rsvg-convert not found: no comparison with it")
    one = max(pages, key=lambda p: p.stat().st_size).name
    print(f"peak RSS: {peak_rss([exe, f'-x{a.width}', one], work)} KiB for one page ({one}), "
          f"{peak_rss(cmd, work)} KiB for all {len(pages)}")
    if not a.work:
        shutil.rmtree(work)


main()
