#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QString>

#include <memory>

#include "host/SceneFile.h"

// Inside the scene file's code: the messages every platform gives, and what
// each platform's file (SceneFilePosix.cpp, SceneFileWin.cpp) provides.
namespace torvek {
struct SavedScene;
}

namespace torvek::scene_file {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SceneFile)
};

// The text to save, in the two pieces the editor hands over.
struct Parts {
    QByteArrayView prefix;
    QByteArrayView text;
    qint64 size() const { return prefix.size() + text.size(); }
};

QString cannotOpen(const QString& path, const QString& reason);
QString sizeOverLimit(const QString& sentence, qint64 size, qint64 limit);
QString tooLarge(const QString& path, qint64 size, qint64 limit);
QString notAFileReason(bool folder);
QString notAFile(const QString& path, bool folder);
QString cannotSave(const QString& path, const QString& reason);

// The platform's own: a regular file read whole, up to sizeLimit (`name` is
// the file system's own bytes, `path` the name as messages show it); parts
// written to path, the old file kept on any failure. Out of memory they
// throw std::bad_alloc.
SceneFileBytes readRegularFile(const QByteArray& name, const QString& path, qint64 sizeLimit);
// `name` is the path in the file system's own bytes, `path` as messages
// show it; with `saved`, a successful save also gives what the render that
// follows it needs (SavedScene.h; POSIX systems only). `identity`, when
// given, is the file last read or saved under the name, and becomes the one
// saved (SceneFile.h).
QString writeFile(const QByteArray& name, const QString& path, const Parts& parts,
                  std::shared_ptr<SavedScene>* saved, FileIdentity* identity);

}  // namespace torvek::scene_file
