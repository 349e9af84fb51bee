#!/usr/bin/env python3
"""Byte-for-byte comparison of two builds of plasm and unplasm.

Usage: bench/compare.py OLD_BUILD NEW_BUILD [--work DIR]

Runs both builds on every file of ../shared/corpus (unplasm with and without -v and -b, from
standard input and by name, and plasm on each listing), on the example pages, and, with
--work, on the inputs that bench/run.py left in DIR; reports every output, message or exit
status that differs.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent


def run(exe, args, stdin_path=None, cwd=None):
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        p = subprocess.run([str(exe), *args], stdin=stdin, capture_output=True, cwd=cwd)
    finally:
        if stdin_path:
            stdin.close()
    return p.returncode, p.stdout, p.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--work", default=None, help="directory of bench/run.py inputs")
    args = ap.parse_args()
    builds = [pathlib.Path(args.old).resolve(), pathlib.Path(args.new).resolve()]
    plasm = [b / "plasm/plasm" for b in builds]
    unplasm = [b / "unplasm/unplasm" for b in builds]

    cases = 0
    diffs = 0

    def same(label, prog, argv, stdin_path=None, cwd=None):
        nonlocal cases, diffs
        cases += 1
        a, b = (run(exe, argv, stdin_path, cwd) for exe in prog)
        if a != b:
            diffs += 1
            what = [n for n, x, y in zip(("status", "stdout", "stderr"), a, b) if x != y]
            print(f"DIFFERS ({', '.join(what)}): {label}")
        return a[1]

    tmp = pathlib.Path(tempfile.mkdtemp(prefix="plasm-compare-"))
    corpus = ROOT.parent / "shared/corpus"
    files = sorted(f for f in corpus.glob("*") if f.is_file()) if corpus.is_dir() else []
    for f in files:
        for opts in ([], ["-v"], ["-b"], ["-v", "-b"]):
            text = same(f"unplasm {' '.join(opts)} < {f.name}", unplasm, [*opts, "-"], f)
            same(f"unplasm {' '.join(opts)} {f.name}", unplasm, [*opts, f.name], cwd=corpus)
            src = tmp / "listing.src"
            src.write_bytes(text)
            same(f"plasm -s < unplasm {' '.join(opts)} {f.name}", plasm, ["-s", "-"], src)
            same(f"plasm -7 -s < unplasm {' '.join(opts)} {f.name}", plasm, ["-7", "-s", "-"], src)
    # Standard input read twice, with a named input between: the second "-" goes on after
    # the SDC that ended the first, from a file and from a pipe.
    for f in files:
        same(f"unplasm - - < {f.name}", unplasm, ["-", "-", "-"], f)
        same(f"unplasm - {files[0].name} - < {f.name}", unplasm, ["-", str(files[0]), "-"], f)
        cases += 1
        a, b = (subprocess.run(["/bin/sh", "-c", 'cat "$1" | "$0" - "$2" - -', str(exe), str(f),
                                str(files[0])], capture_output=True) for exe in unplasm)
        if (a.returncode, a.stdout, a.stderr) != (b.returncode, b.stdout, b.stderr):
            diffs += 1
            print(f"DIFFERS: cat {f.name} | unplasm - {files[0].name} - -")
    # All pages as one stream and as several inputs, the 0x1A between them included.
    if files:
        same("unplasm -b corpus...", unplasm, ["-b", *map(str, files)])
        same("unplasm corpus...", unplasm, list(map(str, files)))
    for src in sorted((ROOT / "examples").glob("*.src")):
        npb = same(f"plasm -s {src.name}", plasm, ["-s", str(src)])
        out = tmp / "example.npb"
        out.write_bytes(npb)
        for opts in ([], ["-v"]):
            same(f"unplasm {' '.join(opts)} < plasm {src.name}", unplasm, [*opts, "-"], out)
    if args.work:
        w = pathlib.Path(args.work)
        for label, prog, argv, path in (
            ("unplasm -b stream", unplasm, ["-b", "-"], "stream.npb"),
            ("unplasm -v -b stream", unplasm, ["-v", "-b", "-"], "stream.npb"),
            ("unplasm stream (ends at the first SDC)", unplasm, ["-"], "stream.npb"),
            ("plasm stream.src", plasm, ["-s", "-"], "stream.src"),
            ("plasm kanji.src", plasm, ["-s", "-"], "kanji.src"),
            ("plasm -7 kanji.src", plasm, ["-7", "-s", "-"], "kanji.src"),
            ("unplasm kanji.npb", unplasm, ["-"], "kanji.npb"),
        ):
            if (w / path).exists():
                same(label, prog, argv, w / path)
        # The kanji page after NSR, which the disassembler reads back as text.
        if (w / "kanji.src").exists():
            src = tmp / "kanji-nsr.src"
            src.write_bytes(b"NSR\n" + (w / "kanji.src").read_bytes())
            npb = tmp / "kanji-nsr.npb"
            npb.write_bytes(same("plasm NSR + kanji.src", plasm, ["-s", "-"], src))
            same("unplasm kanji-nsr.npb", unplasm, ["-"], npb)
            same("unplasm -v kanji-nsr.npb", unplasm, ["-v", "-"], npb)
    print(f"{cases} cases, {diffs} differ")
    sys.exit(1 if diffs else 0)


if __name__ == "__main__":
    main()
