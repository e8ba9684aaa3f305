#!/usr/bin/env python3
"""Installs the Windows Torvek in a Wine prefix of its own and drives the
installed Torvek.exe on a private X server, as a Windows user would.

Usage: wine_session.py --wine WINE64 --wineserver WINESERVER
                       --installer SETUP.EXE --renderer RECORDER.EXE
                       --povray-windows STAND_IN.EXE
                       --golden SINGLE_BLADE.pov SCENARIO

Each run makes its own Wine prefix in a temporary folder, installs Torvek
silently with its installer, and puts the stand-in renderer (a program that
records how it was started) at POV-Ray for Windows' own path in the
prefix. The engine's scenarios put none there, so that Torvek renders with
its own engine; the include file's put a stand-in there that renders as
POV-Ray for Windows does (PovrayWindowsStandIn.cpp). The window is driven with xdotool; every wait is for something to
happen (a window, a file, a caption), up to a limit. Exits 77 when a
scenario cannot run on this machine.
"""

import argparse
import errno
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from private_x_server import PrivateXServer, stop_process  # noqa: E402
from xdotool_hands import XdotoolHands  # noqa: E402

SKIP = 77

# The window's layout, in pixels inside the client area (below the menu bar).
OPTION1 = (8 + 20, 32 + 6)       # "Single Blade"
OPTION2 = (92 + 20, 32 + 6)      # "Double Blade"
COMMAND1 = (296 + 48, 8 + 107)   # the picture button
COMMAND1_RECT = (296, 8, 97, 215)  # its left, top, width and height
BLADE_TEXTURE = (8 + 60, 72 + 10)  # the blade texture box
GEM_YES = (168 + 4 + 10, 64 + 12 + 6)  # "Yes" under "Gem on top?"
CLIENT_HEIGHT = 422

ASK_TITLE = "You Need To Save The File First"
SORRY_TITLE = "You Can't Render Then"
DESIGN_FROM_SCENE_TITLE = "Design from Scene"
ERROR_TITLE = "Torvek Error"

INSTALL_DIR = r"C:\Program Files\Torvek"
PROGRAM = INSTALL_DIR + r"\Torvek.exe"
RENDERER = r"C:\Program Files\POV-Ray for Windows\BIN\PVENGINE.EXE"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Torvek"
START_MENU_ENTRY = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Torvek.lnk"

# A folder and a name with blanks and letters beyond ASCII.
SCENE_FOLDER = "C:\\Sc\u00e8nes d'\u00e9t\u00e9"
SCENE_NAME = "Axt Sch\u00e4rfe \u00fc.pov"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, test, timeout):
    """Waits until test() gives something true, and gives it."""
    deadline = time.monotonic() + timeout
    while True:
        result = test()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not within {timeout} s")
        time.sleep(0.1)


