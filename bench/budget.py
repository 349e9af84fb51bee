#!/usr/bin/env python3
"""Time, peak memory and output size of plrender on hostile pages, one of each kind of work
that the page budget counts, in each kind of picture.

Usage: bench/budget.py [--build DIR] [--work DIR] [--timeout S] [--only NAME]

Without --build it configures and builds the release preset (build/release) first. It writes
the pages as plasm sources into a work directory (default: a fresh one in /dev/shm when there
is one), assembles them, and runs plrender once on each as PNG at -x640 and -x4096, SVG at
-x640 and -x4096, PDF at -x4096, and the slide-show pages with -m; it prints the seconds, the
peak resident memory (/usr/bin/time %M), the bytes written (all files of a slide show), the
number of files and the exit status. Runs are killed at the timeout (default 60 s).
"""

import argparse
import os
import pathlib
import random
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
TIME = "/usr/bin/time"


def times(body, n1, n2, n3):
    """body run n1 * n2 * n3 times through three macros; each body ends with the macro set
    back in GL, where its callers' calls need it."""
    out = ["MACRO 0x7f", "DEFMACRO 0x41", body, "MACRO 0x7f", "END", "DEFMACRO 0x42"]
    out += ["MACRO 0x41"] * n3 + ["END", "DEFMACRO 0x43"] + ["MACRO 0x42"] * n2 + ["END"]
    return "\n".join(out + ["MACRO 0x43"] * n1)


def noise(rng, n):
    return "\n".join(f"POINTA ({rng.randrange(256)},{rng.randrange(256)})" for _ in range(n))


def script(rng, size):
    """A few MB of program text, as a file given by mistake."""
    lines = []
    n = 0
    while n < size:
        a, b = rng.randrange(1000), rng.randrange(1000)
        line = f"  function f{a}(x, y) {{ if (x[{b}] !== y) {{ return x.map((v) => v * {a} + y); }} }}\n"
        lines.append(line)
        n += len(line)
    return "".join(lines)


def pages():
    rng = random.Random(1)
    two = "SELECTCOLOR 1\n{0}\nSELECTCOLOR 2\n{0}"
    full = "SRECTFA (0,0) (255,191)"
    kanji = "TYPE \"鬱驫鸞纏露襲漢字"
    return {
        "drcs": ("a 256-cell DRCS of noise, 10^4 times", "\n".join(
            ["NSR", "TEXT 0 0 0 0 0 0 (64,48)", "DEFDRCS 0x21", noise(rng, 4000), "END",
             times(two.format("PSETA (0,0)\nDRCS 0x21"), 50, 10, 10)]), False),
        "mask": ("a mask of noise, 10^4 full-screen fills", "\n".join(
            ["NSR", "TEXTURE 4 0 0 (255,191)", "DEFTEXTURE 0x41", noise(rng, 20000), "END",
             "TEXTURE 4 0 0 (255,191)", times(two.format(full), 50, 10, 10)]), False),
        "hatch": ("2,000 full-screen fills, hatching of the largest pel", "\n".join(
            ["NSR", "DOMAIN 0 2 0 (255,191)", "TEXTURE 3 0 0", times(two.format(full), 10, 10, 10)]), False),
        "glyphs": ("200,000 complex glyphs in the largest field", "\n".join(
            ["NSR", "TEXT 0 0 0 0 0 0 (255,191)", times("TYPE \"@&%#$WQBg8", 20, 10, 100)]), False),
        "kanji": ("the same with kanji", "\n".join(
            ["NSR", "TEXT 0 0 0 0 0 0 (255,191)", times(kanji[:-2], 20, 10, 100)]), False),
        "kanji1": ("10^6 kanji in a one-character field", "\n".join(
            ["NSR", "FIELD (0,0) (7,10)", times(kanji, 100, 10, 100)]), False),
        "lines": ("10^6 characters in 25,000 lines past the bottom", "\n".join(
            ["NSR", times("TYPE \"The quick brown fox jumps over the lazy\nAPR\nAPD", 25, 10, 100)]), False),
        "scroll": ("40,000 lines scrolling the full screen", "\n".join(
            ["NSR", "SCROLLON", times("TYPE \"The quick brown fox jumps over the lazy dog\nAPD", 40, 10, 100)]), False),
        "spline": ("a smooth curve through 10^5 points", "\n".join(
            ["NSR", "PSETA (0,0)", "ARCL " + " ".join(
                f"({rng.randrange(-100, 100)},{rng.randrange(-80, 80)})" for _ in range(100000))]), False),
        "fields": ("200,000 fields of two characters", "\n".join(
            ["NSR", times("FIELD (10,10) (20,20)\nTYPE \"ab", 20, 100, 100)]), False),
        "script": ("3 MB of program text", None, False),
        "retype": ("50,000 times two letters typed over themselves", "\n".join(
            ["NSR"] + ["TYPE \"ab\nAPB\nAPB"] * 50000), False),
        "objects": ("a point 1.1 million times, as many objects as the budget lets draw", "\n".join(
            ["NSR", times("POINTA (10,10)", 11, 100, 1000)]), False),
        "points": ("10^5 of a point and a WAIT", "\n".join(
            ["NSR", times("POINTA (10,10)\nWAIT 1", 10, 100, 100)]), True),
        "recolour": ("10^5 of a recolour and a WAIT", "\n".join(
            ["NSR", "SELECTCOLOR 3", "SRECTFA (0,0) (100,100)",
             times("SETCOLOR (7,0,0)\nWAIT 1\nSETCOLOR (0,7,0)\nWAIT 1", 5, 100, 100)]), True),
    }


