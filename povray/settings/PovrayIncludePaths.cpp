/*
 * Works out the include folders for a render from the first INI file that exists, or from a
 * fallback. iniLibraryPaths() takes each line through withoutComment() and libraryPathOf();
 * povrayStandardIncludeFolders() then drops repeats, names POV-Ray cannot quote and folders that
 * do not exist. The files are read anew at each call, so an edited INI file counts at the next
 * one.
 */
#include "povray/settings/PovrayIncludePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "povray/settings/PovrayQuoting.h"

namespace torvek {
namespace {

// povray.ini files are a few kilobytes; anything much larger is no INI file.
constexpr qint64 kMostIniBytes = 1024 * 1024;

const QString kDebianIncludeFolder = QStringLiteral("/usr/share/povray-3.7/include");

// The text of an INI line before its comment (a semicolon outside quotes).
QString withoutComment(const QString& line) {
    // In `+L"/a;b" ; x` the first semicolon is inside quotes and stays, the second ends the text.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('"')) quoted = !quoted;
        if (line[i] == QLatin1Char(';') && !quoted) return line.left(i);
    }
    return line;
}

QString unquoted(QString value) {
    value = value.trimmed();
    // The size test spares a lone quote, which both starts and ends the value.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

// The folder a line names: "Library_Path = /a" (any case) or "+L/a".
QString libraryPathOf(const QString& line) {
    static const QString key = QStringLiteral("Library_Path");
    if (line.startsWith(key, Qt::CaseInsensitive)) {
        const QString rest = line.mid(key.size()).trimmed();
        // A longer key such as "Library_Paths" leaves "s=..." in `rest`, fails this test and names
        // no folder.
        if (rest.startsWith(QLatin1Char('='))) return unquoted(rest.mid(1));
        return {};
    }
    if (line.startsWith(QLatin1String("+L")) || line.startsWith(QLatin1String("+l")))
        return unquoted(line.mid(2));
    return {};
}

}  // namespace

QStringList povrayIniFiles() {
    QStringList files;
    const QString chosen = qEnvironmentVariable("POVINI");
    if (!chosen.isEmpty()) files << chosen;
    files << QDir::homePath() + QStringLiteral("/.povray/3.7/povray.ini")
          << QStringLiteral("/etc/povray/3.7/povray.ini");
    return files;
}

QStringList iniLibraryPaths(const QString& iniFile) {
    QFile file(iniFile);
    if (!QFileInfo(iniFile).isFile() || !file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.read(kMostIniBytes);
    QStringList folders;
    for (const QByteArray& raw : bytes.split('\n')) {
        // Trimming also takes off the carriage return that the split leaves on lines ending in CR
        // LF.
        const QString line = withoutComment(QString::fromLocal8Bit(raw)).trimmed();
        // What follows a [section] is read only when that section is asked for.
        if (line.startsWith(QLatin1Char('['))) break;
        const QString folder = libraryPathOf(line);
        // A line that names no folder gave an empty string, which is not absolute and so drops out
        // here too.
        if (QDir::isAbsolutePath(folder)) folders << QDir::cleanPath(folder);
    }
    return folders;
}

QStringList povrayStandardIncludeFolders(const QStringList& iniFiles, const QString& fallback) {
    QStringList candidates;
    for (const QString& ini : iniFiles) {
        if (!QFileInfo(ini).isFile()) continue;
        // The first existing file decides alone: if it names no folder, the later files are not
        // tried.
        candidates = iniLibraryPaths(ini);
        break;
    }
    // Settled before the filter below: if the file names folders and all of them are dropped
    // there, the result is empty and the fallback is not used.
    if (candidates.isEmpty() && !fallback.isEmpty()) candidates << fallback;
    QStringList folders;
    for (const QString& folder : candidates) {
        if (folders.contains(folder) || !povrayCanQuote(folder) || !QFileInfo(folder).isDir())
            continue;
        folders << folder;
    }
    return folders;
}

QStringList povrayStandardIncludeFolders() {
    return povrayStandardIncludeFolders(povrayIniFiles(), kDebianIncludeFolder);
}

}  // namespace torvek
