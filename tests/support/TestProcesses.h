#pragma once

// The processes a test started, as Linux's /proc shows them: by name, by
// parent and by working folder, with what they hold open and where they
// wait. The one place the C++ tests and benchmarks read the process list
// (the end-to-end sessions, in Python, have their own few lines).

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace torvek::testing {

// A file of /proc, empty when the process is gone.
inline QByteArray procFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ProcessEntry {
    qint64 pid = 0;
    QByteArray name;   // the program's name as the kernel keeps it (15 bytes at most)
    char state = '?';  // 'R', 'S', ... ; 'Z' when it ended and is not reaped yet
    qint64 parent = 0;
    long long ticks = 0;  // the CPU time it used so far, user and system, in clock ticks
};

// One process, or a null pid when it is gone.
inline ProcessEntry processEntry(qint64 pid) {
    // "pid (name) state parent ...": the name may hold blanks and brackets.
    const QByteArray line = procFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const auto open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open) return {};
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 2 || rest[0].isEmpty()) return {};
    // utime and stime, fields 14 and 15 of the line.
    const long long ticks = rest.size() > 12 ? rest[11].toLongLong() + rest[12].toLongLong() : 0;
    return {pid, line.mid(open + 1, close - open - 1), rest[0].front(), rest[1].toLongLong(),
            ticks};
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

// The state letter of the process ('R', 'S', 'T' for stopped, 'Z'...), or
// 0 once it is gone.
inline char processState(qint64 pid) {
    const ProcessEntry process = processEntry(pid);
    return process.pid == 0 ? 0 : process.state;
}

// Whether one of the process's threads sleeps in the open of a FIFO that no
// one has opened for writing.
inline bool waitsInFifo(qint64 pid) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray where =
            procFile(tasks + QLatin1Char('/') + task + QStringLiteral("/wchan"));
        if (where == "wait_for_partner" || where == "fifo_open") return true;
    }
    return false;
}

// Whether the process has a file open whose path ends with `ending`.
inline bool holdsFile(qint64 pid, const QString& ending) {
    for (const QString& file : openFiles(pid)) {
        if (file.endsWith(ending)) return true;
    }
    return false;
}

// Whether no process has this id any more (a zombie still has it).
inline bool processGone(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Waits for a process, a child or not, to end, for at most `milliseconds`:
// its pidfd becomes readable when it does.
inline bool waitForExit(qint64 pid, int milliseconds) {
    // Through syscall: Debian 12's <sys/pidfd.h> declares pidfd_open without
    // C linkage.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return errno == ESRCH;
    pollfd ready{fd, POLLIN, 0};
    int n = 0;
    do {
        n = ::poll(&ready, 1, milliseconds);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == 1;
}

}  // namespace torvek::testing
