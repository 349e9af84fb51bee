#!/usr/bin/env python3
"""How many pages that plasm did not write come back byte for byte through unplasm and plasm.

Usage: bench/foreign.py [--build DIR] [--corpus DIR] [-v]

Each recipe disassembles a page with some flags and assembles the listing again; a page comes
back when the bytes are the same, or the same but for the SI that plasm writes at the end of
every input whose last command is not SI. A page settles when the recipe, run again on what
it gave, gives the same bytes. With -v it names the pages that do not come back, and those
that do not settle.
"""

import argparse
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# (name, unplasm flags, plasm flags)
FACTORS = ["-fs8192", "-fc8192", "-fa8192"]
RECIPES = [
    ("unplasm f | plasm -s -", [], []),
    ("unplasm -b f | plasm -s -", ["-b"], []),
    ("unplasm -b -v f | plasm -7 -s -", ["-b", "-v"], ["-7"]),
    ("unplasm -b -v f | plasm -8 -s -", ["-b", "-v"], ["-8"]),
    ("the same at factors 8192, -7", ["-b", "-v", *FACTORS], ["-7", *FACTORS]),
    ("the same at factors 8192, -8", ["-b", "-v", *FACTORS], ["-8", *FACTORS]),
]


def round_trip(build, page, uflags, pflags, stdin=None):
    listing = subprocess.run([build / "unplasm/unplasm", *uflags, page], input=stdin, capture_output=True,
                             check=False).stdout
    return subprocess.run([build / "plasm/plasm", *pflags, "-s", "-"], input=listing, capture_output=True,
                          check=False).stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=ROOT / "build/release", type=pathlib.Path)
    ap.add_argument("--corpus", default=ROOT.parent / "shared/corpus", type=pathlib.Path)
    ap.add_argument("-v", action="store_true")
    a = ap.parse_args()
    pages = sorted(p for p in a.corpus.glob("*") if p.is_file()) if a.corpus.is_dir() else []
    if not pages:
        sys.exit(f"no pages in {a.corpus}")
    either = {}
    print(f"{len(pages)} pages of {a.corpus}")
    print(f"{'recipe':40} {'same':>5} {'but SI':>7} {'neither':>8} {'settled':>8}")
    for name, uflags, pflags in RECIPES:
        same = close = settled = 0
        missed, unsettled = [], []
        for page in pages:
            want = page.read_bytes()
            got = round_trip(a.build, page, uflags, pflags)
            if got == want:
                same += 1
            elif got[:-1] == want and got[-1:] == b"\x0f":
                close += 1
            else:
                missed.append(page.name)
            if round_trip(a.build, "-", uflags, pflags, got) == got:
                settled += 1
            else:
                unsettled.append(page.name)
        either[name] = missed
        print(f"{name:40} {same:5} {close:7} {len(pages) - same - close:8} {settled:8}")
        if a.v and missed:
            print("   not back: " + " ".join(missed))
        if a.v and unsettled:
            print("   not settled: " + " ".join(unsettled))


if __name__ == "__main__":
    main()