class WineSession(XdotoolHands):
    def __init__(self, options, workdir):
        self.options = options
        self.workdir = workdir
        self.prefix = os.path.join(workdir, "prefix")
        self.records = os.path.join(workdir, "records")
        os.makedirs(self.records)
        os.makedirs(os.path.join(workdir, "home"))
        self.x_server = PrivateXServer().start()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(workdir, "home"),
            "DISPLAY": self.x_server.display,
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            # No Mono and no Gecko: Wine would offer to download them.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "LANG": "C.UTF-8",
            # Where the stand-in renderer writes what it got.
            "TORVEK_RECORD_DIR": self.windows_path(self.records),
        }
        self.app = None
        self.window = None
        self.menu_height = 0

    # Paths: Wine shows the build machine's folders as drive Z:, and keeps
    # drive C: in the prefix.
    @staticmethod
    def windows_path(unix_path):
        return "Z:" + os.path.abspath(unix_path).replace("/", "\\")

    def unix_path(self, windows_path):
        check(windows_path[:3].upper() == "C:\\", f"not on drive C: {windows_path}")
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    def run(self, *args, check_status=True, timeout=120):
        result = subprocess.run([self.options.wine, *args], env=self.env, timeout=timeout,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                errors="replace")
        if check_status and result.returncode != 0:
            raise Failure(f"wine {' '.join(args)} exited with {result.returncode}: "
                          f"{result.stdout}{result.stderr}")
        return result

    def wait_wine_idle(self, timeout=120):
        """Waits until every program of the prefix has ended (an uninstaller
        runs on from a copy of itself)."""
        subprocess.run([self.options.wineserver, "-w"], env=self.env, timeout=timeout,
                       check=True)

    def make_prefix(self):
        self.run("wineboot", "--init", timeout=180)
        self.wait_wine_idle(180)
        check(os.path.isdir(os.path.join(self.prefix, "drive_c")),
              "wineboot made no drive C:")
        # There is no window manager to offer Wine the focus (WM_TAKE_FOCUS):
        # a window that gets the input focus is made the active one, which
        # takes the keys, as a click makes it on a desktop.
        self.run("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "UseTakeFocus",
                 "/t", "REG_SZ", "/d", "N", "/f")

    def install(self):
        self.run(self.options.installer, "/S", timeout=180)
        self.wait_wine_idle()
        check(os.path.isfile(self.unix_path(PROGRAM)), "the installer put no Torvek.exe there")

    def place_renderer(self):
        target = self.unix_path(RENDERER)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(self.options.renderer, target)

    def renderer_record(self, timeout=30):
        """What the stand-in renderer was started with: its command line,
        then its arguments."""
        return self.record("PVENGINE.EXE", "the renderer's start", timeout)

    def record(self, program, what, timeout=30):
        """What the recording program, copied as `program`, was started
        with: its command line, then its arguments."""
        path = os.path.join(self.records, program + ".args")

        def read():
            if not os.path.exists(path):
                return None
            with open(path, encoding="utf-8") as f:
                return f.read().split("\n")[2:-1]
        return wait_for(what, read, timeout)

    def close(self):
        stop_process(self.app)
        # Ends what is left of this prefix's programs and its server.
        subprocess.run([self.options.wineserver, "-k"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.x_server.stop()

    # The window.
    def start(self, *arguments, caption="Torvek"):
        self.app = subprocess.Popen([self.options.wine, PROGRAM, *arguments], env=self.env,
                                    cwd=self.workdir, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
        self.window = self.wait_window("^" + re.escape(caption) + "$", timeout=90)
        geometry = self.xdo_output("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in geometry.split())
        self.menu_height = int(values["HEIGHT"]) - CLIENT_HEIGHT
        check(10 <= self.menu_height <= 60, f"unexpected window height {values['HEIGHT']}")

    def window_names(self):
        return [self.xdo_output("getwindowname", w) for w in self.find_windows(".")]

    def wait_window(self, name, timeout=30):
        def find():
            if self.app is not None and self.app.poll() is not None:
                raise Failure(f"Torvek.exe ended (exit status {self.app.returncode}) while "
                              f"waiting for {name!r}: "
                              + self.app.stderr.read().decode(errors="replace"))
            found = self.find_windows(name)
            return found[-1] if found else None
        try:
            return wait_for(f"a window named {name!r}", find, timeout)
        except Failure as failure:
            raise Failure(f"{failure}; the windows shown: {self.window_names()}") from None

    def wait_gone(self, name, timeout=30):
        wait_for(f"the window {name!r} to go", lambda: not self.find_windows(name), timeout)

    def focus(self, window):
        # There is no window manager: the window gets the input focus directly.
        self.xdo("windowfocus", "--sync", window)

    def click(self, x, y):
        self.focus(self.window)
        self.xdo("mousemove", "--window", self.window, "--sync", str(x), str(y + self.menu_height))
        self.xdo("click", "1")

    def keys(self, *keys):
        self.xdo("key", "--delay", "50", *keys)

    def type_text(self, text):
        self.xdo("type", "--delay", "50", text)

    def menu(self, *keys):
        self.focus(self.window)
        self.keys(*keys)

    def answer_save_question(self):
        box = self.wait_window("^" + ASK_TITLE + "$")
        self.focus(box)
        self.keys("alt+y")
        self.wait_gone("^" + ASK_TITLE + "$")

    def unnamed_windows(self):
        """The program's shown windows without a title, by their id: Wine's
        file dialog, which Torvek gives no title, and its questions."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", r"\.exe$"],
                                env=self.env, capture_output=True, text=True)
        unnamed = []
        for window in result.stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", window], env=self.env,
                                  capture_output=True, text=True)
            if name.returncode == 0 and not name.stdout.strip():
                unnamed.append(window)
        return unnamed

    def wait_file_dialog(self):
        return wait_for("Wine's file dialog", lambda: (self.unnamed_windows() or [None])[-1], 30)

    def wait_window_gone(self, window, timeout=30):
        wait_for(f"the window {window} to go", lambda: window not in self.unnamed_windows(),
                 timeout)

    def has_focus(self, window):
        return self.xdo_output("getwindowfocus", "-f") == window

    def type_into_dialog(self, dialog, path, taken=None):
        """Types the path into Wine's file dialog, whose file name field has
        the focus once the dialog is ready, and gives it with Return; taken()
        tells that the dialog took it (by default: it went). The dialog takes
        the focus when it is ready; a dialog that was not, and took the keys
        elsewhere or answered with a message, gets the name again."""
        taken = taken or (lambda: dialog not in self.unnamed_windows())
        for _attempt in range(3):
            # What the dialog said of an earlier try, dismissed.
            for other in self.unnamed_windows():
                if other != dialog:
                    self.focus(other)
                    self.keys("Return")
            try:
                wait_for("the file dialog to take the focus", lambda: self.has_focus(dialog), 10)
            except Failure:
                self.focus(dialog)
            # Whatever the field holds (the last name) is replaced: a
            # Windows edit field selects all with Home and Shift+End.
            self.keys("Home", "shift+End")
            self.type_text(path)
            self.keys("Return")
            try:
                wait_for("the file dialog to take the name", taken, 15)
                return
            except Failure:
                continue
        raise Failure(f"the file dialog did not take {path!r}")

    def file_dialog(self, path):
        dialog = self.wait_file_dialog()
        self.type_into_dialog(dialog, path)
        self.wait_window_gone(dialog)

    def caption(self):
        return self.xdo_output("getwindowname", self.window)

    def wait_caption(self, expected, timeout=30):
        wait_for(f"the caption {expected!r} (it is {self.caption()!r})",
                 lambda: self.caption() == expected, timeout)

    def exit(self):
        self.menu("alt+f", "x")
        try:
            self.app.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("File > Exit did not end Torvek.exe")


def wait_file(path, timeout=30):
    wait_for(f"the file {path}", lambda: os.path.isfile(path) and os.path.getsize(path) > 0,
             timeout)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def registry_value(s, key, value=None):
    args = ["reg", "query", key] + (["/v", value] if value else ["/ve"])
    result = s.run(*args, check_status=False)
    if result.returncode != 0:
        return None
    for line in result.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            return parts[2]
    return ""


def files_under(folder):
    found = set()
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


# The scenarios. Each gets a session whose prefix is made; the ones that
# drive the window get Torvek installed and the stand-in renderer placed.

def install_and_uninstall(s):
    drive_c = os.path.join(s.prefix, "drive_c")
    before = files_under(drive_c)
    s.install()
    for name in ("Torvek.exe", "Uninstall.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
                 "Qt6PrintSupport.dll", "qscintilla2_qt6.dll", "libstdc++-6.dll",
                 r"platforms\qwindows.dll", r"styles\qwindowsvistastyle.dll",
                 r"engine\povray.exe", r"engine\include\colors.inc", r"engine\include\woods.inc",
                 r"engine\licence\AGPL-3.0.txt", r"engine\licence\README.txt",
                 r"engine\licence\build\windows\include\compilers\mingw32.h",
                 r"engine\licence\patches\series",
                 r"engine\licence\patches\02-message-queue-waits.patch"):
        check(os.path.isfile(s.unix_path(INSTALL_DIR + "\\" + name)), f"{name} is not installed")
    check(os.path.isfile(s.unix_path(START_MENU_ENTRY)), "there is no Start-menu entry")
    check(registry_value(s, UNINSTALL_KEY, "DisplayName") == "Torvek",
          "the programs list has no Torvek")
    check(registry_value(s, UNINSTALL_KEY, "UninstallString") ==
          '"' + INSTALL_DIR + r'\Uninstall.exe"', "the programs list has no uninstaller")
    command = registry_value(s, r"HKCR\Torvek.Scene\shell\open\command")
    check(command == '"' + PROGRAM + '" "%1"', f".pov files open with {command!r}")
    check(registry_value(s, r"HKCR\Torvek.Scene\shell\open") == "Open with Torvek",
          "the verb is not named \"Open with Torvek\"")
    check(registry_value(s, r"HKCR\.pov") == "Torvek.Scene", ".pov is not Torvek's")

    # Opened as Explorer opens it: the file's kind names the program.
    scene = s.unix_path(SCENE_FOLDER + "\\" + SCENE_NAME)
    os.makedirs(os.path.dirname(scene))
    with open(scene, "wb") as f:
        f.write(b"background { color Black }\n")
    s.app = subprocess.Popen([s.options.wine, "start", SCENE_FOLDER + "\\" + SCENE_NAME],
                             env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    s.app.wait(60)
    s.app = None
    s.window = s.wait_window("^" + re.escape("Torvek " + SCENE_NAME) + "$", timeout=90)
    s.focus(s.window)
    s.keys("alt+f", "x")
    s.wait_gone("^Torvek")
    s.wait_wine_idle()
    os.remove(scene)
    os.rmdir(os.path.dirname(scene))

    s.run(INSTALL_DIR + r"\Uninstall.exe", "/S")
    s.wait_wine_idle()
    check(not os.path.exists(s.unix_path(INSTALL_DIR)), "the uninstaller left the program's folder")
    check(not os.path.exists(s.unix_path(START_MENU_ENTRY)), "the Start-menu entry is still there")
    check(registry_value(s, UNINSTALL_KEY, "DisplayName") is None,
          "Torvek is still in the programs list")
    check(registry_value(s, r"HKCR\Torvek.Scene") is None, "Torvek's kind of file is still there")
    check(registry_value(s, r"HKCR\.pov") is None, ".pov still opens with Torvek")
    # Torvek's own settings (HKCU), Wine's temporary files and the system's
    # list of recent documents (the shortcut Windows made for the scene
    # opened) are no part of the installation.
    left = {p for p in files_under(drive_c) - before
            if not re.match(r"users/[^/]+/(Temp|AppData/Local/Temp|"
                            r"AppData/Roaming/Microsoft/Windows/Recent)(/|$)", p)}
    check(not left, f"the uninstaller left {sorted(left)}")


def generate_save_and_render(s):
    golden = read_bytes(s.options.golden)
    os.makedirs(s.unix_path(SCENE_FOLDER))
    target = SCENE_FOLDER + "\\" + SCENE_NAME
    s.start()
    s.click(*OPTION1)
    s.click(*COMMAND1)
    s.answer_save_question()
    s.file_dialog(target)
    s.wait_caption("Torvek " + SCENE_NAME)
    wait_file(s.unix_path(target))
    check(read_bytes(s.unix_path(target)) == golden,
          "the saved file's bytes are not the single-blade scene")
    record = s.renderer_record()
    check(record[0] == '"' + RENDERER + '" /RENDER "' + target + '"',
          f"the renderer's command line is {record[0]!r}")
    check(record[1:] == [RENDERER, "/RENDER", target],
          f"the renderer got the arguments {record[1:]!r}")
    s.exit()


def failed_save_keeps_old_file(s):
    if os.geteuid() != 0:
        print("SKIP: needs root to mount a small file system")
        return SKIP
    folder = os.path.join(s.workdir, "full")
    os.makedirs(folder)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder]).returncode:
        print("SKIP: cannot mount a tmpfs here")
        return SKIP
    try:
        old = b"// the old scene\n"
        scene = os.path.join(folder, "axe.pov")
        with open(scene, "wb") as f:
            f.write(old)
        # The rest of the file system filled, so that no new text fits.
        filler = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while True:
                os.write(filler, bytes(4096))
        except OSError:
            pass
        finally:
            os.close(filler)
        before = sorted(os.listdir(folder))
        s.start()
        s.click(*OPTION1)
        s.click(*COMMAND1)
        s.answer_save_question()
        dialog = s.wait_file_dialog()
        # Wine's dialog asks before it replaces a file, in a box of the
        # dialog's own title, none.
        def prompt_shown():
            return [w for w in s.unnamed_windows() if w != dialog]
        s.type_into_dialog(dialog, s.windows_path(scene), taken=prompt_shown)
        prompt = prompt_shown()
        s.focus(prompt[-1])
        s.keys("y")
        s.wait_window_gone(dialog)
        box = s.wait_window("^" + ERROR_TITLE + "$")
        check(s.caption() == "Torvek", f"the caption changed to {s.caption()!r}")
        check(read_bytes(scene) == old, "the failed save changed the old file")
        check(sorted(os.listdir(folder)) == before,
              f"the failed save left {sorted(set(os.listdir(folder)) - set(before))}")
        check(not os.path.exists(os.path.join(s.records, "PVENGINE.EXE.args")),
              "the renderer was started after a failed save")
        s.focus(box)
        s.keys("Return")
        s.wait_gone("^" + ERROR_TITLE + "$")
        s.exit()
    finally:
        stop_process(s.app)
        s.wait_wine_idle()
        subprocess.run(["umount", folder])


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


def wait_button(s, wanted, what, timeout=30):
    colour = []

    def shows():
        colour[:] = button_colour(s)
        return wanted(*colour)
    try:
        wait_for(what, shows, timeout)
    except Failure:
        raise Failure(f"the picture button never showed {what}: mean colour {colour}") from None
    return list(colour)


# The fixed pictures stand on light grey; the ray-traced previews on black,
# the blade in grey metal or in gold; an out-of-date preview is grey and
# faded.
def is_fixed_picture(r, g, b):
    return min(r, g, b) > 0.6


def is_chrome_preview(r, g, b):
    return max(r, g, b) < 0.4 and abs(r - b) < 0.02


def is_gold_preview(r, g, b):
    return max(r, g, b) < 0.4 and r - b > 0.04


def is_greyed_preview(r, g, b):
    return 0.4 < min(r, g, b) and max(r, g, b) < 0.6 and max(r, g, b) - min(r, g, b) < 0.02


def processes_of_prefix(s, name):
    """The process ids of the Windows programs `name` running in this
    session's Wine prefix."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().split(b"\0")[0].decode(errors="replace")
            with open(f"/proc/{pid}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if (command.lower().endswith("\\" + name.lower())
                and ("WINEPREFIX=" + s.prefix).encode() in environment):
            found.append(int(pid))
    return found


def preview_folders(s):
    """The preview folders in the user's temporary folder of the prefix
    (Wine's is C:\\users\\<name>\\Temp, Windows' under AppData\\Local)."""
    users = os.path.join(s.prefix, "drive_c", "users")
    found = []
    for user in os.listdir(users):
        for temp in (os.path.join(users, user, "Temp"),
                     os.path.join(users, user, "AppData", "Local", "Temp")):
            if os.path.isdir(temp) and not os.path.islink(temp):
                found += [n for n in os.listdir(temp) if n.startswith("torvek-preview-")]
    return sorted(found)


def texture(s, name):
    s.click(*BLADE_TEXTURE)
    s.keys("ctrl+a")
    s.type_text(name)


def live_preview(s):
    s.start()
    s.click(*OPTION1)
    wait_button(s, is_fixed_picture, "the fixed single-blade picture")
    s.menu("alt+v", "l")
    single = wait_button(s, is_chrome_preview, "the ray-traced single blade")
    wait_for("an engine waiting for the next change",
             lambda: processes_of_prefix(s, "povray.exe"), 30)
    s.click(*OPTION2)
    wait_button(s, lambda *c: is_chrome_preview(*c) and abs(c[0] - single[0]) > 0.005,
                "the ray-traced double blade")
    texture(s, "Chrome_Metl")
    wait_button(s, is_greyed_preview, "the last preview greyed")
    texture(s, "Gold_Metal")
    wait_button(s, is_gold_preview, "the Gold_Metal preview")
    # The engine waiting for the next change, ended from outside, costs only
    # speed: that change is rendered the plain way.
    for pid in wait_for("an engine waiting for the next change",
                        lambda: processes_of_prefix(s, "povray.exe"), 30):
        os.kill(pid, 9)
    texture(s, "Chrome_Metal")
    wait_button(s, is_chrome_preview, "the Chrome_Metal preview after the engine was killed")
    texture(s, "Gold_Metal")
    wait_button(s, is_gold_preview, "the Gold_Metal preview again")
    # Twenty changes in quick succession, ending on the single blade in
    # chrome: never more than two engines, and the last picture right.
    for i in range(10):
        s.click(*OPTION1)
        s.click(*OPTION2)
        engines = processes_of_prefix(s, "povray.exe")
        check(len(engines) <= 2, f"{len(engines)} engines run for the preview")
    texture(s, "Chrome_Metal")
    s.click(*OPTION1)
    wait_button(s, lambda *c: is_chrome_preview(*c) and abs(c[0] - single[0]) < 0.005,
                "the single blade again after twenty quick changes")
    check(preview_folders(s), "the preview renders somewhere else than in the temporary folder")
    s.exit()
    wait_for("the engines to end with Torvek.exe",
             lambda: not processes_of_prefix(s, "povray.exe"), 30)
    check(not preview_folders(s), f"the preview left {preview_folders(s)}")
    # Killed: the job object ends its engines; the next start removes its
    # folder. The preview is on again, as it was left.
    s.start()
    s.click(*OPTION1)
    wait_button(s, is_chrome_preview, "the preview after a restart")
    wait_for("an engine waiting for the next change",
             lambda: processes_of_prefix(s, "povray.exe"), 30)
    left = preview_folders(s)
    for pid in processes_of_prefix(s, "Torvek.exe"):
        os.kill(pid, 9)
    wait_for("the engines to end with the killed Torvek.exe",
             lambda: not processes_of_prefix(s, "povray.exe"), 30)
    stop_process(s.app)
    check(left and preview_folders(s) == left, "the killed Torvek.exe's folder went by itself")
    # A folder of the user's under a preview's name, of a process long gone,
    # without the preview's owner file: not the clean-up's to remove.
    users = os.path.join(s.prefix, "drive_c", "users")
    temp = next(temp for user in os.listdir(users)
                for temp in (os.path.join(users, user, "Temp"),
                             os.path.join(users, user, "AppData", "Local", "Temp"))
                if os.path.isdir(os.path.join(temp, left[0])))
    stranger = os.path.join(temp, "torvek-preview-999999-1")
    os.makedirs(stranger)
    with open(os.path.join(stranger, "notes.txt"), "w") as f:
        f.write("mine")
    s.start()
    wait_for("the killed Torvek.exe's folder to be removed",
             lambda: not set(left) & set(preview_folders(s)), 30)
    s.exit()
    check(os.path.isfile(os.path.join(stranger, "notes.txt")),
          "the clean-up removed a folder without the preview's owner file")


def fill_up(folder):
    """Fills the file system of `folder` up: a file of the test's grown
    until not a byte more fits."""
    filler = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND,
                     0o644)
    try:
        while True:
            os.write(filler, bytes(4096))
    except OSError as error:
        if error.errno != errno.ENOSPC:
            raise
    finally:
        os.close(filler)


def preview_runs(temp):
    """The folders of the preview's engines in the preview folders in `temp`."""
    return [run for folder in os.listdir(temp) if folder.startswith("torvek-preview-")
            for run in os.listdir(os.path.join(temp, folder)) if run.startswith("run-")]


def live_preview_on_full_disk(s):
    """The user's temporary folder, where the preview renders, fills up (a
    tiny tmpfs mounted over it, filled for real): the next change greys the
    last preview and the window goes on answering; once there is room
    again a change is rendered again, and File > Exit leaves no engine and
    no preview folder."""
    if os.geteuid() != 0:
        print("SKIP: needs root to mount a small file system")
        return SKIP
    temp = s.unix_path(s.run("cmd", "/c", "echo", "%TEMP%").stdout.strip())
    check(os.path.isdir(temp), f"the prefix has no temporary folder {temp}")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m,mode=0755", "tmpfs",
                       temp]).returncode:
        print("SKIP: cannot mount a tmpfs here")
        return SKIP
    try:
        s.start()
        s.click(*OPTION1)
        wait_button(s, is_fixed_picture, "the fixed single-blade picture")
        s.menu("alt+v", "l")
        wait_button(s, is_chrome_preview, "the ray-traced single blade")
        wait_for("an engine waiting for the next change",
                 lambda: processes_of_prefix(s, "povray.exe"), 30)
        check(preview_runs(temp), "the preview renders somewhere else than in the temporary folder")
        fill_up(temp)
        # The rendered engine's folder goes a moment after its picture came:
        # the room it leaves is taken too.
        wait_for("the rendered engine's folder to go", lambda: len(preview_runs(temp)) == 1, 30)
        fill_up(temp)
        s.click(*GEM_YES)
        wait_button(s, is_greyed_preview, "the last preview greyed on the full disk")
        s.menu("alt+v", "r")
        s.wait_window("^Renders$")
        os.remove(os.path.join(temp, "filler"))
        texture(s, "Gold_Metal")
        wait_button(s, is_gold_preview, "the Gold_Metal preview once there is room again")
        s.exit()
        wait_for("the engines to end with Torvek.exe",
                 lambda: not processes_of_prefix(s, "povray.exe"), 30)
        check(not preview_folders(s), f"the preview left {preview_folders(s)}")
    finally:
        stop_process(s.app)
        try:
            s.wait_wine_idle(60)
        except (subprocess.SubprocessError, OSError):
            subprocess.run([s.options.wineserver, "-k"], env=s.env)
        if subprocess.run(["umount", temp]).returncode:
            subprocess.run(["umount", "-l", temp])


def command_line_opens_file(s):
    # Latin-1 and CRLF, in a path with blanks and accents: the editor holds
    # exactly these bytes, and saves them again.
    data = b"// Sch\xe4rfe der Klinge\r\nbackground {color Black}\r\n"
    os.makedirs(s.unix_path(SCENE_FOLDER))
    source = SCENE_FOLDER + "\\" + SCENE_NAME
    with open(s.unix_path(source), "wb") as f:
        f.write(data)
    s.start(source, caption="Torvek " + SCENE_NAME)
    copy = SCENE_FOLDER + "\\copy.pov"
    s.menu("alt+f", "s")
    s.file_dialog(copy)
    s.wait_caption("Torvek copy.pov")
    wait_file(s.unix_path(copy))
    check(read_bytes(s.unix_path(copy)) == data,
          "the editor did not hold the bytes of the file on the command line")
    s.exit()


def regenerate_and_save(s, target):
    """Clicks the picture button, which writes the scene of the design the
    controls hold, declines the render and saves the editor's text."""
    s.click(*COMMAND1)
    box = s.wait_window("^" + ASK_TITLE + "$")
    s.focus(box)
    s.keys("alt+n")
    s.wait_gone("^" + ASK_TITLE + "$")
    sorry = s.wait_window("^" + re.escape(SORRY_TITLE) + "$")
    s.focus(sorry)
    s.keys("Return")
    s.wait_gone("^" + re.escape(SORRY_TITLE) + "$")
    s.menu("alt+f", "s")
    s.file_dialog(target)
    s.wait_caption("Torvek " + target.rsplit("\\", 1)[-1])
    wait_file(s.unix_path(target))
    return read_bytes(s.unix_path(target))


def open_scene_into_design(s):
    """File > Open loads a scene Torvek wrote and moves no control: the
    picture button then writes the design the controls held. After File >
    New, File > Design from Scene on the empty editor says why it moves
    nothing; the scene, the second of the recent scenes kept in the
    registry, opens from there, and Design from Scene puts its design on
    the controls: the picture button then writes the very same scene.
    Help > About Torvek shows and goes."""
    scene = (read_bytes(s.options.golden).replace(b"color Black", b"color Gold")
             .replace(b"Chrome_Metal", b"Rusty_Iron").replace(b"{T_Wood1 ", b"{ T_Wood5  "))
    os.makedirs(s.unix_path(SCENE_FOLDER))
    opened = SCENE_FOLDER + "\\" + SCENE_NAME
    with open(s.unix_path(opened), "wb") as f:
        f.write(scene)
    s.start()
    # Another design on the controls first: a double blade.
    s.click(*OPTION2)
    s.menu("alt+f", "o")
    s.file_dialog(opened)
    s.wait_caption("Torvek " + SCENE_NAME)
    check(regenerate_and_save(s, SCENE_FOLDER + "\\again.pov") != scene,
          "File > Open moved the design controls")
    s.menu("ctrl+n")
    s.wait_caption("Torvek")
    s.menu("alt+f", "d")
    refusal = s.wait_window("^" + DESIGN_FROM_SCENE_TITLE + "$")
    s.focus(refusal)
    s.keys("Return")
    s.wait_gone("^" + DESIGN_FROM_SCENE_TITLE + "$")
    s.menu("alt+f", "r", "2")
    s.wait_caption("Torvek " + SCENE_NAME)
    s.menu("alt+f", "d")
    check(regenerate_and_save(s, SCENE_FOLDER + "\\third.pov") == scene,
          "File > Design from Scene did not bring back the scene's design")
    s.menu("alt+h", "a")
    about = s.wait_window("^About Torvek$")
    s.focus(about)
    s.keys("Escape")
    s.wait_gone("^About Torvek$")
    s.exit()
    check(registry_value(s, r"HKCU\Software\Torvek\torvek\recent", "scenes") is not None,
          "the recent scenes are not kept in the registry")


# Renders with Torvek's own engine: POV-Ray for Windows is not installed.

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_END = b"\0\0\0\0IEND\xae\x42\x60\x82"
TORVEK_SETTINGS = r"HKCU\Software\Torvek\torvek\render"


def png_size(path):
    """The width and height of a whole PNG, or None."""
    data = read_bytes(path)
    if not (data.startswith(PNG_SIGNATURE) and data.endswith(PNG_END)) or data[12:16] != b"IHDR":
        return None
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def choose_render_settings(s, size, quality):
    """View > Render Settings as the dialog keeps it."""
    for name, value in (("povrayOwn", "false"), ("size", size), ("quality", quality)):
        s.run("reg", "add", TORVEK_SETTINGS, "/v", name, "/t", "REG_SZ", "/d", value, "/f")


def render_leftovers(folder):
    return [n for n in os.listdir(folder) if n.startswith(".torvek-render-")]


def wait_rendered(folder, picture, timeout=120):
    """Waits until the picture is in place and the render has left nothing
    else behind."""
    wait_for(f"the picture {picture} in place",
             lambda: os.path.isfile(os.path.join(folder, picture)) and not render_leftovers(folder),
             timeout)


def temporary_files(s):
    """Torvek's files for the keepers' messages and reports in the user's
    temporary folder."""
    users = os.path.join(s.prefix, "drive_c", "users")
    found = []
    for root, _dirs, files in os.walk(users):
        found += [os.path.join(root, f) for f in files if f.startswith("torvek-render-")]
    return found


def keepers_running(s):
    """The render keepers of this session's prefix that are running."""
    running = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{pid}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if (b"torvek-render-keeper.exe" in command
                and b"WINEPREFIX=" + s.prefix.encode() in environment):
            running.append(pid)
    return running


def engine_renders_beside_scene(s):
    choose_render_settings(s, "640x480", "draft")
    folder = s.unix_path(SCENE_FOLDER)
    os.makedirs(folder)
    target = SCENE_FOLDER + "\\" + SCENE_NAME
    picture = SCENE_NAME[:-len(".pov")] + ".png"
    s.start()
    s.click(*OPTION1)
    s.click(*COMMAND1)
    s.answer_save_question()
    s.file_dialog(target)
    s.wait_caption("Torvek " + SCENE_NAME)
    wait_rendered(folder, picture)
    check(png_size(os.path.join(folder, picture)) == (640, 480),
          f"the picture is not a whole 640 x 480 PNG: {png_size(os.path.join(folder, picture))}")
    check(sorted(os.listdir(folder)) == sorted([SCENE_NAME, picture]),
          f"the render left {sorted(os.listdir(folder))}")
    check(not s.find_windows("^" + ERROR_TITLE + "$"), "a render that worked showed an error")
    s.exit()
    s.wait_wine_idle()
    check(not temporary_files(s), f"the render left {temporary_files(s)}")


def start_gated_render(s):
    """Renders, as axe.pov, the single blade with a wait for go.txt beside
    it, so that the render goes on until the test lets it; gives the
    folder once the render's keeper runs."""
    folder = s.unix_path(SCENE_FOLDER)
    os.makedirs(folder)
    gate = SCENE_FOLDER + "\\gate.pov"
    with open(s.unix_path(gate), "wb") as f:
        f.write(read_bytes(s.options.golden).replace(
            b"#include \"colors.inc\"",
            b"#include \"colors.inc\"\n#while (!file_exists(\"go.txt\")) #end", 1))
    s.start(gate, caption="Torvek gate.pov")
    s.menu("alt+r")
    s.answer_save_question()
    s.file_dialog(SCENE_FOLDER + "\\axe.pov")
    s.wait_caption("Torvek axe.pov")
    wait_for("the render keeper", lambda: keepers_running(s), 30)
    return folder


def engine_render_outlives_torvek(s):
    folder = start_gated_render(s)
    s.exit()
    check(keepers_running(s), "closing Torvek ended its render")
    check("axe.png" not in os.listdir(folder), "the render ended before it was let go")
    with open(os.path.join(folder, "go.txt"), "w") as f:
        f.write("go\n")
    wait_rendered(folder, "axe.png")
    check(png_size(os.path.join(folder, "axe.png")) is not None, "axe.png is not a whole PNG")
    check(sorted(os.listdir(folder)) == ["axe.png", "axe.pov", "gate.pov", "go.txt"],
          f"the render left {sorted(os.listdir(folder))}")
    s.wait_wine_idle()
    check(not temporary_files(s), f"the render left {temporary_files(s)}")


def engine_killed_leaves_nothing(s):
    """An engine killed while it renders (here while it waits for go.txt)
    leaves no picture, no temporary file and no render state file, and
    Torvek says that the render failed."""
    folder = start_gated_render(s)
    s.run("taskkill", "/F", "/IM", "povray.exe")
    box = s.wait_window("^" + ERROR_TITLE + "$", timeout=60)
    check(sorted(os.listdir(folder)) == ["axe.pov", "gate.pov"],
          f"the killed render left {sorted(os.listdir(folder))}")
    s.focus(box)
    s.keys("Return")
    s.wait_gone("^" + ERROR_TITLE + "$")
    s.exit()
    s.wait_wine_idle()
    check(not temporary_files(s), f"the render left {temporary_files(s)}")


def engine_render_cancelled_in_renders(s):
    """View > Renders opens by itself when the engine's render starts, and
    its Cancel (Alt+C) ends the engine: the folder stays as it was, no
    temporary file is left, and no error box comes."""
    folder = start_gated_render(s)
    renders = s.wait_window("^Renders$", timeout=60)
    s.focus(renders)
    s.keys("alt+c")
    wait_for("the cancelled render's keeper to end", lambda: not keepers_running(s), 60)
    check(sorted(os.listdir(folder)) == ["axe.pov", "gate.pov"],
          f"the cancelled render left {sorted(os.listdir(folder))}")
    check(not s.find_windows("^" + ERROR_TITLE + "$"), "a cancelled render showed an error")
    s.exit()
    s.wait_wine_idle()
    check(not temporary_files(s), f"the render left {temporary_files(s)}")


# The Renders window as it is on the screen. A row's progress bar fills
# with the system's highlight colour (Wine's, the value Hilight in
# HKCU\Control Panel\Colors); its thumbnail is the row's left end, at the
# window's top left, left of its texts and above the window's scroll bar
# and check box.
RENDERS_THUMBNAIL_STRIP = "128x200+0+0"
# More than the busy bar's moving glow ever holds of the highlight colour.
PROGRESS_STEP = 200
# A thumbnail's size, and the least of it that the picture's black
# background fills.
THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT = 96, 72
THUMBNAIL_DARK = THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT // 2
PICTURE_VIEWER = r"C:\Picture Viewer\viewer.exe"


def screenshot(s, window):
    """The window as it is on the screen now, as a PNG in the work folder."""
    shot = os.path.join(s.workdir, "window.png")
    subprocess.run(["import", "-window", window, shot], env=s.env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return shot


def pixels_like(shot, colour, fuzz, crop=None):
    """How many pixels of the picture (or of its `crop`, "WxH+X+Y") are
    within `fuzz` of `colour`."""
    counted = subprocess.run(
        ["convert", shot] + (["-crop", crop, "+repage"] if crop else []) +
        ["-alpha", "set", "-fuzz", fuzz, "-transparent", colour, "-alpha", "extract", "-negate",
         "-format", "%[fx:round(mean*w*h)]", "info:"],
        check=True, capture_output=True, text=True).stdout
    return int(counted)


def highlight_colour(s):
    value = registry_value(s, r"HKCU\Control Panel\Colors", "Hilight")
    check(value and len(value.split()) == 3, f"Wine has no highlight colour: {value!r}")
    return "rgb({})".format(",".join(value.split()))


def register_picture_viewer(s):
    """Makes the recording program, at a path of its own, the program that
    opens .png files in the prefix, as a picture viewer's installer does.
    Wine's ShellExecute finds a kind of file in HKEY_CLASSES_ROOT only (the
    user's Software\\Classes is not merged into it)."""
    target = s.unix_path(PICTURE_VIEWER)
    os.makedirs(os.path.dirname(target))
    shutil.copyfile(s.options.renderer, target)
    s.run("reg", "add", r"HKCR\.png", "/ve", "/d", "TorvekTest.Picture", "/f")
    s.run("reg", "add", r"HKCR\TorvekTest.Picture\shell\open\command", "/ve",
          "/d", f'"{PICTURE_VIEWER}" "%1"', "/f")


def engine_render_watched_and_opened(s):
    """View > Renders follows a render of the installed engine that lasts
    some seconds (the design at the largest size, High): the window opens
    by itself, its row's progress bar fills up while the picture is not
    there yet, the finished row shows the picture's thumbnail, and Open
    (Alt+O) has Windows open that very picture with the program of its kind,
    or says that there is none."""
    choose_render_settings(s, "3200x2400", "high")
    highlight = highlight_colour(s)
    folder = s.unix_path(SCENE_FOLDER)
    os.makedirs(folder)
    picture = SCENE_NAME[:-len(".pov")] + ".png"
    placed = os.path.join(folder, picture)
    s.start()
    s.click(*OPTION1)
    s.click(*COMMAND1)
    s.answer_save_question()
    s.file_dialog(SCENE_FOLDER + "\\" + SCENE_NAME)
    renders = s.wait_window("^Renders$", timeout=60)

    # Each look: the screen first, then whether the picture was there yet.
    seen = []

    def rising():
        shot = screenshot(s, renders)
        filled = pixels_like(shot, highlight, "2%")
        dark = pixels_like(shot, "black", "15%", RENDERS_THUMBNAIL_STRIP)
        if os.path.exists(placed):
            raise Failure(f"the render ended before its progress was seen rising: {seen}")
        seen.append(filled)
        if filled < PROGRESS_STEP:
            # Nothing counted yet, or the window not painted yet (black).
            return False
        check(dark < 50, f"the running row shows a picture ({dark} dark pixels)")
        counted = [n for n in seen if n >= PROGRESS_STEP]
        return counted[-1] >= counted[0] + PROGRESS_STEP
    wait_for("the row's progress bar to rise", rising, 120)

    wait_rendered(folder, picture)
    check(png_size(placed) == (3200, 2400),
          f"the picture is not a whole 3200 x 2400 PNG: {png_size(placed)}")
    shown = []

    def thumbnail():
        shot = screenshot(s, renders)
        shown[:] = [pixels_like(shot, "black", "15%", RENDERS_THUMBNAIL_STRIP),
                    pixels_like(shot, highlight, "2%")]
        return THUMBNAIL_DARK <= shown[0] <= THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT and shown[1] == 0
    try:
        wait_for("the thumbnail", thumbnail, 30)
    except Failure:
        raise Failure("the finished row shows no thumbnail without its bar: "
                      f"{shown[0]} dark pixels, {shown[1]} of the bar's") from None

    def press_open(until):
        # The window may not take the first keys, which then go nowhere:
        # asked again until what Open does is seen.
        for _attempt in range(4):
            s.focus(renders)
            s.keys("alt+o")
            try:
                return wait_for("Open (Alt+O)", until, 5)
            except Failure:
                continue
        return None

    # No program is set up for PNG pictures in a new prefix: Windows opens
    # nothing, and Torvek says so.
    box = press_open(lambda: s.find_windows("^" + ERROR_TITLE + "$"))
    check(box, "Open did not say that no program opens the picture")
    s.focus(box[-1])
    s.keys("Return")
    s.wait_gone("^" + ERROR_TITLE + "$")
    register_picture_viewer(s)
    record = os.path.join(s.records, "viewer.exe.args")
    press_open(lambda: os.path.exists(record))
    asked = s.record("viewer.exe", "Open (Alt+O) to start the picture viewer", 1)
    wanted = SCENE_FOLDER + "\\" + picture
    check(asked[1:] == [PICTURE_VIEWER, wanted], f"Open started {asked!r}, not for {wanted!r}")
    check(not s.find_windows("^" + ERROR_TITLE + "$"), "a render that worked showed an error")
    s.exit()
    s.wait_wine_idle()
    check(not temporary_files(s), f"the render left {temporary_files(s)}")


def engine_typo_shows_line(s):
    golden = read_bytes(s.options.golden)
    folder = s.unix_path(SCENE_FOLDER)
    os.makedirs(folder)
    s.start()
    s.click(*OPTION1)
    s.click(*BLADE_TEXTURE)
    s.keys("ctrl+a")
    s.type_text("Chrome_Metl")
    s.click(*COMMAND1)
    s.answer_save_question()
    s.file_dialog(SCENE_FOLDER + "\\" + SCENE_NAME)
    s.wait_caption("Torvek " + SCENE_NAME)
    box = s.wait_window("^" + ERROR_TITLE + "$", timeout=120)
    wait_for("the failed render to leave nothing", lambda: not render_leftovers(folder), 30)
    check(os.listdir(folder) == [SCENE_NAME], f"the failed render left {os.listdir(folder)}")
    s.focus(box)
    s.keys("Return")
    s.wait_gone("^" + ERROR_TITLE + "$")
    # The editor holds the line POV-Ray named selected whole: Delete takes
    # it out, and the saved copy shows it.
    s.menu("Delete")
    s.menu("alt+f", "s")
    s.file_dialog(SCENE_FOLDER + "\\copy.pov")
    s.wait_caption("Torvek copy.pov")
    wait_file(os.path.join(folder, "copy.pov"))
    lines = golden.replace(b"Chrome_Metal", b"Chrome_Metl").splitlines(keepends=True)
    # POV-Ray stops at the first line that names it.
    typo = next(i for i, line in enumerate(lines) if b"Chrome_Metl" in line)
    check(read_bytes(os.path.join(folder, "copy.pov")) == b"".join(lines[:typo] + lines[typo + 1:]),
          "the editor did not have the line of POV-Ray's error selected")
    s.exit()


# Torvek's include file for POV-Ray for Windows.

STAND_IN_FOLDER = "C:\\My Scenes"


def povray_windows_documents(s):
    """POV-Ray for Windows' documents folder as its installer makes it: the
    stock include files (the engine's, as Torvek installed them) in
    Documents\\POV-Ray\\v3.7\\include."""
    profile = s.run("cmd", "/c", "echo", "%USERPROFILE%").stdout.strip()
    documents = s.unix_path(profile + "\\Documents\\POV-Ray\\v3.7")
    return documents


def install_povray_windows(s, stock):
    documents = povray_windows_documents(s)
    include = os.path.join(documents, "include")
    os.makedirs(include)
    for name in os.listdir(stock):
        shutil.copyfile(os.path.join(stock, name), os.path.join(include, name))
    target = s.unix_path(RENDERER)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(s.options.povray_windows, target)
    return include


def render_with_povray_windows(s, name, gem):
    folder = s.unix_path(STAND_IN_FOLDER)
    os.makedirs(folder, exist_ok=True)
    s.click(*OPTION1)
    if gem:
        s.click(*GEM_YES)
    s.click(*COMMAND1)
    s.answer_save_question()
    s.file_dialog(STAND_IN_FOLDER + "\\" + name + ".pov")
    s.wait_caption("Torvek " + name + ".pov")
    check((b"Ruby" in read_bytes(os.path.join(folder, name + ".pov"))) == gem,
          "the scene's gem is not as chosen")
    log = os.path.join(s.records, "PVENGINE.EXE.log")
    try:
        wait_file(os.path.join(folder, name + ".png"), 120)
    except Failure:
        said = read_bytes(log).decode(errors="replace") if os.path.exists(log) else "nothing"
        raise Failure(f"POV-Ray for Windows rendered no {name}.png; it said: {said[-1500:]}")
    wait_for(f"{name}.png whole", lambda: png_size(os.path.join(folder, name + ".png")), 30)


def include_for_povray_windows(s, before):
    """POV-Ray for Windows installed before Torvek (before) or after it:
    Torvek's scenes, gem or none, render there, and the uninstaller takes
    away just the file Torvek put there."""
    if before:
        # POV-Ray's stock include files are the engine's, which an
        # installation of Torvek brings: taken from one that is then
        # uninstalled, so that POV-Ray for Windows is there first.
        s.install()
        stock = s.unix_path(INSTALL_DIR + "\\engine\\include")
        saved = os.path.join(s.workdir, "stock")
        shutil.copytree(stock, saved)
        s.run(INSTALL_DIR + r"\Uninstall.exe", "/S")
        s.wait_wine_idle()
        include = install_povray_windows(s, saved)
        s.install()
    else:
        s.install()
        include = install_povray_windows(s, s.unix_path(INSTALL_DIR + "\\engine\\include"))
    stock_files = sorted(os.listdir(include))
    check("jewels.inc" not in stock_files, "POV-Ray's stock include files hold a jewels.inc")
    s.start()
    # Torvek puts it there when it starts, before any render.
    wait_file(os.path.join(include, "jewels.inc"))
    render_with_povray_windows(s, "plain", gem=False)
    render_with_povray_windows(s, "gem", gem=True)
    check(sorted(os.listdir(include)) == sorted(stock_files + ["jewels.inc"]),
          f"the include folder holds {sorted(set(os.listdir(include)) - set(stock_files))}")
    check(read_bytes(os.path.join(include, "jewels.inc")) ==
          read_bytes(s.unix_path(INSTALL_DIR + "\\povray\\jewels.inc")),
          "the include folder's jewels.inc is not Torvek's")
    s.exit()
    s.wait_wine_idle()
    if before:
        # A file the user changed is the user's: the uninstaller leaves it.
        with open(os.path.join(include, "jewels.inc"), "ab") as f:
            f.write(b"// my own gem\n")
        changed = read_bytes(os.path.join(include, "jewels.inc"))
    s.run(INSTALL_DIR + r"\Uninstall.exe", "/S")
    s.wait_wine_idle()
    if before:
        check(read_bytes(os.path.join(include, "jewels.inc")) == changed,
              "the uninstaller removed or changed the user's jewels.inc")
        check(sorted(os.listdir(include)) == sorted(stock_files + ["jewels.inc"]),
              f"the uninstaller changed the include folder: {sorted(os.listdir(include))}")
    else:
        check(sorted(os.listdir(include)) == stock_files,
              f"after the uninstall the include folder holds {sorted(os.listdir(include))}")
    check(registry_value(s, r"HKCU\Software\Torvek\Placed") is None,
          "the uninstaller left its note of what Torvek placed")


def include_for_povray_windows_installed_after(s):
    include_for_povray_windows(s, before=False)


def include_for_povray_windows_installed_before(s):
    include_for_povray_windows(s, before=True)


def in_language(locale, ask, sorry, no, exit_keys):
    """Torvek.exe under a Wine session in that locale: the question and the
    "Sorry" box in its language, No given with the access key of Qt's
    translated button, and File > Exit by the translated menu's keys. Wine
    takes the display language from the locale, which the test compiles
    into a folder of its own."""
    def scenario(s):
        if not shutil.which("localedef"):
            print("SKIP: localedef is not installed (Debian: libc-bin, locales)")
            return SKIP
        folder = os.path.join(s.workdir, "locale")
        os.makedirs(folder)
        language, charmap = locale.split(".")
        made = subprocess.run(["localedef", "-i", language, "-f", charmap,
                               os.path.join(folder, locale)], capture_output=True, text=True)
        if not os.path.isdir(os.path.join(folder, locale)):
            print(f"SKIP: localedef could not make {locale}: {made.stderr.strip()}")
            return SKIP
        s.env.update({"LOCPATH": folder, "LC_ALL": locale})
        s.start()
        s.click(*OPTION1)
        s.click(*COMMAND1)
        box = s.wait_window(ask)
        s.focus(box)
        s.keys(no)
        s.wait_gone(ask)
        box = s.wait_window(sorry)
        s.focus(box)
        s.keys("Return")
        s.wait_gone(sorry)
        s.menu(*exit_keys)
        try:
            s.app.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the translated File > Exit did not end Torvek.exe")
    return scenario


# Each scenario: what it runs, whether Torvek is installed first, and
# whether the recording stand-in renderer is placed.
SCENARIOS = {
    "german": (in_language("de_DE.UTF-8", "^Sie m.{1,2}ssen die Datei zuerst speichern$",
                           "^Dann k.{1,2}nnen Sie nicht rendern$", "alt+n", ("alt+d", "b")),
               True, True),
    "french": (in_language("fr_FR.UTF-8", "^Vous devez d'abord enregistrer le fichier$",
                           "^Vous ne pouvez donc pas faire le rendu$", "alt+n", ("alt+f", "q")),
               True, True),
    "install_and_uninstall": (install_and_uninstall, False, False),
    "generate_save_and_render": (generate_save_and_render, True, True),
    "failed_save_keeps_old_file": (failed_save_keeps_old_file, True, True),
    "command_line_opens_file": (command_line_opens_file, True, True),
    "open_scene_into_design": (open_scene_into_design, True, True),
    "engine_renders_beside_scene": (engine_renders_beside_scene, True, False),
    "engine_render_outlives_torvek": (engine_render_outlives_torvek, True, False),
    "engine_typo_shows_line": (engine_typo_shows_line, True, False),
    "engine_killed_leaves_nothing": (engine_killed_leaves_nothing, True, False),
    "engine_render_cancelled_in_renders": (engine_render_cancelled_in_renders, True, False),
    "engine_render_watched_and_opened": (engine_render_watched_and_opened, True, False),
    "include_for_povray_windows_installed_after":
        (include_for_povray_windows_installed_after, False, False),
    "include_for_povray_windows_installed_before":
        (include_for_povray_windows_installed_before, False, False),
    "live_preview": (live_preview, True, False),
    "live_preview_on_full_disk": (live_preview_on_full_disk, True, False),
}


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine", "wineserver", "installer", "renderer", "povray-windows", "golden"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    if not shutil.which("xdotool"):
        print("SKIP: xdotool is not installed")
        return SKIP
    run, installed, recorder = SCENARIOS[options.scenario]
    workdir = tempfile.mkdtemp(prefix="torvek-wine-")
    session = None
    try:
        session = WineSession(options, workdir)
        session.make_prefix()
        if installed:
            session.install()
        if recorder:
            session.place_renderer()
        status = run(session)
        print(f"{options.scenario}: passed" if status is None else f"{options.scenario}: skipped")
        return status or 0
    except Failure as failure:
        print(f"{options.scenario}: FAILED: {failure}")
        return 1
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
