#!/usr/bin/env python3
"""Drives the real Torvek program in a private X server, as a user would.

Usage: user_session.py <torvek binary> <golden single-blade scene> <scenario>

Each scenario starts its own Xvfb and program, so one failure cannot spoil
the next. The program is driven with xdotool: mouse clicks on the known
control positions and the keyboard for dialogs and menus.
"""

import itertools
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

# The helper is imported from the source tree, which stays as it is.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from private_x_server import PrivateXServer, XServerError, stop_process  # noqa: E402
from xdotool_hands import XdotoolHands  # noqa: E402

# Window layout, in pixels inside the client area (below the menu bar).
OPTION1 = (8 + 20, 32 + 6)       # "Single Blade"
OPTION2 = (92 + 20, 32 + 6)      # "Double Blade"
COMMAND1 = (296 + 48, 8 + 107)   # the picture button
COMMAND1_RECT = (296, 8, 97, 215)  # its left, top, width and height
BLADE_TEXTURE = (8 + 60, 72 + 10)  # the blade texture box
EDITOR = (200, 300)              # inside the scene editor
CLIENT_HEIGHT = 422

ASK_TITLE = "You Need To Save The File First"
SORRY_TITLE = "You Can't Render Then"
DESIGN_FROM_SCENE_TITLE = "Design from Scene"
ERROR_TITLE = "Torvek Error"
RENDERS_TITLE = "Renders"


class Failure(Exception):
    pass


def _default_signals():
    # As in a desktop session, whatever the test runner ignores.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


