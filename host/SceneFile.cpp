#include "host/SceneFile.h"

#include <new>

#include <QFile>
#include <QLocale>

#include "host/SceneFileParts.h"

// What every platform shares: the messages, the size limit, and running out
// of memory. The platform's own reading and writing are SceneFilePosix.cpp
// and SceneFileWin.cpp.
namespace torvek {
namespace scene_file {

QString cannotOpen(const QString& path, const QString& reason) {
    return Text::tr("Could not open %1: %2").arg(path, reason);
}

// "the file is 2 MB, and the editor takes files up to 1 MB": a size over the
// limit and the limit, for people, in whole units; a size that would read
// as the limit has two decimals.
QString sizeOverLimit(const QString& sentence, qint64 size, qint64 limit) {
    const QLocale locale;
    const auto shown = [&locale](qint64 bytes, int decimals) {
        return locale.formattedDataSize(bytes, decimals, QLocale::DataSizeTraditionalFormat);
    };
    const QString shownLimit = shown(limit, 0);
    const QString shownSize = shown(size, 0);
    return sentence.arg(shownSize == shownLimit ? shown(size, 2) : shownSize, shownLimit);
}

QString tooLarge(const QString& path, qint64 size, qint64 limit) {
    return cannotOpen(
        path, sizeOverLimit(Text::tr("the file is %1, and the editor takes files up to %2."), size,
                            limit));
}

QString notAFileReason(bool folder) {
    return folder ? Text::tr("it is a folder, not a file.")
                  : Text::tr("it is a device, a pipe or a socket, not a file.");
}

QString notAFile(const QString& path, bool folder) {
    return cannotOpen(path, notAFileReason(folder));
}

QString cannotSave(const QString& path, const QString& reason) {
    return Text::tr("Could not save %1: %2").arg(path, reason);
}

}  // namespace scene_file

using namespace scene_file;

namespace {

SceneFileBytes readScene(const QByteArray& name, const QString& path, qint64 sizeLimit) {
    try {
        return readRegularFile(name, path, sizeLimit);
    } catch (const std::bad_alloc&) {
        return {{}, cannotOpen(path, Text::tr("there is not enough memory for it."))};
    }
}

}  // namespace

SceneFileBytes readSceneFile(const QString& path, qint64 sizeLimit) {
    return readScene(QFile::encodeName(path), path, sizeLimit);
}

// A name that is valid UTF-8 is taken as UTF-8 everywhere (Windows names are Unicode).
static QString shownName(const QByteArray& name) {
    return QByteArrayView(name).isValidUtf8() ? QString::fromUtf8(name) : QFile::decodeName(name);
}

SceneFileBytes readSceneFileNamed(const QByteArray& name, qint64 sizeLimit) {
    return readScene(name, shownName(name), sizeLimit);
}

namespace {

QString writeScene(const QByteArray& name, const QString& path, QByteArrayView prefix,
                   QByteArrayView text, qint64 sizeLimit, std::shared_ptr<SavedScene>* saved,
                   FileIdentity* identity) {
    const Parts parts{prefix, text};
    // What could not be opened again is not written.
    if (parts.size() > sizeLimit) {
        return cannotSave(
            path, sizeOverLimit(Text::tr("the text is %1, and the editor opens files up to %2."),
                                parts.size(), sizeLimit));
    }
    try {
        return writeFile(name, path, parts, saved, identity);
    } catch (const std::bad_alloc&) {
        return cannotSave(path, Text::tr("there is not enough memory for it."));
    }
}

}  // namespace

QString writeSceneFile(const QString& path, QByteArrayView prefix, QByteArrayView text,
                       qint64 sizeLimit, FileIdentity* identity) {
    return writeScene(QFile::encodeName(path), path, prefix, text, sizeLimit, nullptr, identity);
}

QString writeSceneFileNamed(const QByteArray& name, QByteArrayView prefix, QByteArrayView text,
                            qint64 sizeLimit, std::shared_ptr<SavedScene>* saved,
                            FileIdentity* identity) {
    return writeScene(name, shownName(name), prefix, text, sizeLimit, saved, identity);
}

}  // namespace torvek
