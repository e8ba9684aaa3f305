#pragma once

// The other user of the race tests: a second user on the machine (setpriv,
// with a group of their own and no others) whose hands are
// race_stranger.cpp, watching with inotify and acting the instant the entry
// they wait for appears; and the kernel's link switches, all four off for
// a while. The program's target names race_stranger as
// TORVEK_RACE_STRANGER.
#include <sys/types.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <iterator>
#include <vector>

#include "tests/support/TestFiles.h"

namespace torvek::testing {

constexpr uid_t kStranger = 65534;

// Sets the kernel's link switches off for a while, and puts them back.
class LinkSwitches {
public:
    explicit LinkSwitches(bool off) {
        if (!off) {
            ok_ = true;
            return;
        }
        for (const char* name : kNames) {
            const QByteArray old = fileBytes(QString("/proc/sys/fs/") + name);
            if (old.isEmpty()) return;
            saved_.push_back(old);
        }
        ok_ = write(std::vector<QByteArray>(saved_.size(), "0\n"));
    }
    ~LinkSwitches() {
        if (saved_.size() == std::size(kNames)) write(saved_);
    }
    LinkSwitches(const LinkSwitches&) = delete;
    LinkSwitches& operator=(const LinkSwitches&) = delete;
    bool ok() const { return ok_; }

private:
    static constexpr const char* kNames[] = {"protected_symlinks", "protected_hardlinks",
                                             "protected_regular", "protected_fifos"};
    static bool write(const std::vector<QByteArray>& values) {
        bool all = true;
        for (std::size_t i = 0; i < values.size(); ++i) {
            QFile file(QString("/proc/sys/fs/") + kNames[i]);
            all = file.open(QIODevice::WriteOnly) && file.write(values[i]) == values[i].size() &&
                  file.flush() && all;
        }
        return all;
    }
    std::vector<QByteArray> saved_;
    bool ok_ = false;
};

// The other user's hands (race_stranger.cpp), watching until ended.
class Stranger {
public:
    Stranger() = default;
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;
    bool start(const QStringList& arguments) {
        process_.start("setpriv", QStringList{"--reuid=" + QString::number(kStranger),
                                              "--regid=" + QString::number(kStranger),
                                              "--clear-groups", "--", TORVEK_RACE_STRANGER} +
                                      arguments);
        if (!process_.waitForStarted(10000)) return false;
        while (!said().contains("ready")) {
            if (!process_.waitForReadyRead(10000)) return false;
        }
        return true;
    }
    // Waits until they are done, for the modes that act once and end, and
    // gives what they did: what the test looks at afterwards is then what
    // they left, not what they are still doing.
    QString done() {
        process_.waitForFinished(60000);
        return said();
    }
    // What they did, a line each.
    QString said() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }
    ~Stranger() {
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
    QString output_;
};

// Runs `command` as the other user.
inline bool asStranger(const QStringList& command) {
    return QProcess::execute("setpriv", QStringList{"--reuid=" + QString::number(kStranger),
                                                    "--regid=" + QString::number(kStranger),
                                                    "--clear-groups", "--"} +
                                            command) == 0;
}

}  // namespace torvek::testing