def run(exe, page, args, out, timeout):
    """Seconds, peak KiB, bytes and files written, status ("killed" past the timeout)."""
    for f in out.parent.glob(out.stem + "*"):
        f.unlink()
    cmd = [TIME, "-f", "%M", str(exe), *args, "-o", str(out), str(page)]
    start = time.perf_counter()
    try:
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=timeout)
        status, lines = str(p.returncode), p.stderr.strip().splitlines()
        kib = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    except subprocess.TimeoutExpired:
        status, kib = "killed", 0
    elapsed = time.perf_counter() - start
    files = list(out.parent.glob(out.stem + "*"))
    size = sum(f.stat().st_size for f in files)
    for f in files:
        f.unlink()
    return elapsed, kib, size, len(files), status


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", type=pathlib.Path, help="build directory (default: build the release preset)")
    ap.add_argument("--work", type=pathlib.Path, help="directory for the pages and the pictures")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--only", help="one page by name")
    a = ap.parse_args()

    build = a.build.resolve() if a.build else None
    if build is None:
        subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        build = ROOT / "build" / "release"
    exe, plasm = build / "plrender" / "plrender", build / "plasm" / "plasm"
    if not exe.exists() or not plasm.exists():
        sys.exit(f"no {exe} or {plasm}")
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = a.work or pathlib.Path(tempfile.mkdtemp(prefix="plrender-budget-", dir=base))
    work.mkdir(parents=True, exist_ok=True)

    print(f"{'page':9} {'bytes':>8} {'output':12} {'s':>6} {'MiB':>6} {'written':>11} {'files':>5} status")
    for name, (what, src, show) in pages().items():
        if a.only and name != a.only:
            continue
        page = work / f"{name}.nap"
        if src is None:
            page.write_bytes(script(random.Random(2), 3 << 20).encode())
        else:
            (work / f"{name}.src").write_bytes((src + "\n").encode("shift_jis"))
            subprocess.run([str(plasm), "-o", page.name, f"{name}.src"], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print(f"# {name}: {what}")
        kinds = [("png", 640), ("png", 4096), ("svg", 640), ("svg", 4096), ("pdf", 4096)]
        for t, w in kinds:
            for m in ([False, True] if show else [False]):
                args = ["-t" + t, f"-x{w}"] + (["-m"] if m else [])
                label = ("-m " if m else "") + f"{t} {w}"
                s, kib, size, files, status = run(exe, page, args, work / f"out-{name}.{t}", a.timeout)
                print(f"{name:9} {page.stat().st_size:8} {label:12} {s:6.2f} {kib / 1024:6.0f} {size:11} {files:5} {status}")


if __name__ == "__main__":
    main()
