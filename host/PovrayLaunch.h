#pragma once

#include <QString>
#include <QStringList>

namespace torvek {

// How `povray` is started on one scene.
//
// POV-Ray 3.7 reads file names through its own option syntax. Inside
// +I"..." it takes every printable ASCII character but the double quote
// and the backslash (the scene's name also becomes a string of the scene
// language, where "\s" is an error); anything else (a quote, a backslash, a
// non-ASCII letter, a control character) it cannot read, on the command
// line or in an INI file. Such a scene is handed
// over as povray's standard input and read through /dev/stdin, and the
// picture comes back on its standard output, written to the PNG file by us.
// POV-Ray then writes the picture when it ends, so with a render window the
// PNG appears once the user closes the window.
struct PovrayLaunch {
    QStringList arguments;
    QString workingDirectory;  // the scene's folder
    QString standardInput;     // a file for povray's standard input, or empty
    QString standardOutput;    // a file for povray's standard output, or empty
    QString outputPicture;     // the PNG beside the scene
    QString error;             // why povray cannot be started on it
};

// Whether POV-Ray reads the name correctly inside +I"..." or +L"...".
bool povrayCanQuote(const QString& text);

// The start of povray on an existing scene (an absolute path), with
// includeFolder on its library path, a render window held open until the
// user closes it when there is a display, none when there is not.
PovrayLaunch povrayLaunch(const QString& scenePath, const QString& includeFolder, bool display);

// Torvek's POV-Ray include folder: the installed one beside the program
// (<bindir>/../share/torvek/povray), else the source tree's resources/povray;
// empty when neither exists.
QString povrayIncludeFolder();

}  // namespace torvek
