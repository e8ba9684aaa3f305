#pragma once

#include <QString>
#include <QStringList>

namespace torvek {

// The folders of POV-Ray's standard include files ("colors.inc",
// "textures.inc", "woods.inc", ...), which every render gets on its command
// line beside Torvek's own folder.
//
// POV-Ray reads one povray.ini only, the first it finds: $POVINI, else
// ./povray.ini in the folder it works in, else the user's
// ~/.povray/3.7/povray.ini, else the system's /etc/povray/3.7/povray.ini.
// The library paths live in the system's file; a povray.ini beside the
// scene that sets only the size would lose them, and then not even
// "colors.inc" is found. So the Library_Path lines are read from the file
// POV-Ray would read without one beside the scene, and passed as +L.

// Where POV-Ray looks for its povray.ini after the scene's own folder, in
// its order: $POVINI when set, the user's file, the system's.
QStringList povrayIniFiles();

// The Library_Path= (or +L) folders of an INI file, as they stand before
// its first [section]: absolute ones only, in the file's order.
QStringList iniLibraryPaths(const QString& iniFile);

// The library paths of the first of `iniFiles` that exists; when that gives
// none (or none exists), `fallback`. Only folders that exist and that
// POV-Ray can read on its command line are kept, each once.
QStringList povrayStandardIncludeFolders(const QStringList& iniFiles, const QString& fallback);

// The same for this system: povrayIniFiles(), else where Debian puts the
// files (/usr/share/povray-3.7/include).
QStringList povrayStandardIncludeFolders();

}  // namespace torvek
