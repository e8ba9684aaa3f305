#!/usr/bin/env python3
"""The real Torvek program in the user's language, in a private X server.

Usage: language_session.py <torvek binary> <golden single-blade scene> <scenario>

The language comes from LANGUAGE, as a desktop session sets it. The boxes
and dialogs are found by their titles; the answers are given with the
access keys of the language's buttons and menus.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_session import (COMMAND1, OPTION1, Failure, Session, XServerError,  # noqa: E402
                          check, wait_file)

# Titles as patterns: xdotool may read a letter beyond ASCII as two bytes.
GERMAN = {
    "ask": "^Sie m.{1,2}ssen die Datei zuerst speichern$",
    "sorry": "^Dann k.{1,2}nnen Sie nicht rendern$",
    "save dialog": "^Speichern unter$",
    "settings": "^Render-Einstellungen$",
    "error": "^Torvek-Fehler$",
    "yes": "alt+j", "no": "alt+n",
    "file save": ("alt+d", "s"), "render": ("alt+r",), "settings menu": ("alt+a", "e"),
}
FRENCH = {
    "ask": "^Vous devez d'abord enregistrer le fichier$",
    "sorry": "^Vous ne pouvez donc pas faire le rendu$",
    "save dialog": "^Enregistrer sous$",
    "settings": "^Param.{1,2}tres de rendu$",
    "error": "^Erreur de Torvek$",
    "yes": "alt+o", "no": "alt+n",
    "file save": ("alt+f", "e"), "render": ("alt+r",), "settings menu": ("alt+a", "p"),
}
ENGLISH = {
    "ask": "^You Need To Save The File First$",
    "sorry": "^You Can't Render Then$",
    "save dialog": "^Save As$",
    "yes": "alt+y", "no": "alt+n",
}


class LanguageSession(Session):
    def __init__(self, binary, workdir, language):
        self.language = language
        super().__init__(binary, workdir)

    def start(self, arguments=(), caption="Torvek"):
        self.env["LANGUAGE"] = self.language
        super().start(arguments, caption)

    def answer(self, words, title, key):
        box = self.wait_window(words[title])
        self.focus(box)
        self.keys(key)
        self.wait_gone(words[title])

    def save_in_dialog(self, words, path):
        dialog = self.wait_window(words["save dialog"])
        self.focus(dialog)
        self.keys("ctrl+a")
        self.type_text(path)
        self.keys("Return")
        self.wait_gone(words["save dialog"])


def save_question(words):
    """The picture button's question in the language, No and then Yes
    answered with the access keys of Qt's translated buttons: No shows
    the "Sorry" box, Yes the save dialog, and the scene is saved."""
    def scenario(s, golden):
        s.click(*OPTION1)
        s.click(*COMMAND1)
        s.answer(words, "ask", words["no"])
        s.answer(words, "sorry", "Return")
        # The pointer leaves the button first: xdotool waits for it to move.
        s.click(*OPTION1)
        s.click(*COMMAND1)
        s.answer(words, "ask", words["yes"])
        target = os.path.join(s.workdir, "axe.pov")
        s.save_in_dialog(words, target)
        s.wait_caption("Torvek axe.pov")
        wait_file(target, 10)
        with open(target, "rb") as f, open(golden, "rb") as g:
            check(f.read() == g.read(), "the saved scene differs from the single-blade scene")
    return scenario


def menus(words):
    """The menus in the language, by their access keys: File > Save opens the
    save dialog, Render asks its question, View > Render Settings opens its
    dialog."""
    def scenario(s, _golden):
        s.menu(*words["file save"])
        dialog = s.wait_window(words["save dialog"])
        s.focus(dialog)
        s.keys("Escape")
        s.wait_gone(words["save dialog"])
        s.menu(*words["render"])
        s.answer(words, "ask", words["no"])
        s.answer(words, "sorry", "Return")
        s.menu(*words["settings menu"])
        s.answer(words, "settings", "Escape")
    return scenario


def render_error(words):
    """A render that fails shows its box under the language's title."""
    def scenario(s, _golden):
        folder = os.path.join(s.workdir, "scenes")
        os.makedirs(folder)
        s.click(*OPTION1)
        s.click(8 + 60, 72 + 10)  # the blade texture box
        s.keys("ctrl+a")
        s.type_text("Chrome_Metl")
        s.click(*COMMAND1)
        s.answer(words, "ask", words["yes"])
        s.save_in_dialog(words, os.path.join(folder, "typo.pov"))
        s.answer(words, "error", "Return")
    return scenario


def english_question(s, _golden):
    """A language Torvek has no translation for, or a damaged one, leaves
    every text in English."""
    s.click(*OPTION1)
    s.click(*COMMAND1)
    s.answer(ENGLISH, "ask", ENGLISH["no"])
    s.answer(ENGLISH, "sorry", "Return")
    s.click(*OPTION1)
    s.click(*COMMAND1)
    s.answer(ENGLISH, "ask", ENGLISH["yes"])
    s.save_in_dialog(ENGLISH, os.path.join(s.workdir, "axe.pov"))
    s.wait_caption("Torvek axe.pov")


def damaged_copy(binary, workdir):
    """A copy of the program whose German translation is cut in half, as a
    broken download or a full disk would leave it."""
    bin_folder = os.path.join(workdir, "program", "bin")
    translations = os.path.join(workdir, "program", "share", "torvek", "translations")
    os.makedirs(bin_folder)
    os.makedirs(translations)
    copy = os.path.join(bin_folder, "torvek")
    shutil.copy2(binary, copy)
    built = os.path.join(os.path.dirname(os.path.abspath(binary)), "..", "share", "torvek",
                         "translations", "torvek_de.qm")
    with open(built, "rb") as f:
        whole = f.read()
    with open(os.path.join(translations, "torvek_de.qm"), "wb") as f:
        f.write(whole[:len(whole) // 2])
    return copy


# scenario: (language, what the user does, whether the program is a copy with
# a damaged translation)
SCENARIOS = {
    "german_save_question": ("de", save_question(GERMAN), False),
    "german_menus": ("de", menus(GERMAN), False),
    "german_render_error": ("de", render_error(GERMAN), False),
    "french_save_question": ("fr", save_question(FRENCH), False),
    "french_menus": ("fr", menus(FRENCH), False),
    "untranslated_language_is_english": ("sv:en", english_question, False),
    "english_before_german_is_english": ("en_GB:de", english_question, False),
    "damaged_translation_is_english": ("de", english_question, True),
}


def main():
    binary, golden, name = sys.argv[1:4]
    for tool in ("Xvfb", "xdotool", "povray"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed", file=sys.stderr)
            return 1
    language, scenario, damaged = SCENARIOS[name]
    workdir = tempfile.mkdtemp(prefix="torvek-language-")
    session = None
    try:
        program = damaged_copy(binary, workdir) if damaged else binary
        session = LanguageSession(program, workdir, language)
        scenario(session, golden)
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
