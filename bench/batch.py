#!/usr/bin/env python3
"""plrender over whole archives: pages a second over ../shared/corpus and ../shared/archives,
in one process and one process a page, and what starting a process costs.

Usage: bench/batch.py [--build DIR] [--vs DIR] [--runs N] [--cpu N] [--work DIR]

Without --build it configures and builds the release preset (build/release) first. --vs
names a second build directory (another commit's build, say) timed the same way beside it,
run for run in turn, so that the two are compared under the same load. It links the pages
of both folders into a work directory (default: a fresh one in /dev/shm when there is one),
pins itself and the programs to one CPU, and times, N times each (medians):
  - one run of plrender over all the pages, each drawn to its PNG beside its link;
  - a loop of one plrender a page, each writing its PNG (what find -exec does);
  - one plrender a page for a page without text (a red box), against plrender -h, the cost
    of starting the program at all.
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
SHARED = ROOT.parent / "shared"
# NSR, SETCOLOR red, PSETA (64,64), RECTF (64,32): what plasm writes for it.
BOX_SRC = "NSR\nSETCOLOR (0,7.875,0)\nPSETA (64,64)\nRECTF (64,32)\n"


def build(preset):
    subprocess.run(["cmake", "--workflow", "--preset", preset], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    return ROOT / "build" / preset


def timed(commands, cwd):
    """Runs the commands one after another; returns the seconds they took."""
    start = time.perf_counter()
    for c in commands:
        p = subprocess.run(c, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # 1 is a page cut short at a bound: still a picture, still timed.
        if p.returncode not in (0, 1):
            sys.exit(f"{' '.join(map(str, c))} failed with status {p.returncode}")
    return time.perf_counter() - start


def medians(jobs, runs, cwd):
    """Each job (a list of commands) timed runs times, in turn; the medians in seconds."""
    for j in jobs:
        timed(j, cwd)  # warm the caches
    times = [[] for _ in jobs]
    for _ in range(runs):
        for t, j in zip(times, jobs):
            t.append(timed(j, cwd))
    return [statistics.median(t) for t in times]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", type=pathlib.Path, help="build directory to time (default: build the release preset)")
    ap.add_argument("--vs", type=pathlib.Path, help="a second build directory, timed beside the first")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    ap.add_argument("--work", type=pathlib.Path, help="directory for the links and the pictures")
    a = ap.parse_args()

    builds = [(a.build.resolve() if a.build else None) or build("release")]
    if a.vs:
        builds.append(a.vs.resolve())
    exes = [b / "plrender" / "plrender" for b in builds]
    plasm = builds[0] / "plasm" / "plasm"
    for e in exes + [plasm]:
        if not e.exists():
            sys.exit(f"no {e}")
    pages = [p for d in ("corpus", "archives") if (SHARED / d).is_dir()
             for p in sorted((SHARED / d).iterdir()) if p.is_file()]
    if not pages:
        sys.exit(f"no pages in {SHARED}/corpus or {SHARED}/archives")

    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = a.work or pathlib.Path(tempfile.mkdtemp(prefix="plrender-batch-", dir=base))
    work.mkdir(parents=True, exist_ok=True)
    names = []
    for p in pages:
        link = work / p.name
        if not link.exists():
            link.symlink_to(p.resolve())
        names.append(p.name)
    box = subprocess.run([plasm, "-s", "-"], input=BOX_SRC.encode(), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=True).stdout
    (work / "box.nap").write_bytes(box)

    os.sched_setaffinity(0, {a.cpu})  # the programs inherit it
    size = sum(p.stat().st_size for p in pages)
    print(f"{len(pages)} pages ({size} bytes), medians of {a.runs} runs on CPU {a.cpu}")
    labels = [str(b) for b in builds]

    batch = medians([[[e, *names]] for e in exes], a.runs, work)
    each = medians([[[e, "-o", f"{n}.one.png", n] for n in names] for e in exes], a.runs, work)
    reps = 50
    start_box = medians([[[e, "-o", "box.png", "box.nap"]] * reps for e in exes], a.runs, work)
    start_help = medians([[[e, "-h"]] * reps for e in exes], a.runs, work)
    for i, label in enumerate(labels):
        print(f"{label}:")
        print(f"  one run over all: {batch[i] * 1000:.0f} ms, {len(pages) / batch[i]:.0f} pages/s")
        print(f"  one process a page: {each[i] * 1000 / len(pages):.2f} ms a page, "
              f"{len(pages) / each[i]:.0f} pages/s")
        box_ms, help_ms = start_box[i] * 1000 / reps, start_help[i] * 1000 / reps
        print(f"  a page without text: {box_ms:.2f} ms a process; plrender -h {help_ms:.2f} ms; "
              f"ratio {box_ms / help_ms:.2f}")
    if not a.work:
        shutil.rmtree(work)


main()
