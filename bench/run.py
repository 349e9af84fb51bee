#!/usr/bin/env python3
"""Throughput and memory of plasm and unplasm, side by side with xxd and iconv.

Usage: bench/run.py [--build DIR] [--runs N] [--work DIR] [--mb MB] [--cpu N]

Without --build it configures and builds the bench preset (build/bench) first. It makes its
inputs in the work directory (default: a fresh one in /dev/shm when there is one, so that
the disk does not time itself into the figures), pins itself and every command it runs to
one CPU, then times each pair of commands alternately, N runs each, and prints medians in
MB/s of each command's input, the ratio of our program to its peer, what unplasm's
1024-byte output blocks cost against 64 KiB ones, and the peak resident memory of each
program for a 1 MB and a full-size input.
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
TIME = "/usr/bin/time"


def run(cmd, stdin_path, stdout_path):
    """Runs cmd with files on stdin and stdout; returns the seconds it took."""
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        start = time.perf_counter()
        p = subprocess.run(cmd, stdin=fin, stdout=fout, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"{' '.join(map(str, cmd))} failed with status {p.returncode}")
    return elapsed


def peak_rss(cmd, stdin_path, stdout_path):
    """Peak resident memory of cmd itself in KiB, as the kernel counts it for the process.

    /usr/bin/time reports the maximum of the process it started, which has exec'd the
    program: none of Python's pages are in it. Without it, the program is started with
    posix_spawn, which runs it without first copying this process."""
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        if os.access(TIME, os.X_OK):
            p = subprocess.run([TIME, "-f", "%M", *map(str, cmd)], stdin=fin, stdout=fout,
                               stderr=subprocess.PIPE, text=True)
            return int(p.stderr.strip().splitlines()[-1])
        pid = os.posix_spawn(str(cmd[0]), list(map(str, cmd)), os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, fin.fileno(), 0),
                                           (os.POSIX_SPAWN_DUP2, fout.fileno(), 1)])
        _, _, usage = os.wait4(pid, 0)
        return usage.ru_maxrss


def pages(corpus):
    files = sorted(corpus.glob("*")) if corpus.is_dir() else []
    return [f.read_bytes() for f in files if f.is_file()]


def make_stream(path, size, sources):
    """A stream of about size bytes: the sample pages repeated."""
    blob = b"".join(sources)
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(blob)
            written += len(blob)


def head_lines(src, dst, size):
    """The first lines of src, about size bytes of them, cut at a line end."""
    with open(src, "rb") as f:
        data = f.read(size)
    cut = data.rfind(b"\n") + 1
    pathlib.Path(dst).write_bytes(data[:cut] if cut else data)


def make_kanji_source(path, size):
    """TYPE lines of JIS X 0208 level-1 kanji (rows 0x30..0x4F) and ASCII, in Shift-JIS.

    It begins with NSR: without it the assembler's stream starts with G0 in GR, where the
    disassembler expects the PDI set, and the ASCII would not read back as text."""
    rnd = random.Random(1)
    lines = [b"NSR\n"]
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


def timed_pair(name, ours, ours_in, peer, peer_in, runs, work, peer_name="peer"):
    """Alternates the two commands; prints MB/s of each one's input and their ratio."""
    sa, sb = os.path.getsize(ours_in) / 1e6, os.path.getsize(peer_in) / 1e6
    a, b = [], []
    for _ in range(runs):
        a.append(run(ours, ours_in, work / "out.a"))
        b.append(run(peer, peer_in, work / "out.b"))
    ra, rb = sa / statistics.median(a), sb / statistics.median(b)
    print(f"{name:38s} ours {sa:6.1f} MB {ra:7.1f} MB/s   {peer_name} {sb:6.1f} MB {rb:7.1f} MB/s"
          f"   ratio {ra / rb:5.2f}")
    return ra, rb


