#!/usr/bin/env python3
"""Throughput and memory of plasm and unplasm, side by side with xxd and iconv.

Usage: bench/run.py [--build DIR] [--runs N] [--work DIR] [--mb MB]

Makes its inputs in the work directory (default: a temporary one), then times
each pair of commands alternately, N runs each, and prints medians in MB/s of
input, the ratio of our program to its peer, and the peak resident memory of
each program for a 1 MB and a full-size input.
"""

import argparse
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def run(cmd, stdin_path, stdout_path):
    """Runs cmd with files on stdin and stdout; returns (seconds, peak RSS in KiB)."""
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        start = time.perf_counter()
        p = subprocess.Popen(cmd, stdin=fin, stdout=fout, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        elapsed = time.perf_counter() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode not in (0,):
        sys.exit(f"{' '.join(map(str, cmd))} failed with status {p.returncode}")
    return elapsed, usage.ru_maxrss


def pages(corpus):
    files = sorted(corpus.glob("*")) if corpus.is_dir() else []
    data = [f.read_bytes() for f in files if f.is_file()]
    return data


def make_stream(path, size, sources):
    """A stream of about size bytes: the sample pages repeated."""
    blob = b"".join(sources)
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(blob)
            written += len(blob)


def make_kanji_source(path, size):
    """TYPE lines of JIS X 0208 level-1 kanji (rows 0x30..0x4F) and ASCII, in Shift-JIS."""
    rnd = random.Random(1)
    lines = []
    total = 0
    while total < size:
        text = bytearray(b'TYPE "')
        for _ in range(30):
            if rnd.random() < 0.2:
                text += rnd.choice([b"abc ", b"NAPLPS ", b"12:30 "])
            else:
                row = rnd.randrange(0x30, 0x50)
                cell = rnd.randrange(0x21, 0x7F)
                if row == 0x4F and cell > 0x53:
                    cell = 0x21
                text += jis_to_sjis(row, cell)
        text += b"\n"
        lines.append(bytes(text))
        total += len(text)
    pathlib.Path(path).write_bytes(b"".join(lines))


def jis_to_sjis(row, cell):
    return ("\x1b$B" + chr(row) + chr(cell) + "\x1b(B").encode("latin-1").decode("iso2022_jp").encode("shift_jis")


def timed_pair(name, ours, ours_in, peer, peer_in, runs, work):
    """Alternates the two commands; prints MB/s of each one's input and their ratio."""
    sa, sb = os.path.getsize(ours_in) / 1e6, os.path.getsize(peer_in) / 1e6
    a, b = [], []
    for _ in range(runs):
        a.append(run(ours, ours_in, work / "out.a")[0])
        b.append(run(peer, peer_in, work / "out.b")[0])
    ra, rb = sa / statistics.median(a), sb / statistics.median(b)
    print(f"{name:36s} ours {sa:6.1f} MB {ra:7.1f} MB/s   peer {sb:6.1f} MB {rb:7.1f} MB/s"
          f"   ratio {ra / rb:5.2f}")
    return ra, rb


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build/release"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default=None)
    ap.add_argument("--mb", type=int, default=80)
    args = ap.parse_args()

    build = pathlib.Path(args.build)
    plasm = build / "plasm/plasm"
    unplasm = build / "unplasm/unplasm"
    for exe in (plasm, unplasm):
        if not exe.exists():
            sys.exit(f"{exe} not built: run cmake --workflow --preset release first")
    for tool in ("xxd", "iconv"):
        if not shutil.which(tool):
            sys.exit(f"{tool} not found")

    work = pathlib.Path(args.work or tempfile.mkdtemp(prefix="plasm-bench-"))
    work.mkdir(parents=True, exist_ok=True)

    sources = pages(ROOT.parent / "shared/corpus")
    if not sources:
        for src in sorted((ROOT / "examples").glob("*.src")):
            out = work / (src.stem + ".npb")
            subprocess.run([plasm, "-o", out, src], check=True, stderr=subprocess.DEVNULL)
            sources.append(out.read_bytes())
    size = args.mb * 1_000_000

    stream = work / "stream.npb"
    make_stream(stream, size, sources)
    # -b: the sample pages end in 0x1A, which would otherwise end the input.
    run([unplasm, "-b", "-"], stream, work / "stream.src")
    run(["xxd", "-"], stream, work / "stream.hex")
    kanji = work / "kanji.src"
    make_kanji_source(kanji, size // 8)
    run([plasm, "-s", "-"], kanji, work / "kanji.npb")
    run(["iconv", "-f", "SHIFT_JIS", "-t", "ISO-2022-JP"], kanji, work / "kanji.jis")

    print(f"inputs in {work}; {args.runs} alternating runs each, medians")
    timed_pair("unplasm -b stream  vs  xxd", [unplasm, "-b", "-"], stream,
               ["xxd", "-"], stream, args.runs, work)
    # Each program rebuilds the stream from its own text form of it.
    timed_pair("plasm source  vs  xxd -r dump", [plasm, "-s", "-"], work / "stream.src",
               ["xxd", "-r", "-"], work / "stream.hex", args.runs, work)
    timed_pair("plasm kanji  vs  iconv SJIS>JIS", [plasm, "-s", "-"], kanji,
               ["iconv", "-f", "SHIFT_JIS", "-t", "ISO-2022-JP"], kanji, args.runs, work)
    timed_pair("unplasm kanji  vs  iconv JIS>SJIS", [unplasm, "-"], work / "kanji.npb",
               ["iconv", "-f", "ISO-2022-JP", "-t", "SHIFT_JIS"], work / "kanji.jis", args.runs, work)

    small = work / "stream1.npb"
    make_stream(small, 1_000_000, sources)
    run([unplasm, "-b", "-"], small, work / "stream1.src")
    print("peak resident memory (KiB):")
    for label, cmd, big, little in (
        ("unplasm", [unplasm, "-b", "-"], stream, small),
        ("plasm", [plasm, "-s", "-"], work / "stream.src", work / "stream1.src"),
    ):
        rss_small = run(cmd, little, work / "out.a")[1]
        rss_big = run(cmd, big, work / "out.a")[1]
        print(f"  {label:8s} 1 MB input: {rss_small:6d}   {os.path.getsize(big) / 1e6:.0f} MB input: {rss_big:6d}")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
