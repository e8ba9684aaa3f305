#!/usr/bin/env python3
"""Drives the real Torvek program in a private X server, as a user would.

Usage: user_session.py <torvek binary> <golden single-blade scene> <scenario>

Each scenario starts its own Xvfb and program, so one failure cannot spoil
the next. The program is driven with xdotool: mouse clicks on the known
control positions and the keyboard for dialogs and menus.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

# Window layout, in pixels inside the client area (below the menu bar).
OPTION1 = (8 + 20, 32 + 6)       # "Single Blade"
COMMAND1 = (296 + 48, 8 + 107)   # the picture button
COMMAND1_RECT = (296, 8, 97, 215)  # its left, top, width and height
BLADE_TEXTURE = (8 + 60, 72 + 10)  # the blade texture box
CLIENT_HEIGHT = 422

ASK_TITLE = "You Need To Save The File First"
SORRY_TITLE = "You Can't Render Then"
ERROR_TITLE = "Torvek Error"


class Failure(Exception):
    pass


class Session:
    def __init__(self, binary, workdir):
        self.workdir = workdir
        self.env = dict(os.environ)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.xvfb = self._start_xvfb()
        self.env.update({
            "HOME": os.path.join(workdir, "home"),
            "XDG_CONFIG_HOME": os.path.join(workdir, "home", ".config"),
            "XDG_RUNTIME_DIR": os.path.join(workdir, "run"),
            "QT_QPA_PLATFORM": "xcb",
            "TMPDIR": os.path.join(workdir, "tmp"),
        })
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        os.makedirs(self.env["TMPDIR"], exist_ok=True)
        self.binary = binary
        self.app = None
        try:
            self.start()
        except BaseException:
            self.close()
            raise

    def start(self):
        self.app = subprocess.Popen([os.path.abspath(self.binary)], env=self.env,
                                    cwd=self.workdir, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
        self._find_main_window()

    def _find_main_window(self):
        self.window = self.wait_window("^Torvek$")
        geometry = self.xdo_output("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in geometry.split())
        self.menu_height = int(values["HEIGHT"]) - CLIENT_HEIGHT
        if not 10 <= self.menu_height <= 60:
            raise Failure(f"unexpected window height {values['HEIGHT']}")

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display
        return xvfb

    def close(self):
        for proc in (self.app, self.xvfb):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def xdo_output(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True,
                              capture_output=True, text=True).stdout.strip()

    def find_windows(self, name):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                env=self.env, capture_output=True, text=True)
        return result.stdout.split()

    def wait_window(self, name, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.app.poll() is not None:
                raise Failure(f"the program ended while waiting for {name!r}: "
                              + self.app.stderr.read().decode(errors="replace"))
            found = self.find_windows(name)
            if found:
                time.sleep(0.3)  # let the toolkit finish mapping and focusing it
                return found[-1]
            time.sleep(0.1)
        raise Failure(f"no window named {name!r} appeared")

    def wait_gone(self, name, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.find_windows(name):
                return
            time.sleep(0.1)
        raise Failure(f"window {name!r} did not go away")

    def focus(self, window):
        # There is no window manager: give the window the input focus directly.
        self.xdo("windowfocus", "--sync", window)

    def click(self, x, y):
        self.focus(self.window)
        self.xdo("mousemove", "--sync", str(x), str(y + self.menu_height))
        self.xdo("click", "1")

    def keys(self, *keys):
        self.xdo("key", "--delay", "50", *keys)

    def type_text(self, text):
        self.xdo("type", "--delay", "20", text)

    def answer_question(self, yes):
        box = self.wait_window("^" + ASK_TITLE + "$")
        self.focus(box)
        self.keys("alt+y" if yes else "Escape")
        self.wait_gone("^" + ASK_TITLE + "$")

    def dismiss(self, title):
        box = self.wait_window("^" + title + "$")
        self.focus(box)
        self.keys("Return")
        self.wait_gone("^" + title + "$")

    def file_dialog(self, path):
        # The toolkit's own dialog: its file name field has the focus.
        dialog = self.wait_window("^(Save As|Open|Save File|Open File)$")
        self.focus(dialog)
        self.keys("ctrl+a")
        self.type_text(path)
        self.keys("Return")
        self.wait_gone("^(Save As|Open|Save File|Open File)$")

    def menu(self, *keys):
        self.focus(self.window)
        self.keys(*keys)

    def caption(self):
        return self.xdo_output("getwindowname", self.window)

    def wait_caption(self, expected, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.caption() == expected:
                return
            time.sleep(0.1)
        raise Failure(f"caption is {self.caption()!r}, expected {expected!r}")


def wait_file(path, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return
        time.sleep(0.2)
    raise Failure(f"{path} was not made")


def check(condition, message):
    if not condition:
        raise Failure(message)


def generate_save_and_render(s, golden):
    folder = os.path.join(s.workdir, "my scenes")
    os.makedirs(folder)
    target = os.path.join(folder, "axe.pov")
    s.click(*OPTION1)
    s.click(*COMMAND1)
    s.answer_question(yes=True)
    s.file_dialog(target)
    s.wait_caption("Torvek axe.pov")
    wait_file(target, 10)
    with open(target, "rb") as f, open(golden, "rb") as g:
        check(f.read() == g.read(), "the saved scene differs from the single-blade scene")
    wait_file(os.path.join(folder, "axe.png"), 120)


def open_and_save_keeps_bytes(s, _golden):
    original = os.path.join(s.workdir, "latin.pov")
    copy = os.path.join(s.workdir, "copy.pov")
    data = b"// Sch\xe4rfe der Klinge\r\nbackground {color Black}\r\n// \xa9 1999\r\n"
    with open(original, "wb") as f:
        f.write(data)
    s.menu("alt+f", "o")
    s.file_dialog(original)
    s.wait_caption("Torvek latin.pov")
    s.menu("alt+f", "s")
    s.file_dialog(copy)
    s.wait_caption("Torvek copy.pov")
    wait_file(copy, 10)
    with open(copy, "rb") as f:
        check(f.read() == data, "File > Save changed the bytes of the opened file")


def render_no_opens_no_dialog(s, _golden):
    s.menu("alt+r")
    s.answer_question(yes=False)
    s.wait_window("^" + SORRY_TITLE + "$")
    check(not s.find_windows("^(Save As|Save File)$"), "a save dialog opened after No")
    s.dismiss(SORRY_TITLE)
    check(s.caption() == "Torvek", "the caption changed after No")


def open_device_shows_error(s, _golden):
    s.menu("alt+f", "o")
    s.file_dialog("/dev/zero")
    s.dismiss(ERROR_TITLE)
    check(s.caption() == "Torvek", "a failed open changed the caption")
    # The window still answers.
    s.menu("alt+r")
    s.answer_question(yes=False)
    s.dismiss(SORRY_TITLE)


def render_typo_shows_error(s, golden):
    folder = os.path.join(s.workdir, "scenes")
    os.makedirs(folder)
    target = os.path.join(folder, "typo.pov")
    s.click(*OPTION1)
    s.click(*BLADE_TEXTURE)
    s.keys("ctrl+a")
    s.type_text("Chrome_Metl")
    s.click(*COMMAND1)
    s.answer_question(yes=True)
    s.file_dialog(target)
    s.wait_caption("Torvek typo.pov")
    s.dismiss(ERROR_TITLE)
    check(os.listdir(folder) == ["typo.pov"], f"the failed render left {os.listdir(folder)}")
    # The editor holds line 82, where the error is, selected whole: Delete
    # takes it out, and the saved copy shows it.
    s.menu("Delete")
    copy = os.path.join(s.workdir, "copy.pov")
    s.menu("alt+f", "s")
    s.file_dialog(copy)
    s.wait_caption("Torvek copy.pov")
    wait_file(copy, 10)
    with open(golden, "rb") as g:
        lines = g.read().replace(b"Chrome_Metal", b"Chrome_Metl").splitlines(keepends=True)
    with open(copy, "rb") as f:
        check(f.read() == b"".join(lines[:81] + lines[82:]),
              "the editor did not have line 82 selected after the error")


def exit_while_rendering(s, golden):
    folder = os.path.join(s.workdir, "scenes")
    os.makedirs(folder)
    target = os.path.join(folder, "axe.pov")
    # The axe, and a few seconds of parsing, so that Torvek ends first.
    slow = os.path.join(s.workdir, "slow.pov")
    with open(golden, "rb") as g, open(slow, "wb") as f:
        f.write(g.read() + b"#declare I = 0;\n#while (I < 1000000) #declare I = I + 1; #end\n")
    s.menu("alt+f", "o")
    s.file_dialog(slow)
    s.menu("alt+r")
    s.answer_question(yes=True)
    s.file_dialog(target)
    s.wait_caption("Torvek axe.pov")
    s.menu("alt+f", "x")
    s.app.wait(10)
    check(not os.path.exists(os.path.join(folder, "axe.png")),
          "the render ended before Torvek did; nothing was shown")
    # The render goes on without Torvek and still puts its picture in place.
    wait_file(os.path.join(folder, "axe.png"), 120)
    deadline = time.monotonic() + 10
    while sorted(os.listdir(folder)) != ["axe.png", "axe.pov"] and time.monotonic() < deadline:
        time.sleep(0.1)
    check(sorted(os.listdir(folder)) == ["axe.png", "axe.pov"],
          f"the render left {sorted(os.listdir(folder))}")



def button_colour(s):
    """The mean red, green and blue (0 to 1) of the picture button on screen."""
    left, top, width, height = COMMAND1_RECT
    shot = os.path.join(s.workdir, "button.png")
    subprocess.run(["import", "-window", s.window, "-crop",
                    f"{width}x{height}+{left}+{top + s.menu_height}", "+repage", shot],
                   env=s.env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    means = subprocess.run(["convert", shot, "-format", "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]",
                            "info:"], check=True, capture_output=True, text=True).stdout
    return [float(v) for v in means.split()]


def wait_button(s, wanted, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        colour = button_colour(s)
        if wanted(*colour):
            return
        time.sleep(0.2)
    raise Failure(f"the picture button never showed {what}: mean colour {colour}")


# The fixed pictures stand on light grey; the preview of the initial design
# on its black background, the blade in grey metal or in gold.
def is_fixed_picture(r, g, b):
    return min(r, g, b) > 0.6


def is_chrome_preview(r, g, b):
    return max(r, g, b) < 0.4 and abs(r - b) < 0.02


def is_gold_preview(r, g, b):
    return max(r, g, b) < 0.4 and r - b > 0.04


def processes_working_in(folder):
    """The processes whose working folder is inside `folder`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            cwd = os.readlink(f"/proc/{pid}/cwd")
        except OSError:
            continue
        if cwd.startswith(folder + os.sep):
            found.append(pid)
    return found