def build_preset():
    for cmd in (["cmake", "--preset", "bench"],
                ["cmake", "--build", "--preset", "bench", "--target", "plasm", "unplasm", "unplasm_obuf64k"]):
        p = subprocess.run(cmd, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if p.returncode != 0:
            sys.exit(f"{' '.join(cmd)} failed:\n{p.stderr}")
    return ROOT / "build/bench"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=None, help="build directory (default: build the bench preset)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default=None)
    ap.add_argument("--mb", type=int, default=80)
    ap.add_argument("--cpu", type=int, default=None, help="CPU to run on (default: the last one)")
    args = ap.parse_args()

    build = pathlib.Path(args.build) if args.build else build_preset()
    plasm = build / "plasm/plasm"
    unplasm = build / "unplasm/unplasm"
    unplasm64k = build / "bench/unplasm_obuf64k"
    for exe in (plasm, unplasm):
        if not exe.exists():
            sys.exit(f"{exe} not built: run cmake --workflow --preset release first")
    for tool in ("xxd", "iconv"):
        if not shutil.which(tool):
            sys.exit(f"{tool} not found")

    # One CPU for everything, inherited by every command: the machine's other CPUs and the
    # scheduler's moves stay out of the figures.
    cpus = sorted(os.sched_getaffinity(0))
    cpu = args.cpu if args.cpu is not None else cpus[-1]
    os.sched_setaffinity(0, {cpu})

    shm = pathlib.Path("/dev/shm")
    work = pathlib.Path(args.work or tempfile.mkdtemp(prefix="plasm-bench-", dir=shm if shm.is_dir() else None))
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
    # -b: the sample pages hold 0x1A, which would otherwise end the input.
    run([unplasm, "-b", "-"], stream, work / "stream.src")
    run(["xxd", "-"], stream, work / "stream.hex")
    kanji = work / "kanji.src"
    make_kanji_source(kanji, size // 8)
    run([plasm, "-s", "-"], kanji, work / "kanji.npb")
    run(["iconv", "-f", "SHIFT_JIS", "-t", "ISO-2022-JP"], kanji, work / "kanji.jis")

    print(f"inputs in {work}; CPU {cpu}; {args.runs} alternating runs each, medians")
    timed_pair("unplasm -b stream  vs  xxd", [unplasm, "-b", "-"], stream,
               ["xxd", "-"], stream, args.runs, work)
    # Each program rebuilds the stream from its own text form of it.
    timed_pair("plasm source  vs  xxd -r dump", [plasm, "-s", "-"], work / "stream.src",
               ["xxd", "-r", "-"], work / "stream.hex", args.runs, work)
    timed_pair("plasm kanji  vs  iconv SJIS>JIS", [plasm, "-s", "-"], kanji,
               ["iconv", "-f", "SHIFT_JIS", "-t", "ISO-2022-JP"], kanji, args.runs, work)
    timed_pair("unplasm kanji  vs  iconv JIS>SJIS", [unplasm, "-"], work / "kanji.npb",
               ["iconv", "-f", "ISO-2022-JP", "-t", "SHIFT_JIS"], work / "kanji.jis", args.runs, work)
    if unplasm64k.exists():
        print("unplasm's 1024-byte output blocks against 64 KiB ones (the same program otherwise):")
        timed_pair("  unplasm -b stream  vs  64 KiB", [unplasm, "-b", "-"], stream,
                   [unplasm64k, "-b", "-"], stream, args.runs, work, "64k")
        timed_pair("  unplasm kanji  vs  64 KiB", [unplasm, "-"], work / "kanji.npb",
                   [unplasm64k, "-"], work / "kanji.npb", args.runs, work, "64k")

    # Memory: a 1 MB and a full-size input of each program; plasm's are listings cut at a
    # line end.
    small = work / "stream1.npb"
    make_stream(small, 1_000_000, sources)
    head_lines(work / "stream.src", work / "source.src", size)
    head_lines(work / "stream.src", work / "source1.src", 1_000_000)
    print("peak resident memory (KiB):")
    for label, cmd, big, little in (
        ("unplasm", [unplasm, "-b", "-"], stream, small),
        ("plasm", [plasm, "-s", "-"], work / "source.src", work / "source1.src"),
        ("xxd", ["xxd", "-"], stream, small),
    ):
        rss_small = peak_rss(cmd, little, work / "out.a")
        rss_big = peak_rss(cmd, big, work / "out.a")
        print(f"  {label:8s} {os.path.getsize(little) / 1e6:3.0f} MB input: {rss_small:6d}"
              f"   {os.path.getsize(big) / 1e6:3.0f} MB input: {rss_big:6d}")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
