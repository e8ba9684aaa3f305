#!/usr/bin/env python3
"""The translations against the program's sources.

Usage: translations_test.py check <lupdate> <sources list> <lconvert> <Qt's translations folder>
                                  <desktop entry> <metainfo> <file.ts>...
       translations_test.py faults <the same arguments>

"check" reads the sources with lupdate into a copy of each .ts file, as the
update_translations target would, and fails, naming each text, when the
copy has a text without a translation (new in the program, or left
unfinished), a text the program no longer has (vanished), or a translation
that loses what the program relies on: the access key ("&Open"), a
placeholder ("%1"), a line end or a blank at either end, the patterns of a
file dialog filter. Texts of Qt's own classes (QFileDialog) must be in Qt's
translation of that language instead. The desktop entry and the AppStream
metainfo must carry each language too.

"faults" damages copies of the .ts files in each of those ways and checks
that "check" catches every one, by its message.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

LUPDATE_OPTIONS = ["-tr-function-alias", "QT_TRANSLATE_NOOP+=TORVEK_TRANSLATE_NOOP",
                   "-locations", "none", "-no-ui-lines", "-silent"]
REFRESH = "cmake --build build --target update_translations"


def language_of(ts_path):
    return re.match(r"torvek_(.+)\.ts$", os.path.basename(ts_path)).group(1)


def messages(ts_path):
    """(context, source, translation element) of every message."""
    root = ET.parse(ts_path).getroot()
    for context in root.findall("context"):
        name = context.findtext("name")
        for message in context.findall("message"):
            yield name, message.findtext("source"), message.find("translation")


def access_keys(text):
    """The characters that follow a single "&" ("&&" is a plain "&")."""
    return re.findall(r"(?<!&)&([^&])", text.replace("&&", ""))


def placeholders(text):
    return sorted(re.findall(r"%L?\d+", text))


def edges(text):
    return (re.match(r"\s*", text).group(0), re.search(r"\s*$", text).group(0))


def filter_patterns(text):
    return text.split("|")[1::2]


def translation_faults(source, translation):
    faults = []
    keys = access_keys(source)
    if len(access_keys(translation)) != len(keys):
        faults.append("keeps no single access key '&'" if keys else "adds an access key '&'")
    if placeholders(translation) != placeholders(source):
        faults.append(f"has the placeholders {placeholders(translation)}, "
                      f"not {placeholders(source)}")
    if edges(translation) != edges(source):
        faults.append("does not start and end with the blanks and line ends of the English")
    if "|" in source and filter_patterns(translation) != filter_patterns(source):
        faults.append("changes the file dialog filter's patterns")
    return faults


def qt_texts(lconvert, qt_folder, language, work):
    """Qt's own translated texts of the language, as (context, source)."""
    texts = set()
    for module in ("qtbase",):
        qm = os.path.join(qt_folder, f"{module}_{language}.qm")
        if not os.path.exists(qm):
            continue
        ts = os.path.join(work, f"{module}_{language}.ts")
        subprocess.run([lconvert, "-i", qm, "-o", ts], check=True)
        for context, source, translation in messages(ts):
            if translation is not None and translation.text:
                texts.add((context, source))
    return texts


def check(lupdate, sources, lconvert, qt_folder, desktop, metainfo, ts_files):
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for ts in ts_files:
            language = language_of(ts)
            fresh = os.path.join(work, os.path.basename(ts))
            shutil.copyfile(ts, fresh)
            # lupdate's notes on C++ it does not follow are no faults of the
            # translations: they are shown only when it fails.
            read = subprocess.run([lupdate, *LUPDATE_OPTIONS, "@" + sources, "-ts", fresh],
                                  capture_output=True, text=True)
            if read.returncode != 0:
                print(read.stdout + read.stderr)
                return False
            qt = None
            for context, source, translation in messages(fresh):
                where = f"{os.path.basename(ts)}: {context}: {source!r}"
                kind = translation.get("type")
                if kind in ("vanished", "obsolete"):
                    problems.append(f"{where} is no longer in the program: remove it "
                                    f"(lupdate -no-obsolete, or delete the message)")
                    continue
                if context.startswith("Q") and context[1:2].isupper():
                    if qt is None:
                        qt = qt_texts(lconvert, qt_folder, language, work)
                    if (context, source) not in qt:
                        problems.append(f"{where} is one of Qt's own texts, and Qt's "
                                        f"translation has no {language} for it")
                    continue
                text = translation.text or ""
                if kind == "unfinished" or not text:
                    problems.append(f"{where} has no translation: run '{REFRESH}', "
                                    f"then translate it")
                    continue
                problems.extend(f"{where}: the translation {text!r} {fault}"
                                for fault in translation_faults(source, text))
            problems.extend(desktop_faults(desktop, metainfo, language))
    for problem in problems:
        print(problem)
    return not problems


