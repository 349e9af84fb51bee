#!/usr/bin/env python3
"""Byte-for-byte comparison of two builds of all three programs.

Usage: bench/equal.py OLD_BUILD NEW_BUILD [--random N] [--seed S] [--jobs J]

Each program of both builds runs on the same inputs, and every output, message and exit
status is compared: unplasm with each flag set bench/compare.py knows (none, -v, -b, -v -b),
plasm on each of those listings (-s and -7 -s) and on the example sources, plrender as PNG,
SVG and PDF (the time cairo stamps on a PDF left out). The inputs are the pages of ../shared/corpus and ../shared/archives, the
examples assembled, and N random streams (default 400) made from the seed, half of them
bytes drawn towards the codes that matter, half pages of the corpus with bytes changed.
"""

import argparse
import concurrent.futures
import pathlib
import random
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
SHARED = ROOT.parent / "shared"
UNPLASM_FLAGS = ([], ["-v"], ["-b"], ["-v", "-b"])
PICTURES = ("png", "svg", "pdf")

# Bytes a random stream is drawn from, with their weights: data and opcodes of the PDI set
# in both halves, the shifts, ESC and its finals, C1 functions, APS and NSR, text.
POOLS = (
    (30, list(range(0x40, 0x80)) + list(range(0xC0, 0x100))),
    (12, list(range(0x20, 0x40)) + list(range(0xA0, 0xC0))),
    (6, [0x0E, 0x0F, 0x19, 0x1D, 0x1B, 0x1C, 0x1F, 0x1A, 0x18, 0x0C, 0x0A, 0x0D, 0x08]),
    (4, list(range(0x80, 0xA0))),
    (3, [0x24, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x42, 0x57, 0x7A, 0x7B, 0x7C, 0x7D, 0x49, 0x6E, 0x6F, 0x7E]),
    (5, list(range(0x00, 0x20))),
)


def random_streams(n, seed, pages):
    rnd = random.Random(seed)
    weights = [w for w, _ in POOLS]
    out = []
    for i in range(n):
        if i % 2 == 0 or not pages:
            size = rnd.randint(1, 2000)
            out.append(bytes(rnd.choice(rnd.choices(POOLS, weights)[0][1]) for _ in range(size)))
        else:
            page = bytearray(rnd.choice(pages))
            for _ in range(rnd.randint(1, 20)):
                if page:
                    page[rnd.randrange(len(page))] = rnd.randrange(256)
            out.append(bytes(page))
    return out


# cairo stamps a PDF with the time it was made, to the second.
STAMP = re.compile(rb"/CreationDate \(D:[0-9]+Z\)")


def run(argv, stdin=None, cwd=None):
    p = subprocess.run(argv, input=stdin, capture_output=True, cwd=cwd)
    return p.returncode, STAMP.sub(b"/CreationDate ()", p.stdout), p.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--random", type=int, default=400)
    ap.add_argument("--seed", type=int, default=22)
    ap.add_argument("--jobs", type=int, default=8)
    args = ap.parse_args()
    builds = [pathlib.Path(b).resolve() for b in (args.old, args.new)]
    exe = {name: [b / name / name for b in builds] for name in ("plasm", "unplasm", "plrender")}
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="plasm-equal-"))

    inputs = []  # (label, bytes)
    for folder in ("corpus", "archives"):
        d = SHARED / folder
        if d.is_dir():
            inputs += [(f"{folder}/{f.name}", f.read_bytes()) for f in sorted(d.iterdir()) if f.is_file()]
    pages = [b for _, b in inputs]
    cases = 0
    diffs = []

    def same(label, prog, argv, stdin=None):
        results = [run([str(e), *argv], stdin, cwd=tmp) for e in exe[prog]]
        if results[0] != results[1]:
            what = [n for n, x, y in zip(("status", "stdout", "stderr"), *results) if x != y]
            diffs.append(f"DIFFERS ({', '.join(what)}): {prog} {' '.join(argv)} < {label}")
        return results[0]

    # The examples first: their pages join the inputs.
    for src in sorted((ROOT / "examples").glob("*.src")):
        cases += 1
        _, npb, _ = same(src.name, "plasm", ["-s", str(src)])
        inputs.append((f"plasm {src.name}", npb))
    inputs += [(f"random {i}", b) for i, b in enumerate(random_streams(args.random, args.seed, pages))]

    def one(item):
        label, data = item
        n = 0
        for flags in UNPLASM_FLAGS:
            n += 1
            _, text, _ = same(label, "unplasm", [*flags, "-"], data)
            for opts in (["-s", "-"], ["-7", "-s", "-"]):
                n += 1
                same(f"unplasm {' '.join(flags)} {label}", "plasm", opts, text)
        for t in PICTURES:
            n += 1
            same(label, "plrender", [f"-t{t}", "-s", "-"], data)
        return n

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        cases += sum(pool.map(one, inputs))
    for d in diffs:
        print(d)
    print(f"{len(inputs)} inputs, {cases} cases, {len(diffs)} differ")
    sys.exit(1 if diffs else 0)


if __name__ == "__main__":
    main()
