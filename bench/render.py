#!/usr/bin/env python3
"""Pages per second and peak memory of plrender on the corpus, as PNG, SVG and PDF, and
beside rsvg-convert rasterizing plrender's own SVG of the same pages.

Usage: bench/render.py [--build DIR] [--runs N] [--work DIR] [--cpu N] [--width W]
       bench/render.py --table [--widths W,W,...] [--build DIR] [--runs N] [--cpu N]

Without --build it configures and builds the release preset (build/release) first. It links
the pages of ../shared/corpus into a work directory (default: a fresh one in /dev/shm when
there is one, so that the disk does not time itself into the figures), pins itself and the
programs to one CPU, and times, N times each (medians):
  - one run of plrender over all the pages at once, each written to its own picture beside
    its link, for each kind of picture (-tpng, -tsvg, -tpdf);
  - what a user would otherwise script to get PNGs from the SVGs: one rsvg-convert per page
    on plrender's SVG of it, against one plrender per page writing its PNG (skipped without
    rsvg-convert);
  - fifty processes of plrender on a page without text (a red box), fifty on a page of one
    line of text, and fifty of plrender -h, the cost of starting the program;
then the peak resident memory of plrender for the largest page and for all of them.

--table does all of it at each width of --widths (default 640,1280,4096) and prints the
figures as the one markdown table of docs/performance.md, with the machine and the build
they come from; paste its output there.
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
KINDS = ("png", "svg", "pdf")
# A page without text, and one with a line of it, which opens a font.
BOX_SRC = "NSR\nSETCOLOR (0,7.875,0)\nPSETA (64,64)\nRECTF (64,32)\n"
LINE_SRC = 'NSR\nAPS 10 4\nTYPE "Hello, videotex\n'
STARTS = 50  # processes a timing of the start-up cost runs


def build(preset):
    subprocess.run(["cmake", "--workflow", "--preset", preset], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    return ROOT / "build" / preset


def timed(commands, cwd):
    """Runs the commands one after another; returns the seconds they took."""
    start = time.perf_counter()
    for c in commands:
        p = subprocess.run(c, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if p.returncode != 0:
            sys.exit(f"{' '.join(map(str, c))} failed with status {p.returncode}")
    return time.perf_counter() - start


def median(commands, cwd, runs):
    """The median seconds of runs timings of the commands, after one to warm the caches (and
    to leave the pictures that a later step reads)."""
    timed(commands, cwd)
    return statistics.median(timed(commands, cwd) for _ in range(runs))


def peak_rss(cmd, cwd):
    """Peak resident memory of the program's own process in KiB, as /usr/bin/time reports it."""
    p = subprocess.run([TIME, "-f", "%M", *map(str, cmd)], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        sys.exit(f"{' '.join(map(str, cmd))} failed with status {p.returncode}")
    return int(p.stderr.strip().splitlines()[-1])


def stem(name):
    """The name of a page's picture without its extension, as plrender makes it: a page
    extension gives way to the picture's, any other name keeps its own."""
    p = pathlib.Path(name)
    return p.stem if p.suffix.lower() in (".nap", ".npb", ".naplps") else p.name


def measure(exe, work, names, largest, width, runs, rsvg):
    """The figures of one width, in seconds, bytes and KiB."""
    x = f"-x{width}"
    f = {}
    for kind in KINDS:
        f[kind] = median([[exe, x, f"-t{kind}", *names]], work, runs)
        f[kind + " size"] = sum((work / f"{stem(n)}.{kind}").stat().st_size for n in names) / len(names)
    # A shell loop of one process per page, each way: the SVG plrender wrote above to a PNG
    # by rsvg-convert, and the page itself to a PNG by plrender.
    f["each"] = median([[exe, x, "-o", f"{stem(n)}.one.png", n] for n in names], work, runs) / len(names)
    if rsvg:
        f["rsvg"] = median([[rsvg, "-o", f"{stem(n)}.rsvg.png", f"{stem(n)}.svg"] for n in names],
                           work, runs) / len(names)
    f["box"] = median([[exe, x, "-o", "box.png", "box.nap"]] * STARTS, work, runs) / STARTS
    f["line"] = median([[exe, x, "-o", "line.png", "line.nap"]] * STARTS, work, runs) / STARTS
    f["rss one"] = peak_rss([exe, x, largest], work)
    f["rss all"] = peak_rss([exe, x, "-tpng", *names], work)
    return f


def machine(build_dir, cpu):
    """One line: the processors, the build's type and flags, and its commit."""
    info = {}
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            key, _, value = line.partition(":")
            info.setdefault(key.strip(), value.strip())
    except OSError:
        pass
    model = info.get("model name", "an unknown processor")
    family = f" (family {info['cpu family']} model {info['model']})" if "cpu family" in info and "model" in info else ""
    cache = {}
    try:
        for line in (build_dir / "CMakeCache.txt").read_text().splitlines():
            key, _, value = line.partition("=")
            cache[key.split(":")[0]] = value
    except OSError:
        pass
    kind = cache.get("CMAKE_BUILD_TYPE", "")
    flags = " ".join(v for v in (cache.get("CMAKE_CXX_FLAGS", ""),
                                 cache.get(f"CMAKE_CXX_FLAGS_{kind.upper()}", "")) if v)
    commit = subprocess.run(["git", "describe", "--always", "--dirty"], cwd=ROOT, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.strip()
    try:
        where = build_dir.relative_to(ROOT)
    except ValueError:
        where = build_dir
    preset = f" (the {where.name} preset)" if where.parent == pathlib.Path("build") else ""
    return (f"{os.cpu_count()} CPUs (`nproc`), {model}{family}; "
            f"`{where}`{preset}, a {kind or 'default'} build (`{flags}`) of {commit or 'an unknown commit'}; "
            f"one CPU (number {cpu})")


def table(figures, widths, npages, size, runs, rsvg, help_s, info):
    """The markdown table: a row for each figure, a column for each width."""
    def ms(s):
        if s >= 1:
            return f"{s:.2f} s"
        return f"{s * 1000:.0f} ms" if s >= 0.1 else f"{s * 1000:.1f} ms"

    def row(label, cell):
        return f"| {label} | " + " | ".join(cell(figures[w]) for w in widths) + " |"

    lines = [f"{info}; medians of {runs} runs.", "",
             f"| {npages} pages ({size:,} bytes) | " + " | ".join(f"{w} by {w * 3 // 4}" for w in widths) + " |",
             "|---" * (len(widths) + 1) + "|"]
    for kind in KINDS:
        lines.append(row(f"{kind.upper()}: one run over all the pages",
                         lambda f, k=kind: f"{ms(f[k])}, {npages / f[k]:.0f} pages/s"))
    lines.append(row("Mean size of a picture: PNG, SVG, PDF",
                     lambda f: ", ".join(f"{f[k + ' size'] / 1024:.0f}" for k in KINDS) + " KiB"))
    lines.append(row("One process a page: `plrender` to PNG", lambda f: f"{ms(f['each'])} a page"))
    if rsvg:
        lines.append(row("One process a page: `rsvg-convert` of its SVG to PNG",
                         lambda f: f"{ms(f['rsvg'])} a page, {f['rsvg'] / f['each']:.2f}x"))
    lines.append(row(f"A page without text (a red box), one process; `plrender -h` takes {ms(help_s)}",
                     lambda f: f"{ms(f['box'])}, {f['box'] / help_s:.2f}x `-h`"))
    lines.append(row("A page of one line of text, one process", lambda f: ms(f["line"])))
    lines.append(row("Peak resident memory: the largest page, all the pages",
                     lambda f: f"{f['rss one'] / 1024:.1f}, {f['rss all'] / 1024:.1f} MiB"))
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", type=pathlib.Path, help="build directory to time (default: build the release preset)")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--work", type=pathlib.Path, help="directory for the links and the pictures")
    ap.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    ap.add_argument("--width", type=int, default=640)
    ap.add_argument("--table", action="store_true", help="print the markdown table of docs/performance.md")
    ap.add_argument("--widths", default="640,1280,4096", help="the table's widths, comma-separated")
    ap.add_argument("--corpus", type=pathlib.Path, default=ROOT.parent / "shared" / "corpus")
    a = ap.parse_args()

    build_dir = (a.build.resolve() if a.build else None) or build("release")
    exe = build_dir / "plrender" / "plrender"
    plasm = build_dir / "plasm" / "plasm"
    for e in (exe, plasm):
        if not e.exists():
            sys.exit(f"no {e}")
    widths = [int(w) for w in a.widths.split(",")] if a.table else [a.width]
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
    for name, src in (("box.nap", BOX_SRC), ("line.nap", LINE_SRC)):
        page = subprocess.run([plasm, "-s", "-"], input=src.encode(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True).stdout
        (work / name).write_bytes(page)

    os.sched_setaffinity(0, {a.cpu})  # the programs inherit it
    size = sum(p.stat().st_size for p in pages)
    largest = max(pages, key=lambda p: p.stat().st_size).name
    rsvg = shutil.which("rsvg-convert")
    help_s = median([[exe, "-h"]] * STARTS, work, a.runs) / STARTS
    figures = {w: measure(exe, work, names, largest, w, a.runs, rsvg) for w in widths}

    if a.table:
        print(table(figures, widths, len(pages), size, a.runs, rsvg, help_s, machine(build_dir, a.cpu)))
    else:
        f = figures[a.width]
        n = len(pages)
        print(f"{n} pages ({size} bytes) at {a.width}x{a.width * 3 // 4}, medians of {a.runs} runs on CPU {a.cpu}")
        for kind in KINDS:
            print(f"plrender -t{kind}: {n} pages in one run: {f[kind] * 1000:.1f} ms, "
                  f"{n / f[kind]:.0f} pages/s, {f[kind + ' size'] / 1024:.0f} KiB a picture")
        if rsvg:
            print(f"one process a page: plrender page to PNG {f['each'] * 1000:.2f} ms a page, "
                  f"rsvg-convert plrender's SVG to PNG {f['rsvg'] * 1000:.2f} ms a page, "
                  f"ratio {f['rsvg'] / f['each']:.2f}")
        else:
            print(f"one process a page: plrender page to PNG {f['each'] * 1000:.2f} ms a page; "
                  "rsvg-convert not found: no comparison with it")
        print(f"a page without text: {f['box'] * 1000:.2f} ms a process; plrender -h "
              f"{help_s * 1000:.2f} ms; ratio {f['box'] / help_s:.2f}; a page of one line of text "
              f"{f['line'] * 1000:.2f} ms a process")
        print(f"peak RSS: {f['rss one']} KiB for one page ({largest}), {f['rss all']} KiB for all {n}")
    if not a.work:
        shutil.rmtree(work)


main()
