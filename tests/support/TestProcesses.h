#pragma once

// The processes a test started, as Linux's /proc shows them: by name, by
// parent and by working folder, with what they hold open. The one place
// the tests read the process list.

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace torvek::testing {

struct ProcessEntry {
    qint64 pid = 0;
    QByteArray name;   // the program's name as the kernel keeps it (15 bytes at most)
    char state = '?';  // 'R', 'S', ... ; 'Z' when it ended and is not reaped yet
    qint64 parent = 0;
};

// One process, or a null pid when it is gone.
inline ProcessEntry processEntry(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    // "pid (name) state parent ...": the name may hold blanks and brackets.
    const QByteArray line = stat.readAll();
    const auto open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open) return {};
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 2 || rest[0].isEmpty()) return {};
    return {pid, line.mid(open + 1, close - open - 1), rest[0].front(), rest[1].toLongLong()};
}

// Every process named `name` (all of them with an empty name); the kernel
// keeps the first 15 bytes of a program's name, and so does the comparison.
inline QList<ProcessEntry> processesNamed(QByteArray name) {
    name.truncate(15);
    QList<ProcessEntry> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const qint64 pid = entry.toLongLong();
        if (pid <= 0) continue;
        const ProcessEntry process = processEntry(pid);
        if (process.pid != 0 && (name.isEmpty() || process.name == name)) found << process;
    }
    return found;
}

// This process's children named `name`, running or, with `endedOnly`, only
// those that have ended and are not reaped yet.
inline QList<qint64> childrenNamed(const QByteArray& name, bool endedOnly = false) {
    QList<qint64> found;
    const qint64 self = ::getpid();
    for (const ProcessEntry& process : processesNamed(name)) {
        if (process.parent == self && (!endedOnly || process.state == 'Z')) found << process.pid;
    }
    return found;
}

// The povray processes working in `folder`, wherever they came from.
inline QList<qint64> povraysIn(const QString& folder) {
    QList<qint64> found;
    const QString wanted = QDir(folder).canonicalPath();
    for (const ProcessEntry& process : processesNamed("povray")) {
        if (QFileInfo(QStringLiteral("/proc/%1/cwd").arg(process.pid)).symLinkTarget() == wanted)
            found << process.pid;
    }
    return found;
}

// What a process has open, as the targets of its descriptors.
inline QStringList openFiles(qint64 pid) {
    QStringList files;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(folder).entryList(QDir::Files | QDir::System))
        files << QFileInfo(folder + QLatin1Char('/') + fd).symLinkTarget();
    return files;
}

// The program a process runs, by its file's name.
inline QString programOf(qint64 pid) {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName();
}

}  // namespace torvek::testing
