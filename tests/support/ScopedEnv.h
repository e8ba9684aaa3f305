#pragma once

// Environment variables a test changes for a while: the PATH of a
// stand-in program, a missing program, a folder of the session's.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace torvek::testing {

// An environment variable set (or, with a null value, unset) for the life
// of the object, or until restore().
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnv() { restore(); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Gives the variable its old value back now.
    void restore() {
        if (restored_) return;
        restored_ = true;
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
    bool restored_ = false;
};

// The PATH with `folder` first: its programs stand in for the system's.
inline QByteArray pathWith(const QString& folder) {
    return QFile::encodeName(folder) + ':' + qgetenv("PATH");
}

}  // namespace torvek::testing
