#!/usr/bin/env python3
"""Start-up of Torvek beside an empty Qt Widgets program, in one Xvfb session.

Usage: bench/startup.py [BUILD_DIR] [--runs N]

Times both start-up programs of bench/ to their first frame with hyperfine,
then reads each one's peak resident memory (printed by the program itself)
over a few runs, and prints the ratios against the goals.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

TIME_GOAL = 1.4
MEMORY_GOAL = 1.25


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        display = pipe.readline().strip()
    if not display:
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + display


def peak_memory_kib(program, env, runs):
    peaks = []
    for _ in range(runs):
        out = subprocess.run([program], env=env, check=True, capture_output=True, text=True).stdout
        peaks.append(int(out.split("peak_rss_kib")[1].split()[0]))
    return statistics.median(peaks)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=40)
    args = parser.parse_args()

    torvek = os.path.join(args.build, "bench", "torvek_startup")
    empty = os.path.join(args.build, "bench", "torvek_startup_empty")
    for program in (torvek, empty):
        if not os.access(program, os.X_OK):
            sys.exit(f"missing {program}: build the targets torvek_startup and torvek_startup_empty")

    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
            report = os.path.join(runtime, "times.json")
            subprocess.run(["hyperfine", "-N", "--warmup", "5", "--runs", str(args.runs),
                            "--export-json", report, "-n", "torvek", torvek, "-n", "empty", empty],
                           env=env, check=True)
            with open(report) as f:
                results = {r["command"]: r for r in json.load(f)["results"]}
            memory = {name: peak_memory_kib(program, env, 9)
                      for name, program in (("torvek", torvek), ("empty", empty))}
    finally:
        xvfb.terminate()
        xvfb.wait()

    t, e = results["torvek"]["median"], results["empty"]["median"]
    print()
    print(f"start-up to first frame (median): torvek {t * 1000:.1f} ms, empty {e * 1000:.1f} ms, "
          f"ratio {t / e:.2f} (goal <= {TIME_GOAL})")
    print(f"peak resident memory (median):    torvek {memory['torvek'] / 1024:.1f} MiB, "
          f"empty {memory['empty'] / 1024:.1f} MiB, ratio {memory['torvek'] / memory['empty']:.2f} "
          f"(goal <= {MEMORY_GOAL})")
    return 0 if t / e <= TIME_GOAL and memory["torvek"] / memory["empty"] <= MEMORY_GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
