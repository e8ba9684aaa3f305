#!/usr/bin/env python3
"""Start-up of Torvek beside an empty Qt Widgets program, in one Xvfb session.

Usage: bench/startup.py [BUILD_DIR] [--runs N]

Both start-up programs of bench/ end themselves at their first frame. They
are run in turns (torvek, empty, empty, torvek, ...), so that a slower or
busier moment of the machine falls on both alike; each run's wall time and
peak resident memory (from wait4) are taken, and the medians and the median
of the per-pair time ratios are compared with the goals.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

# The helper is imported from the source tree, which stays as it is.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from private_x_server import PrivateXServer, XServerError  # noqa: E402

TIME_GOAL = 1.4
MEMORY_GOAL = 1.25


def run_once(program, env):
    """Wall time in seconds and peak resident memory in KiB of one run."""
    start = time.perf_counter()
    child = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{program} ended with {child.returncode}")
    return elapsed, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?",
                        default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=40, help="pairs of runs")
    args = parser.parse_args()

    programs = {"torvek": os.path.join(args.build, "bench", "torvek_startup"),
                "empty": os.path.join(args.build, "bench", "torvek_startup_empty")}
    for program in programs.values():
        if not os.access(program, os.X_OK):
            sys.exit(f"missing {program}: build the targets torvek_startup and "
                     "torvek_startup_empty")

    times = {name: [] for name in programs}
    memory = {name: [] for name in programs}
    ratios = []
    try:
        x_server = PrivateXServer().start()
    except XServerError as error:
        sys.exit(str(error))
    display = x_server.display
    try:
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       XDG_RUNTIME_DIR=runtime)
            for program in programs.values():
                for _ in range(3):
                    run_once(program, env)
            for i in range(args.runs):
                order = ["torvek", "empty"] if i % 2 == 0 else ["empty", "torvek"]
                pair = {}
                for name in order:
                    pair[name], peak = run_once(programs[name], env)
                    times[name].append(pair[name])
                    memory[name].append(peak)
                ratios.append(pair["torvek"] / pair["empty"])
    finally:
        x_server.stop()

    t, e = (statistics.median(times[n]) * 1000 for n in ("torvek", "empty"))
    m, me = (statistics.median(memory[n]) / 1024 for n in ("torvek", "empty"))
    time_ratio = statistics.median(ratios)
    print(f"{args.runs} pairs of runs under Xvfb {display}")
    print(f"start-up to first frame, median: torvek {t:.1f} ms, empty {e:.1f} ms; "
          f"median ratio {time_ratio:.2f} (goal <= {TIME_GOAL})")
    print(f"peak resident memory, median:    torvek {m:.1f} MiB, empty {me:.1f} MiB; "
          f"ratio {m / me:.2f} (goal <= {MEMORY_GOAL})")
    return 0 if time_ratio <= TIME_GOAL and m / me <= MEMORY_GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