def desktop_faults(desktop, metainfo, language):
    faults = []
    with open(desktop, encoding="utf-8") as f:
        keys = set(line.split("=", 1)[0] for line in f if "=" in line)
    for key in ("GenericName", "Comment", "Keywords"):
        if f"{key}[{language}]" not in keys:
            faults.append(f"{os.path.basename(desktop)}: no {key}[{language}]")
    root = ET.parse(metainfo).getroot()
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    if not any(s.get(lang) == language for s in root.findall("summary")):
        faults.append(f"{os.path.basename(metainfo)}: no summary in {language}")
    return faults


# name, how a copy of the first .ts file is damaged, what "check" must say
FAULTS = [
    ("unfinished", lambda ts: re.sub(r"<translation>([^<]*)</translation>",
                                     r'<translation type="unfinished">\1</translation>', ts, 1),
     "has no translation"),
    ("vanished", lambda ts: ts.replace(
        "</context>",
        "    <message>\n        <source>A text the program never had</source>\n"
        '        <translation type="vanished">Weg</translation>\n    </message>\n</context>', 1),
     "'A text the program never had' is no longer in the program"),
    ("missing", lambda ts: re.sub(r"<message>\s*<source>Do you want to Save\?</source>.*?</message>",
                                  "", ts, 1, re.S),
     "'Do you want to Save?' has no translation"),
    ("access key lost", lambda ts: re.sub(r"(<source>&amp;File</source>\s*<translation>)&amp;",
                                          r"\1", ts, 1),
     "'&File': the translation"),
    ("placeholder lost", lambda ts: re.sub(
        r"(<source>POV-Ray could not render %1:</source>\s*<translation>)[^<]*",
        r"\1POV-Ray", ts, 1),
     "has the placeholders [], not ['%1']"),
    ("line end lost", lambda ts: re.sub(
        r"(<source>This preview is out of date[^<]*</source>\s*<translation>[^<]*?)\n<",
        r"\1<", ts, 1),
     "does not start and end with the blanks"),
    ("filter pattern changed", lambda ts: re.sub(
        r"(<source>POVray \(\*\.pov\)\|\*\.pov\|Text\(\*\.txt\)\|\*\.txt</source>\s*"
        r"<translation>[^<]*)\*\.txt<", r"\1*.text<", ts, 1),
     "changes the file dialog filter's patterns"),
]


def faults(arguments):
    lupdate, sources, lconvert, qt_folder, desktop, metainfo, *ts_files = arguments
    failed = []
    for name, damage, expected in FAULTS:
        with tempfile.TemporaryDirectory() as work:
            damaged = os.path.join(work, os.path.basename(ts_files[0]))
            with open(ts_files[0], encoding="utf-8") as f:
                original = f.read()
            changed = damage(original)
            if changed == original:
                failed.append(f"{name}: the damage found nothing to change")
                continue
            with open(damaged, "w", encoding="utf-8") as f:
                f.write(changed)
            run = subprocess.run([sys.executable, __file__, "check", lupdate, sources, lconvert,
                                  qt_folder, desktop, metainfo, damaged],
                                 capture_output=True, text=True)
            if run.returncode == 0 or expected not in run.stdout:
                failed.append(f"{name}: check said (status {run.returncode}):\n{run.stdout}")
            else:
                print(f"{name}: caught")
    for failure in failed:
        print("FAIL", failure)
    return not failed


def main():
    mode, arguments = sys.argv[1], sys.argv[2:]
    if mode == "check":
        lupdate, sources, lconvert, qt_folder, desktop, metainfo, *ts_files = arguments
        ok = check(lupdate, sources, lconvert, qt_folder, desktop, metainfo, ts_files)
    else:
        ok = faults(arguments)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
