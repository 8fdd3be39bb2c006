"""zodizadive-write-battles throughput against writing the same bytes raw.

Writes about 100 MB of battles (random OU teams, random players) with the
writer, best of several runs, then times one Python f.write of the same
bytes to the same directory. Prints MB/s for both and the time ratio
(writer / raw write; the goal is a 100 MB file in a few seconds).
"""

import argparse
import os
import subprocess
import sys
import tempfile

from timing import best, machine

WRITER = os.path.join(os.path.dirname(sys.executable), "zodizadive-write-battles")


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--battles", type=int, default=16000)  # about 100 MB
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--player", default="random")
    args = ap.parse_args(argv)
    with tempfile.TemporaryDirectory() as tmp:
        out, raw = os.path.join(tmp, "battles.bin"), os.path.join(tmp, "raw.bin")
        cmd = [WRITER, "-q", "-n", str(args.battles), "-s", "1", "-p", args.player, "-o", out]
        t_writer = best(lambda: subprocess.run(cmd, check=True), args.runs)
        with open(out, "rb") as f:
            data = f.read()

        def write_raw():
            with open(raw, "wb") as f:
                f.write(data)

        t_raw = best(write_raw, args.runs)
    mb = len(data) / (1 << 20)
    print(machine())
    print(f"file: {mb:.0f} MB, {args.battles} battles")
    print(f"zodizadive-write-battles: {mb / t_writer:8.0f} MB/s ({t_writer:.2f} s)")
    print(f"raw f.write:              {mb / t_raw:8.0f} MB/s ({t_raw:.2f} s)")
    print(f"time ratio (writer / raw write): {t_writer / t_raw:.1f}  (goal: 100 MB in a few seconds)")
    return {"seconds": t_writer, "megabytes": mb, "ratio": t_writer / t_raw}


if __name__ == "__main__":
    main()
