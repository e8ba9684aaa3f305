#include "PreviewRun.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include "PovrayMessages.h"
#include "WholePng.h"

namespace torvek {

Q_LOGGING_CATEGORY(previewStages, "torvek.preview.stages", QtWarningMsg)

namespace {

// A scene line quoted in a message is cut to this many characters.
constexpr std::size_t kQuotedLineLimit = 120;
// A picture larger than this is not a preview's.
constexpr qint64 kPictureLimit = 64 * 1024 * 1024;

// The texts the user reads, in Qt's translations: the renderer's.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PovrayPreviewRenderer)
};

// Line `number` (counted from 1) of the text, without its line end and the
// blanks around it.
std::string lineOf(std::string_view text, int number) {
    for (int i = 1; i < number && !text.empty(); ++i) {
        const auto end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    text = text.substr(0, text.find('\n'));
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    if (text.size() > kQuotedLineLimit)
        return std::string(text.substr(0, kQuotedLineLimit)) + "...";
    return std::string(text);
}

// Writes all of `text` to a new file `name` in the folder; false with errno
// set when that fails.
bool writeNewFile(int folderFd, const char* name, const std::string& text) {
    UniqueFd file(
        ::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return false;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(file.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    const int error = file.close();
    errno = error;
    return error == 0;
}

// The bytes of the plain file `name` in the folder; empty when it cannot be
// read.
QByteArray readFile(int folderFd, const char* name) {
    const UniqueFd file(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kPictureLimit) {
        return {};
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) return bytes;
        bytes.append(buffer, n);
        if (bytes.size() > kPictureLimit) return {};
    }
}

// Writes the scene into a FIFO whose reader may have gone already: that
// must not end Torvek with SIGPIPE.
void writeToFifo(int fd, const std::string& text) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    ssize_t n = 0;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
            const timespec none{};
            sigtimedwait(&pipe, nullptr, &none);
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

int previewRenderWidth(int width, int height) { return std::max(width, (height * 4 + 1) / 3); }

bool makeRunFolder(PreviewRun& run, int parentFd, const QString& parentPath,
                   const std::string* scene, QString* error, bool* noFifo) {
    const QByteArray name = QFile::encodeName(run.name);
    const QString path = QDir(parentPath).filePath(run.name);
    if (::mkdirat(parentFd, name.constData(), 0700) == 0) {
        run.folder.reset(
            ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!run.folder) {
        *error = Text::tr("Could not make a folder for the preview in %1: %2")
                     .arg(parentPath, qt_error_string(errno));
        return false;
    }
    const int dir = run.folder.get();
    if (scene && !writeNewFile(dir, PreviewRun::kSceneName, *scene)) {
        *error = Text::tr("Could not write the preview's scene %1: %2")
                     .arg(QDir(path).filePath(QLatin1String(PreviewRun::kSceneName)),
                          qt_error_string(errno));
        return false;
    }
    if (!scene && (::mkfifoat(dir, PreviewRun::kFifoName, 0600) != 0 ||
                   ::linkat(dir, PreviewRun::kFifoName, dir, PreviewRun::kSceneName, 0) != 0)) {
        *noFifo = true;
        return false;
    }
    return true;
}

QByteArray runPathThroughDescriptor(const PreviewRun& run, const char* name) {
    QByteArray path = "/proc/self/fd/" + QByteArray::number(run.folder.get());
    if (name) path += QByteArray("/") + name;
    return path;
}

bool writeNewSceneFile(PreviewRun& run, const std::string& scene) {
    const int dir = run.folder.get();
    ::unlinkat(dir, PreviewRun::kNewSceneName, 0);
    return writeNewFile(dir, PreviewRun::kNewSceneName, scene);
}

bool moveNewSceneInPlace(PreviewRun& run) {
    const int dir = run.folder.get();
    return ::renameat(dir, PreviewRun::kNewSceneName, dir, PreviewRun::kSceneName) == 0;
}

void feedFifo(const PreviewRun& run, const std::string& scene) {
    const UniqueFd fifo(
        ::openat(run.folder.get(), PreviewRun::kFifoName, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (fifo) writeToFifo(fifo.get(), scene);
}

// POV-Ray writes its picture once, whole, when the render is done: read
// once, checked for its end and decoded from the same bytes.
QImage takeRunPicture(const PreviewRun& run, int width, int height) {
    const QByteArray bytes = readFile(run.folder.get(), PreviewRun::kPictureName);
    const std::string_view whole(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!wholePng(whole, whole)) return {};
    qCDebug(previewStages, "picture whole");
    const QImage image = QImage::fromData(bytes, "PNG");
    if (image.isNull()) return {};
    QImage picture = image.copy((previewRenderWidth(width, height) - width) / 2, 0, width, height);
    qCDebug(previewStages, "picture decoded");
    return picture;
}

// On a crash, QProcess's exit code is the signal. (The texts name their
// context outright: lupdate loses Text's in a function that gives a
// std::string.)
std::string povrayFailureText(const std::string& output, const std::string& scene,
                              const QProcess& process) {
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    std::string stopped;
    if (crashed) {
        stopped = povrayStoppedLine(
            process.exitCode(),
            QCoreApplication::translate("PovrayPreviewRenderer", "POV-Ray stopped: signal %1")
                .toStdString());
    }
    const std::vector<PovrayMessage> errors = povrayErrors(output);
    if (!errors.empty()) {
        const PovrayMessage& first = errors.front();
        std::string text = describe(first);
        if (first.line > 0 && first.file == PreviewRun::kSceneName) {
            const std::string line = lineOf(scene, first.line);
            if (!line.empty()) {
                text += QCoreApplication::translate("PovrayPreviewRenderer", "\nLine %1: %2")
                            .arg(QString::number(first.line), QString::fromStdString(line))
                            .toStdString();
            }
        }
        if (crashed) {
            text += '\n';
            text += stopped;
        }
        return text;
    }
    if (crashed) return stopped;
    if (process.exitCode() != 0)
        return QCoreApplication::translate("PovrayPreviewRenderer",
                                           "POV-Ray ended with exit code %1.")
            .arg(process.exitCode())
            .toStdString();
    return QCoreApplication::translate("PovrayPreviewRenderer", "POV-Ray wrote no picture.")
        .toStdString();
}

}  // namespace torvek
