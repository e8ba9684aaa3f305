#pragma once

// Files a test writes and reads back, whole.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace torvek::testing {

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's bytes; "<unreadable>" when it is missing or cannot be read,
// which no test writes and a failed comparison shows as it is.
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace torvek::testing
