#include "SceneFile.h"

#include <new>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace torvek {
namespace {

QString cannotOpen(const QString& path, const QString& reason) {
    return QStringLiteral("Could not open %1: %2").arg(path, reason);
}

QString megabytes(qint64 bytes) {
    constexpr qint64 mb = 1024 * 1024;
    return QString::number((bytes + mb - 1) / mb) + QStringLiteral(" MB");
}

QString tooLarge(const QString& path, qint64 size, qint64 limit) {
    return cannotOpen(path, QStringLiteral("the file is %1, and the editor takes files up to %2.")
                                .arg(megabytes(size), megabytes(limit)));
}

QString notAFile(const QString& path, bool folder) {
    return cannotOpen(path, folder ? QStringLiteral("it is a folder, not a file.")
                                   : QStringLiteral("it is a device, a pipe or a socket, "
                                                    "not a file."));
}

#ifdef Q_OS_UNIX

QString systemReason(int error) { return qt_error_string(error) + QLatin1Char('.'); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Everything the descriptor still gives, up to limit + 1 bytes so that a
// file that grew past the limit is noticed.
bool readAll(int fd, qint64 expected, qint64 limit, QByteArray& out, int& error) {
    qint64 capacity = std::min(expected, limit) + 1;
    out.resize(capacity);
    qint64 filled = 0;
    for (;;) {
        if (filled == capacity) {
            if (capacity > limit) break;
            capacity = std::min(capacity * 2, limit + 1);
            out.resize(capacity);
        }
        ssize_t n = ::read(fd, out.data() + filled, static_cast<size_t>(capacity - filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) break;
        filled += n;
    }
    out.resize(filled);
    return true;
}

SceneFileBytes readRegularFile(const QString& path, qint64 sizeLimit) {
    const QByteArray name = QFile::encodeName(path);
    // Look before opening: opening a FIFO waits for a writer, and opening a
    // device can have effects of its own.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return {{}, cannotOpen(path, systemReason(errno))};
    if (!S_ISREG(st.st_mode)) return {{}, notAFile(path, S_ISDIR(st.st_mode))};
    if (st.st_size > sizeLimit) return {{}, tooLarge(path, st.st_size, sizeLimit)};

    // Non-blocking, and checked again, in case the name changed meanwhile.
    Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return {{}, cannotOpen(path, systemReason(errno))};
    if (::fstat(fd.get(), &st) != 0) return {{}, cannotOpen(path, systemReason(errno))};
    if (!S_ISREG(st.st_mode)) return {{}, notAFile(path, S_ISDIR(st.st_mode))};

    SceneFileBytes result;
    int error = 0;
    if (!readAll(fd.get(), st.st_size, sizeLimit, result.bytes, error)) {
        return {{}, cannotOpen(path, systemReason(error))};
    }
    if (result.bytes.size() > sizeLimit)
        return {{}, tooLarge(path, result.bytes.size(), sizeLimit)};
    return result;
}

#else

SceneFileBytes readRegularFile(const QString& path, qint64 sizeLimit) {
    QFileInfo info(path);
    if (!info.exists()) return {{}, cannotOpen(path, QStringLiteral("there is no such file."))};
    if (!info.isFile()) return {{}, notAFile(path, info.isDir())};
    if (info.size() > sizeLimit) return {{}, tooLarge(path, info.size(), sizeLimit)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, cannotOpen(path, file.errorString())};
    SceneFileBytes result{file.readAll(), {}};
    if (file.error() != QFileDevice::NoError) return {{}, cannotOpen(path, file.errorString())};
    if (result.bytes.size() > sizeLimit)
        return {{}, tooLarge(path, result.bytes.size(), sizeLimit)};
    return result;
}

#endif

// A write can stop short without an error (at a file-size limit, on a full
// disk); the next one then tells why.
bool writeAll(QSaveFile& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0) return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

}  // namespace

SceneFileBytes readSceneFile(const QString& path, qint64 sizeLimit) {
    try {
        return readRegularFile(path, sizeLimit);
    } catch (const std::bad_alloc&) {
        return {{}, cannotOpen(path, QStringLiteral("there is not enough memory for it."))};
    }
}

QString writeSceneFile(const QString& path, QByteArrayView prefix, QByteArrayView text) {
    auto failed = [&path](const QString& reason) {
        return QStringLiteral("Could not save %1: %2").arg(path, reason);
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    // Nothing replaces the old file until commit(); a failed write leaves
    // it, and the temporary file goes away with `file`.
    if (!writeAll(file, prefix) || !writeAll(file, text)) return failed(file.errorString());
    if (!file.commit()) return failed(file.errorString());
    return {};
}

}  // namespace torvek
