#pragma once

#include <QString>
#include <QStringList>

#include "povray/settings/PovrayQuoting.h"

namespace torvek {

// How `povray` is started on one scene.
//
// POV-Ray 3.7 reads file names through its own option syntax. Inside
// +I"..." it takes every printable ASCII character but the double quote
// and the backslash (the scene's name also becomes a string of the scene
// language, where "\s" is an error); anything else (a quote, a backslash, a
// non-ASCII letter, a control character) it cannot read, on the command
// line or in an INI file. It also aborts ("stack smashing detected") on
// names of 202 characters or more. Such a scene is handed over as povray's
// standard input and read through /dev/stdin; include files next to it are
// still found, since povray works in the scene's folder.
//
// povray looks for every #include and for its povray.ini in the folder it
// works in first. In a folder that other users can write to, that would
// run their files as the user, so there povray works in an empty private
// folder instead (see povrayLaunchApart): the scene's folder then gives no
// include file and no povray.ini.
//
// The picture is always written under a short name of Torvek's choosing
// beside the final one (see RenderJobs.h), so no picture name reaches
// povray's command line.
struct PovrayLaunch {
    QStringList arguments;     // all but the output picture
    QString workingDirectory;  // the scene's folder
    QString scene;             // the scene, an absolute path
    bool apart = false;        // povray works in a private folder, not the scene's
    QString standardInput;     // the scene, when povray reads it from standard input
    QString sceneName;         // the scene as povray's messages name it
    QString outputPicture;     // the PNG beside the scene
    QString error;             // why povray cannot be started on it
};

// The start of povray on an existing scene (an absolute path), with
// includeFolder on its library path, a render window held open until the
// user closes it when there is a display, none when there is not.
PovrayLaunch povrayLaunch(const QString& scenePath, const QString& includeFolder, bool display);

// The same start with the scene read from povray's standard input, where
// a render hands it the bytes just saved (RenderJobs.h); povray's messages
// then name it "/dev/stdin".
void povrayReadsStandardInput(PovrayLaunch& launch);

// The same start for a scene in a folder that other users can write to:
// povray works in an empty folder of its own and reads the scene from its
// standard input (RenderKeeper.h).
void povrayLaunchApart(PovrayLaunch& launch);

// The picture's name for a scene: "axe.pov" gives "axe.png", "axe" gives
// "axe.png", ".pov" gives ".pov.png". A scene that would be its own
// picture ("scene.png") gets "scene.png.png", so a render never overwrites
// its scene.
QString povrayPictureName(const QString& sceneFileName);

// Whether a render window can be shown: Torvek itself is on that X display,
// or the X server of $DISPLAY takes connections on its local socket.
// povray would wait for good on a display it cannot open.
bool povrayDisplayReachable();

// Torvek's POV-Ray include folder: the installed one beside the program
// (<bindir>/../share/torvek/povray), else the source tree's resources/povray;
// empty when neither exists. As ProgramFile.h says, one that someone but
// this user and root could change, or that holds anything they could, is
// not used: `refused` then says which and why, as a sentence to follow
// "Torvek's POV-Ray include folder is missing." (else it is left empty).
QString povrayIncludeFolder(QString* refused = nullptr);

}  // namespace torvek
