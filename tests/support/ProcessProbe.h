#pragma once

// What the kernel says of a process, for the tests that run the real povray.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace torvek::testing {

inline QByteArray procFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state letter of the process ('R', 'S', 'T' for stopped, 'Z'...), or
// 0 once it is gone.
inline char processState(qint64 pid) {
    // "pid (comm) state ...": the name may hold blanks and brackets.
    const QByteArray stat = procFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const auto close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? 0 : stat[close + 2];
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
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd).endsWith(ending)) return true;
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

// This process's children named `name`, those that run and those that have
// ended but are not reaped yet.
inline int childrenNamed(const QByteArray& name) {
    int found = 0;
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0) continue;
        const QByteArray stat = procFile(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        const auto open = stat.indexOf('(');
        const auto close = stat.lastIndexOf(')');
        if (open < 0 || close < 0 || stat.mid(open + 1, close - open - 1) != name) continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self) ++found;
    }
    return found;
}

}  // namespace torvek::testing
