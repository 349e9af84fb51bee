#!/usr/bin/env python3
"""How fast plrender plays pages into animations, against how long they play.

Usage: bench/play.py [--build DIR] [--bps N] [--cpu N] [--pages DIR,...] [--kinds gif,webp]

Without --build it uses build/release (build it first). For each page of the folders
(default: ../shared/archives and ../shared/corpus) and each kind, one run of
plrender -a -r BPS, pinned to one CPU, gives: the seconds of work and the peak resident
memory (/usr/bin/time), and from the file the frames and the seconds of play (GIF delays,
WebP frame durations; the last picture's hold of 5 s left out). It prints a line per page
and kind, then for each kind the medians and totals: frames encoded a second of work, and
seconds of play encoded per second of work, the goal being at least 50 for a typical page
at 1200 bits a second; and the sizes and peak memory against the frames and the play.
"""

import argparse
import os
import pathlib
import statistics
import struct
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
HOLD = 5.0  # seconds the last picture of a looping animation is held


def gif_frames(data):
    """Frames and seconds of play of a GIF: its graphic control extensions' delays."""
    frames, cs, i = 0, 0, 13
    if data[10] & 0x80:
        i += 3 << ((data[10] & 7) + 1)
    while i < len(data):
        b = data[i]
        if b == 0x21:
            label = data[i + 1]
            if label == 0xF9:
                cs += struct.unpack_from("<H", data, i + 4)[0]
            i += 2
            while data[i]:
                i += data[i] + 1
            i += 1
        elif b == 0x2C:
            frames += 1
            flags = data[i + 9]
            i += 10
            if flags & 0x80:
                i += 3 << ((flags & 7) + 1)
            i += 1
            while data[i]:
                i += data[i] + 1
            i += 1
        else:
            break
    return frames, cs / 100


def webp_frames(data):
    """Frames and seconds of play of an animated WebP: its ANMF chunks' durations."""
    frames, ms, i = 0, 0, 12
    while i + 8 <= len(data):
        tag, size = data[i:i + 4], struct.unpack_from("<I", data, i + 4)[0]
        if tag == b"ANMF":
            frames += 1
            ms += int.from_bytes(data[i + 20:i + 23], "little")
        i += 8 + size + (size & 1)
    return frames, ms / 1000


def run(exe, page, out, bps, cpu):
    cmd = ["taskset", "-c", str(cpu), "/usr/bin/time", "-f", "%e %U %M", exe, "-q", "-a", f"-r{bps}", "-o", out, page]
    p = subprocess.run(cmd, capture_output=True, text=True)
    wall, user, rss = p.stderr.strip().splitlines()[-1].split()
    return float(user), int(rss)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build" / "release"))
    ap.add_argument("--bps", type=int, default=1200)
    ap.add_argument("--cpu", type=int, default=2)
    ap.add_argument("--pages", default=f"{ROOT.parent}/shared/archives,{ROOT.parent}/shared/corpus")
    ap.add_argument("--kinds", default="gif,webp")
    a = ap.parse_args()
    exe = os.path.join(a.build, "plrender", "plrender")
    pages = sorted(p for d in a.pages.split(",") if os.path.isdir(d) for p in pathlib.Path(d).iterdir())
    if not pages:
        sys.exit("no pages")
    with tempfile.TemporaryDirectory() as work:
        for kind in a.kinds.split(","):
            rows = []
            for page in pages:
                out = os.path.join(work, "x." + kind)
                user, rss = run(exe, str(page), out, a.bps, a.cpu)
                data = pathlib.Path(out).read_bytes()
                frames, play = (gif_frames if kind == "gif" else webp_frames)(data)
                play = max(play - HOLD, 0.1)
                user = max(user, 0.005)
                rows.append((page.name, frames, play, user, len(data), rss))
                print(f"{kind} {page.name:28} {frames:5} frames {play:8.1f} s play {user:6.2f} s work "
                      f"{play / user:7.0f}x {len(data) / 1024:8.0f} KiB {rss / 1024:6.1f} MiB")
            fr = sum(r[1] for r in rows) / sum(r[3] for r in rows)
            ratio = [r[2] / r[3] for r in rows]
            print(f"== {kind}: {len(rows)} pages at {a.bps} bits a second: {fr:.0f} frames a second of work; "
                  f"play per work median {statistics.median(ratio):.0f}x, lowest {min(ratio):.0f}x; "
                  f"median size {statistics.median(r[4] for r in rows) / 1024:.0f} KiB for "
                  f"{statistics.median(r[1] for r in rows):.0f} frames, "
                  f"{sum(r[4] for r in rows) / sum(r[1] for r in rows) / 1024:.1f} KiB a frame; "
                  f"peak memory median {statistics.median(r[5] for r in rows) / 1024:.1f} MiB, "
                  f"largest {max(r[5] for r in rows) / 1024:.1f} MiB (page of {max(rows, key=lambda r: r[5])[2]:.0f} s)")


if __name__ == "__main__":
    main()
