#!/usr/bin/env python3
"""An X server of a test's own: Xvfb on a display number it picks itself.

As a module, for the Python tests and benchmarks:

    with PrivateXServer() as x:
        env["DISPLAY"] = x.display

As a program, for tests in other languages and for scripts:

    private_x_server.py [--screen WIDTHxHEIGHTxDEPTH]

prints the display (":N") on a line of its standard output once the server
answers a client, and stops the server when its standard input ends (its
starter closed it, or ended) or on SIGTERM.
"""

import argparse
import os
import select
import signal
import socket
import subprocess
import sys
import time

DEFAULT_SCREEN = "1024x768x24"
START_SECONDS = 30


class XServerError(Exception):
    pass


def answers(display, timeout):
    """Whether the X server of `display` (":N") answers a client's first
    request (the connection set-up) within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    path = "/tmp/.X11-unix/X" + display.lstrip(":")
    # Little-endian, protocol 11.0, no authorisation.
    setup = b"l\0" + (11).to_bytes(2, "little") + bytes(8)
    while time.monotonic() < deadline:
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
                client.settimeout(max(0.1, deadline - time.monotonic()))
                client.connect(path)
                client.sendall(setup)
                if client.recv(1):
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def stop_process(process, timeout=10):
    """Ends a started program: asks it to (SIGTERM), then makes it."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class PrivateXServer:
    def __init__(self, screen=DEFAULT_SCREEN):
        self.screen = screen
        self.display = None
        self._xvfb = None

    def start(self):
        read_fd, write_fd = os.pipe()
        try:
            # -noreset: an X server resets itself when its last client goes,
            # as the probe below does, and the test's first client may come
            # in the middle of that.
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
        finally:
            os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            # Xvfb writes its display number once it listens, or nothing
            # when it ends first.
            ready, _, _ = select.select([pipe], [], [], START_SECONDS)
            number = pipe.readline().strip() if ready else ""
        if not number:
            self.stop()
            raise XServerError("Xvfb did not start")
        self.display = ":" + number
        if not answers(self.display, START_SECONDS):
            self.stop()
            raise XServerError(f"Xvfb on {self.display} does not answer")
        return self

    def stop(self):
        stop_process(self._xvfb)
        self._xvfb = None

    def kill(self):
        """Takes the display away at once, as a crashed X server does."""
        if self._xvfb is not None:
            self._xvfb.kill()
            self._xvfb.wait(10)

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--screen", default=DEFAULT_SCREEN)
    args = parser.parse_args()
    # SIGTERM ends the wait below like the end of standard input.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        with PrivateXServer(args.screen) as x:
            print(x.display, flush=True)
            while sys.stdin.buffer.read(4096):
                pass
    except XServerError as error:
        print(f"private_x_server: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