class Session(XdotoolHands):
    def __init__(self, binary, workdir):
        self.workdir = workdir
        self.env = dict(os.environ)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.x_server = PrivateXServer().start()
        self.env.update({
            "DISPLAY": self.x_server.display,
            "HOME": os.path.join(workdir, "home"),
            "XDG_CONFIG_HOME": os.path.join(workdir, "home", ".config"),
            "XDG_RUNTIME_DIR": os.path.join(workdir, "run"),
            "QT_QPA_PLATFORM": "xcb",
            "TMPDIR": os.path.join(workdir, "tmp"),
        })
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        os.makedirs(self.env["TMPDIR"], exist_ok=True)
        # The desktop's opener, as Qt starts it for a file to show: a
        # stand-in that writes down what it was asked to open.
        self.opened = os.path.join(self.env["HOME"], "opened")
        stand_ins = os.path.join(self.env["HOME"], "bin")
        os.makedirs(stand_ins)
        opener = os.path.join(stand_ins, "xdg-open")
        with open(opener, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{self.opened}'\n")
        os.chmod(opener, 0o755)
        self.env["PATH"] = stand_ins + os.pathsep + self.env.get("PATH", "")
        self.binary = binary
        self.app = None
        self.held = []  # processes the test stopped, ended with the session
        try:
            self.start()
        except BaseException:
            self.close()
            raise

    def start(self, arguments=(), caption="Torvek"):
        self.app = subprocess.Popen([os.path.abspath(self.binary), *arguments], env=self.env,
                                    cwd=self.workdir, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, preexec_fn=_default_signals)
        self._find_main_window(caption)

    def restart(self, arguments, caption):
        """Ends the program and starts it again with a command line."""
        self.app.terminate()
        self.app.wait(10)
        self.start(arguments, caption)

    def _find_main_window(self, caption):
        self.window = self.wait_window("^" + re.escape(caption) + "$")
        geometry = self.xdo_output("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in geometry.split())
        self.menu_height = int(values["HEIGHT"]) - CLIENT_HEIGHT
        if not 10 <= self.menu_height <= 60:
            raise Failure(f"unexpected window height {values['HEIGHT']}")

    def close(self):
        for pid in self.held:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        stop_process(self.app)
        self.x_server.stop()

    def wait_window(self, name, timeout=20):
        """The newest visible window named `name`: xdotool waits until one is
        mapped (search --sync), or the program ends first."""
        if self.app.poll() is not None:
            self._ended_while_waiting_for(name)
        ended = os.pidfd_open(self.app.pid)
        search = subprocess.Popen(["xdotool", "search", "--sync", "--onlyvisible", "--name", name],
                                  env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            ready, _, _ = select.select([search.stdout, ended], [], [], timeout)
            found = search.stdout.read().split() if search.stdout in ready else []
        finally:
            os.close(ended)
            stop_process(search)
            search.stdout.close()
        if found:
            return found[-1]
        if self.app.poll() is not None:
            self._ended_while_waiting_for(name)
        raise Failure(f"no window named {name!r} appeared")

    def _ended_while_waiting_for(self, name):
        raise Failure(f"the program ended while waiting for {name!r}: "
                      + self.app.stderr.read().decode(errors="replace"))

    def wait_gone(self, name, timeout=10):
        if not wait_until(lambda: not self.find_windows(name), timeout):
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
        if not wait_until(lambda: self.caption() == expected, timeout):
            raise Failure(f"caption is {self.caption()!r}, expected {expected!r}")


def wait_until(done, timeout, every=0.1):
    """Looks at `done()` every `every` seconds until it gives something true,
    and gives that; None when `timeout` seconds went by first. For what
    nothing announces to the test: a file, a caption, a button's pixels, a
    process of the program's."""
    deadline = time.monotonic() + timeout
    while True:
        found = done()
        if found:
            return found
        if time.monotonic() >= deadline:
            return None
        time.sleep(every)


def wait_file(path, timeout):
    if not wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, timeout,
                      every=0.2):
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


def regenerate_and_save(s, target):
    """Clicks the picture button, which writes the scene of the design the
    controls hold, declines the render and saves the editor's text."""
    s.click(*COMMAND1)
    s.answer_question(yes=False)
    s.dismiss(SORRY_TITLE)
    s.menu("alt+f", "s")
    s.file_dialog(target)
    s.wait_caption("Torvek " + os.path.basename(target))
    wait_file(target, 10)
    with open(target, "rb") as f:
        return f.read()


def open_scene_into_design(s, golden):
    """File > Open loads a scene Torvek wrote and moves no control: the
    picture button then writes the design the controls held. After File >
    New, File > Design from Scene on the empty editor says why it moves
    nothing; the scene, the second of the recent scenes after a save, opens
    from there, and Design from Scene puts its design on the controls: the
    picture button then writes the very same scene. Help > About Torvek
    shows and goes."""
    with open(golden, "rb") as g:
        scene = (g.read().replace(b"color Black", b"color Gold")
                 .replace(b"Chrome_Metal", b"Rusty_Iron")
                 .replace(b"{T_Wood1 ", b"{ T_Wood5  "))
    opened = os.path.join(s.workdir, "my axe.pov")
    with open(opened, "wb") as f:
        f.write(scene)
    # Another design on the controls first: a double blade.
    s.click(*OPTION2)
    s.menu("alt+f", "o")
    s.file_dialog(opened)
    s.wait_caption("Torvek my axe.pov")
    check(regenerate_and_save(s, os.path.join(s.workdir, "again.pov")) != scene,
          "File > Open moved the design controls")
    # File > New: the controls and the editor as at the start.
    s.menu("ctrl+n")
    s.wait_caption("Torvek")
    s.menu("alt+f", "d")
    s.dismiss(DESIGN_FROM_SCENE_TITLE)
    # The recent scenes, newest first: again.pov, then my axe.pov.
    s.menu("alt+f", "r", "2")
    s.wait_caption("Torvek my axe.pov")
    s.menu("alt+f", "d")
    check(regenerate_and_save(s, os.path.join(s.workdir, "third.pov")) == scene,
          "File > Design from Scene did not bring back the scene's design")
    s.menu("alt+h", "a")
    about = s.wait_window("^About Torvek$")
    s.focus(about)
    s.keys("Escape")
    s.wait_gone("^About Torvek$")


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
    start_slow_render(s, golden, folder)
    s.menu("alt+f", "x")
    s.app.wait(10)
    check(not os.path.exists(os.path.join(folder, "axe.png")),
          "the render ended before Torvek did; nothing was shown")
    # The render goes on without Torvek and still puts its picture in place.
    wait_file(os.path.join(folder, "axe.png"), 120)
    wait_until(lambda: sorted(os.listdir(folder)) == ["axe.png", "axe.pov"], 10)
    check(sorted(os.listdir(folder)) == ["axe.png", "axe.pov"],
          f"the render left {sorted(os.listdir(folder))}")



def renders_window_cancels_and_opens(s, golden):
    """View > Renders opens by itself when a render starts; Cancel (Alt+C)
    ends povray and leaves the folder as it was; a finished render's Open
    (Alt+O) asks the desktop to open its picture."""
    folder = os.path.join(s.workdir, "scenes")
    start_slow_render(s, golden, folder, loops=20000000)
    renders = s.wait_window("^" + RENDERS_TITLE + "$")
    check(wait_until(lambda: povrays_under(folder), 30), "povray did not start")
    s.focus(renders)
    s.keys("alt+c")
    check(wait_until(lambda: not povrays_under(folder), 20), "Cancel did not end povray")
    check(wait_until(lambda: sorted(os.listdir(folder)) == ["axe.pov"], 10),
          f"the cancelled render left {sorted(os.listdir(folder))}")

    done = os.path.join(s.workdir, "done")
    os.makedirs(done)
    s.menu("alt+r")
    s.answer_question(yes=True)
    s.file_dialog(os.path.join(done, "axe.pov"))
    wait_file(os.path.join(done, "axe.png"), 120)
    # Its row offers Open once it has seen the picture in place.
    wanted = "file://" + urllib.parse.quote(os.path.join(done, "axe.png"))

    def opened():
        s.focus(renders)
        s.keys("alt+o")
        return os.path.exists(s.opened)

    check(wait_until(opened, 20, every=0.5), "Open asked the desktop for nothing")
    with open(s.opened) as f:
        asked = f.read().split()
    check(asked[:1] == [wanted], f"Open asked for {asked!r}")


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
    colour = []

    def shows():
        colour[:] = button_colour(s)
        return wanted(*colour)

    if not wait_until(shows, timeout, every=0.2):
        raise Failure(f"the picture button never showed {what}: mean colour {colour}")


# The fixed pictures stand on light grey; the preview of the initial design
# on its black background, the blade in grey metal or in gold.
def is_fixed_picture(r, g, b):
    return min(r, g, b) > 0.6


def is_chrome_preview(r, g, b):
    return max(r, g, b) < 0.4 and abs(r - b) < 0.02


def is_gold_preview(r, g, b):
    return max(r, g, b) < 0.4 and r - b > 0.04


def povrays_under(folder):
    """The povray processes working in the folder or below it."""
    folder = os.path.realpath(folder)
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as comm:
                if comm.read().strip() != "povray":
                    continue
            cwd = os.readlink(f"/proc/{pid}/cwd")
        except OSError:
            continue
        if cwd == folder or cwd.startswith(folder + os.sep):
            found.append(int(pid))
    return found


def torvek_files(folder):
    """What Torvek put in the folder (the preview's folder, a render's
    working folder); whatever else the session keeps there (a desktop's
    D-Bus makes dbus-1) is none of the test's business."""
    return sorted(n for n in os.listdir(folder) if n.startswith("torvek-"))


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
    check(povrays_under(runtime), "no povray waits for the next change")
    s.menu("alt+f", "x")
    try:
        s.app.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("File > Exit did not end the program")
    check(not torvek_files(runtime), "the preview's files are still there after the end")
    check(not povrays_under(runtime), "a preview povray outlived the program")
    # The next run starts with the preview on.
    s.start()
    s.click(*OPTION1)
    wait_button(s, is_chrome_preview, "the preview after a restart")


def command_line_opens_file(s, _golden):
    # A name relative to the folder Torvek starts in, with a blank, holding
    # Latin-1 and CRLF: the editor must hold exactly its bytes.
    folder = os.path.join(s.workdir, "my scenes")
    os.makedirs(folder)
    data = b"// Sch\xe4rfe der Klinge\r\nbackground {color Black}\r\n"
    with open(os.path.join(folder, "latin axe.pov"), "wb") as f:
        f.write(data)
    s.restart([os.path.join("my scenes", "latin axe.pov")], "Torvek latin axe.pov")
    copy = os.path.join(s.workdir, "copy.pov")
    s.menu("alt+f", "s")
    s.file_dialog(copy)
    s.wait_caption("Torvek copy.pov")
    wait_file(copy, 10)
    with open(copy, "rb") as f:
        check(f.read() == data, "the editor did not hold the bytes of the file on the command line")
    # A name that is no UTF-8 opens by its bytes; the caption shows U+FFFD.
    odd = os.path.join(os.fsencode(folder), b"axe-\xe4.pov")
    with open(odd, "wb") as f:
        f.write(b"// named in Latin-1\n")
    s.restart([odd], "Torvek axe-\ufffd.pov")
    copy = os.path.join(s.workdir, "copy2.pov")
    s.menu("alt+f", "s")
    s.file_dialog(copy)
    s.wait_caption("Torvek copy2.pov")
    wait_file(copy, 10)
    with open(copy, "rb") as f:
        check(f.read() == b"// named in Latin-1\n", "the file named in Latin-1 did not open")


def command_line_refuses_what_it_cannot_open(s, _golden):
    unreadable = "/proc/sys/vm/compact_memory"  # write-only, even for root
    cases = [os.path.join(s.workdir, "gone.pov"), s.workdir]
    if os.path.exists(unreadable) and not os.access(unreadable, os.R_OK):
        cases.append(unreadable)
    for path in cases:
        s.restart([path], "Torvek")
        s.dismiss(ERROR_TITLE)
        check(s.caption() == "Torvek", f"refusing {path} changed the caption")
        # The window is there and answers.
        s.menu("alt+r")
        s.answer_question(yes=False)
        s.dismiss(SORRY_TITLE)


def menu_bar_starts_at_the_left(s):
    """Whether the menu bar's first item ("File") stands at its left end, as
    it does left to right; right to left, that end is empty."""
    shot = os.path.join(s.workdir, "menu.png")
    subprocess.run(["import", "-window", s.window, "-crop", f"40x{s.menu_height}+0+0", "+repage",
                    shot], env=s.env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    darkest = subprocess.run(["convert", shot, "-colorspace", "Gray", "-format", "%[fx:minima]",
                              "info:"], check=True, capture_output=True, text=True).stdout
    return float(darkest) < 0.5


def command_line_file_after_dashes(s, _golden):
    # Qt's own option, given as one, lays the window out right to left...
    s.restart(["-reverse"], "Torvek")
    check(not menu_bar_starts_at_the_left(s), "-reverse did not reach Qt (the probe sees nothing)")
    # ...but after "--" it is a file's name, and only that.
    with open(os.path.join(s.workdir, "-reverse"), "wb") as f:
        f.write(b"// a scene named -reverse\n")
    s.restart(["--", "-reverse"], "Torvek -reverse")
    check(menu_bar_starts_at_the_left(s), "a file name after -- laid the window out right to left")
    with open(os.path.join(s.workdir, "-style=windows"), "wb") as f:
        f.write(b"// a scene named -style=windows\n")
    s.restart(["--", "-style=windows"], "Torvek -style=windows")


def waits_in_fifo(pid):
    """Whether one of the process's threads waits in the open of a FIFO: the
    preview's povray that waits for the next change."""
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/wchan") as wchan:
                if wchan.read() in ("wait_for_partner", "fifo_open"):
                    return True
    except OSError:
        pass
    return False


def hold_preview_render(s):
    """Starts a preview render and stops its povray, so that it surely still
    runs when the program ends. Gives its process id."""
    runtime = s.env["XDG_RUNTIME_DIR"]
    textures = itertools.cycle(["Gold_Metal", "Chrome_Metal"])

    def rendering():
        for pid in povrays_under(runtime):
            if not waits_in_fifo(pid):
                return pid
        return None

    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        s.click(*BLADE_TEXTURE)
        s.keys("ctrl+a")
        s.type_text(next(textures))
        # The render starts after a short gathering; look until it is over.
        pid = wait_until(rendering, 5, every=0.005)
        if pid:
            os.kill(pid, signal.SIGSTOP)
            s.held.append(pid)
            return pid
    raise Failure("no preview render was seen running")


def start_slow_render(s, golden, folder, loops=1000000):
    """Starts the render of the axe with a few seconds of parsing (`loops`
    rounds of a loop), so that the program ends first. Gives the scene as
    saved."""
    os.makedirs(folder)
    slow = os.path.join(s.workdir, "slow.pov")
    with open(golden, "rb") as g:
        scene = g.read() + b"#declare I = 0;\n#while (I < %d) #declare I = I + 1; #end\n" % loops
    with open(slow, "wb") as f:
        f.write(scene)
    s.menu("alt+f", "o")
    s.file_dialog(slow)
    s.menu("alt+r")
    s.answer_question(yes=True)
    s.file_dialog(os.path.join(folder, "axe.pov"))
    s.wait_caption("Torvek axe.pov")
    return scene


def left_by_render(folder):
    """The files of the folder once its render is done with them: the picture
    is in place (povray's window may stay open), or povray has ended, and no
    temporary file of the render is left. None if that does not come."""
    def left():
        names = sorted(os.listdir(folder))
        done = "axe.png" in names or not povrays_under(folder)
        if done and not any(n.startswith(".torvek-render-") for n in names):
            return (names,)
        return None

    found = wait_until(left, 120, every=0.2)
    return found[0] if found else None


def check_preview_ended(s, pid):
    check(not os.path.exists(f"/proc/{pid}"), "the preview's povray is still there")
    runtime = s.env["XDG_RUNTIME_DIR"]
    check(not povrays_under(runtime), "a preview povray is still running")
    check(not torvek_files(runtime), f"the preview's files are still there: {torvek_files(runtime)}")


def ended_by(number):
    """The session ends the program with a signal while the live preview
    renders, a render runs and the editor holds typed changes: nothing is
    asked and nothing saved, the program ends with 0 as File > Exit does, the
    preview's povray and folder go, and the render still puts its picture in
    place."""
    def scenario(s, golden):
        s.click(*OPTION1)
        s.menu("alt+v", "l")
        wait_button(s, is_chrome_preview, "the Chrome_Metal preview")
        preview = hold_preview_render(s)
        folder = os.path.join(s.workdir, "scenes")
        saved = start_slow_render(s, golden, folder)
        s.click(*EDITOR)
        s.type_text("// typed, never saved\n")
        os.kill(s.app.pid, number)
        try:
            status = s.app.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure(f"signal {number} did not end the program")
        check(status == 0, f"the program ended with {status}: "
              + s.app.stderr.read().decode(errors="replace"))
        check_preview_ended(s, preview)
        check(not os.path.exists(os.path.join(folder, "axe.png")),
              "the render ended before the program did; nothing was shown")
        left = left_by_render(folder)
        check(left == ["axe.png", "axe.pov"], f"the render left {left}")
        with open(os.path.join(folder, "axe.pov"), "rb") as f:
            check(f.read() == saved, "the typed changes were saved")
    return scenario


def end_on_sigterm_while_asking(s, _golden):
    """A signal while the program asks about typed changes on File > Exit:
    the question is left unanswered, nothing is saved, the end is 0."""
    s.click(*EDITOR)
    s.type_text("// typed, never saved\n")
    s.menu("alt+f", "x")
    check(wait_until(lambda: len(s.find_windows("^Torvek$")) >= 2, 10),
          "File > Exit did not ask about the typed changes")
    os.kill(s.app.pid, signal.SIGTERM)
    try:
        status = s.app.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("SIGTERM did not end the program while it asked")
    check(status == 0, f"the program ended with {status}")
    check(sorted(os.listdir(s.workdir)) == ["home", "run", "tmp"],
          f"something was saved: {sorted(os.listdir(s.workdir))}")


def end_on_lost_display(s, golden):
    """The X server goes away under the program: Qt ends it, and the live
    preview's povray and folder go with it. The render loses its window with
    the display (povray 3.7 then draws in text and waits for a key); whatever
    povray does, the folder gets nothing but the scene and its picture."""
    s.click(*OPTION1)
    s.menu("alt+v", "l")
    wait_button(s, is_chrome_preview, "the Chrome_Metal preview")
    preview = hold_preview_render(s)
    folder = os.path.join(s.workdir, "scenes")
    start_slow_render(s, golden, folder)
    s.x_server.kill()
    try:
        status = s.app.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("the program outlived its display")
    check(status == 1, f"the program ended with {status}")
    check_preview_ended(s, preview)
    left = left_by_render(folder)
    # The render's povray may still wait for its key: it goes with the session.
    s.held.extend(povrays_under(folder))
    check(left in (["axe.pov"], ["axe.png", "axe.pov"]), f"the render left {left}")


# Scenarios that end the program themselves.
ENDS_PROGRAM = {"exit_while_rendering", "end_on_sigterm", "end_on_sighup", "end_on_sigint",
                "end_on_sigterm_while_asking", "end_on_lost_display"}


SCENARIOS = {
    "generate_save_and_render": generate_save_and_render,
    "open_and_save_keeps_bytes": open_and_save_keeps_bytes,
    "render_no_opens_no_dialog": render_no_opens_no_dialog,
    "open_device_shows_error": open_device_shows_error,
    "render_typo_shows_error": render_typo_shows_error,
    "exit_while_rendering": exit_while_rendering,
    "live_preview_follows_the_design": live_preview_follows_the_design,
    "command_line_opens_file": command_line_opens_file,
    "command_line_refuses_what_it_cannot_open": command_line_refuses_what_it_cannot_open,
    "command_line_file_after_dashes": command_line_file_after_dashes,
    "end_on_sigterm": ended_by(signal.SIGTERM),
    "end_on_sighup": ended_by(signal.SIGHUP),
    "end_on_sigint": ended_by(signal.SIGINT),
    "end_on_sigterm_while_asking": end_on_sigterm_while_asking,
    "end_on_lost_display": end_on_lost_display,
    "renders_window_cancels_and_opens": renders_window_cancels_and_opens,
    "open_scene_into_design": open_scene_into_design,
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
    except (Failure, XServerError, OSError, subprocess.CalledProcessError) as error:
        print(f"{name}: {error}", file=sys.stderr)
        return 1
    finally:
        if session:
            session.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
