#!/usr/bin/env python3
"""The program's command line, run on the real binary.

Usage: command_line_test.py <torvek binary>

Each row starts the program with some arguments, with or without a display,
and checks its exit status and what it printed. A row that opened the window
would not end by itself: the time limit catches it.
"""

import os
import re
import subprocess
import sys

NO_DISPLAY = {}                                  # no DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM
OFFSCREEN = {"QT_QPA_PLATFORM": "offscreen"}     # a platform that needs no server
GERMAN = {"LANGUAGE": "de"}
FRENCH = {"LANGUAGE": "fr"}

# name, arguments, environment, exit status, stdout pattern, stderr pattern
ROWS = [
    ("help without display", ["--help"], NO_DISPLAY, 0,
     r"^Usage: torvek \[options\] \[FILE\]\n(.*\n)*  -h, --help .*\n  -v, --version .*\n\n"
     r"Arguments:\n  FILE +The POV-Ray scene to open at the start, as File > Open would\.\n$", r"^$"),
    ("short help", ["-h"], NO_DISPLAY, 0, r"^Usage: torvek ", r"^$"),
    ("help with a display", ["--help"], OFFSCREEN, 0, r"^Usage: torvek ", r"^$"),
    ("version without display", ["--version"], NO_DISPLAY, 0, r"^torvek \d+\.\d+\.\d+\n$", r"^$"),
    ("short version", ["-v"], NO_DISPLAY, 0, r"^torvek \d+\.\d+\.\d+\n$", r"^$"),
    ("version with a display", ["--version"], OFFSCREEN, 0, r"^torvek \d+\.\d+\.\d+\n$", r"^$"),
    ("version after a Qt option", ["-platform", "offscreen", "--version"], NO_DISPLAY, 0,
     r"^torvek \d", r"^$"),
    ("Qt options pass", ["-style", "Fusion", "-name", "axe", "-reverse", "--version"], NO_DISPLAY,
     0, r"^torvek \d", r"^$"),
    ("unknown option", ["--frobnicate"], OFFSCREEN, 2, r"^$",
     r"^torvek: Unknown option 'frobnicate'\.\nTry 'torvek --help' for more\.\n$"),
    ("unknown option without display", ["--frobnicate"], NO_DISPLAY, 2, r"^$",
     r"Unknown option 'frobnicate'"),
    ("unknown option before help", ["--frobnicate", "--help"], OFFSCREEN, 2, r"^$",
     r"Unknown option"),
    ("two files", ["axe.pov", "b.pov"], OFFSCREEN, 2, r"^$",
     r"^torvek: more than one file given \('axe\.pov', 'b\.pov'\): Torvek opens one file at a "
     r"time\.\nTry 'torvek --help' for more\.\n$"),
    ("three files without display", ["a.pov", "b.pov", "c.pov"], NO_DISPLAY, 2, r"^$",
     r"more than one file given \('a\.pov', 'b\.pov', 'c\.pov'\)"),
    ("a file and an unknown option", ["axe.pov", "--frobnicate"], OFFSCREEN, 2, r"^$",
     r"^torvek: Unknown option 'frobnicate'\."),
    ("help with a file", ["axe.pov", "--help"], NO_DISPLAY, 0, r"^Usage: torvek ", r"^$"),
    ("a file without display", ["axe.pov"], NO_DISPLAY, 1, r"^$", r"^torvek: no display: "),
    ("Qt option without its value", ["-style"], OFFSCREEN, 2, r"^$", r"Missing value after '-style'"),
    ("no display at all", [], NO_DISPLAY, 1, r"^$",
     r"^torvek: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; [^\n]*\n$"),
    # Display 99999 has no X server: its socket cannot exist.
    ("display that cannot be opened", [], {"DISPLAY": ":99999"}, 1, r"^$",
     r"^torvek: cannot open the display: could not connect to display :99999\n$"),
    ("Wayland display that cannot be opened", [], {"WAYLAND_DISPLAY": "wayland-99999"}, 1,
     r"^$", r"^torvek: cannot open the display: [^\n]*\n$"),
    # In the user's language: Torvek's texts and Qt's own headings.
    ("help in German", ["--help"], GERMAN, 0,
     r"^Aufruf: torvek \[Optionen\] \[FILE\]\nEntwirft eine Streitaxt (.*\n)*Optionen:\n"
     r"  -h, --help +Zeigt diese Hilfe an und beendet das Programm\.\n(.*\n)*\nArgumente:\n"
     r"  FILE +Beim Start zu \u00f6ffnende POV-Ray-Szene \(wie Datei > \u00d6ffnen\)\.\n$",
     r"^$"),
    ("help in French", ["--help"], FRENCH, 0,
     r"^Utilisation : torvek \[options\] \[FILE\]\nCon\u00e7oit une hache de guerre ", r"^$"),
    ("version in German", ["--version"], GERMAN, 0, r"^torvek \d+\.\d+\.\d+\n$", r"^$"),
    ("two files in German", ["axe.pov", "b.pov"], {**GERMAN, **OFFSCREEN}, 2, r"^$",
     r"^torvek: mehr als eine Datei angegeben \(\u201eaxe\.pov', 'b\.pov\u201c\): Torvek "
     r"\u00f6ffnet jeweils nur eine Datei\.\nMehr dazu mit \u201etorvek --help\u201c\.\n$"),
    ("unknown option in French", ["--frobnicate"], {**FRENCH, **OFFSCREEN}, 2, r"^$",
     r"^torvek: Option inconnue \"frobnicate\"\.\nEssayez \u00ab torvek --help \u00bb "),
    ("no display in German", [], GERMAN, 1, r"^$",
     r"^torvek: keine Anzeige: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt; "),
    ("display that cannot be opened in German", [], {**GERMAN, "DISPLAY": ":99999"}, 1, r"^$",
     r"^torvek: Die Anzeige kann nicht ge\u00f6ffnet werden: could not connect to display "
     r":99999\n$"),
    ("untranslated language", ["--help"], {"LANGUAGE": "sv"}, 0, r"^Usage: torvek ", r"^$"),
]


def run(binary, arguments, extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(extra)
    return subprocess.run([binary] + arguments, env=env, capture_output=True, text=True,
                          timeout=20)


def main():
    binary = sys.argv[1]
    failures = 0
    for name, arguments, env, status, out, err in ROWS:
        try:
            result = run(binary, arguments, env)
        except subprocess.TimeoutExpired:
            print(f"FAIL {name}: still running after 20 s (a window opened?)")
            failures += 1
            continue
        problems = []
        if result.returncode != status:
            problems.append(f"exit status {result.returncode}, expected {status}")
        if not re.search(out, result.stdout):
            problems.append(f"stdout {result.stdout!r} does not match {out!r}")
        if not re.search(err, result.stderr):
            problems.append(f"stderr {result.stderr!r} does not match {err!r}")
        print(("FAIL " if problems else "PASS ") + name + "".join("\n  " + p for p in problems))
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
