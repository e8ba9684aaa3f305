#!/usr/bin/env python3
"""Runs a program in an X server of its own (private_x_server.py):

    in_private_x_server.py PROGRAM [ARGUMENT...]

with DISPLAY naming the server and QT_QPA_PLATFORM=xcb, for the Qt tests
that need a real display from their start. Exits with the program's status,
and stops the server once the program has ended.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from private_x_server import PrivateXServer, XServerError  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with PrivateXServer() as x:
            env = dict(os.environ, DISPLAY=x.display, QT_QPA_PLATFORM="xcb")
            return subprocess.call(sys.argv[1:], env=env)
    except XServerError as error:
        print(f"in_private_x_server: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