def live_preview_follows_the_design(s, _golden):
    runtime = s.env["XDG_RUNTIME_DIR"]
    s.click(*OPTION1)
    wait_button(s, is_fixed_picture, "the fixed single-blade picture")
    s.menu("alt+v", "l")
    wait_button(s, is_chrome_preview, "the Chrome_Metal preview")
    s.click(*BLADE_TEXTURE)
    s.keys("ctrl+a")
    s.type_text("Gold_Metal")
    wait_button(s, is_gold_preview, "the Gold_Metal preview")
    check(any(n.startswith("torvek-preview-") for n in os.listdir(runtime)),
          "the preview renders somewhere else than in the session's runtime folder")
    check(processes_working_in(runtime), "no povray waits for the next change")
    s.menu("alt+f", "x")
    try:
        s.app.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("File > Exit did not end the program")
    check(not os.listdir(runtime), "the preview's files are still there after the end")
    check(not processes_working_in(runtime), "a preview povray outlived the program")
    # The next run starts with the preview on.
    s.start()
    s.click(*OPTION1)
    wait_button(s, is_chrome_preview, "the preview after a restart")


# Scenarios that end the program themselves.
ENDS_PROGRAM = {"exit_while_rendering"}


SCENARIOS = {
    "generate_save_and_render": generate_save_and_render,
    "open_and_save_keeps_bytes": open_and_save_keeps_bytes,
    "render_no_opens_no_dialog": render_no_opens_no_dialog,
    "open_device_shows_error": open_device_shows_error,
    "render_typo_shows_error": render_typo_shows_error,
    "exit_while_rendering": exit_while_rendering,
    "live_preview_follows_the_design": live_preview_follows_the_design,
}


def main():
    binary, golden, name = sys.argv[1:4]
    for tool in ("Xvfb", "xdotool", "povray"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed", file=sys.stderr)
            return 1
    workdir = tempfile.mkdtemp(prefix="torvek-e2e-")
    session = None
    try:
        session = Session(binary, workdir)
        SCENARIOS[name](session, golden)
        if name not in ENDS_PROGRAM:
            check(session.app.poll() is None, "the program ended")
        print(f"{name}: passed")
        return 0
    except (Failure, OSError, subprocess.CalledProcessError) as error:
        print(f"{name}: {error}", file=sys.stderr)
        return 1
    finally:
        if session:
            session.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
