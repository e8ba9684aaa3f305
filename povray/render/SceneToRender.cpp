/*
 * Turns a path into a SavedScene that holds its open folder, the name in it and a sealed copy of
 * the bytes. The file is checked and opened relative to the folder's descriptor, so both steps
 * look in the same folder even if its path is renamed between them. Each failure sets `reason` and
 * returns null.
 */
#include "SceneToRender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <QCoreApplication>

#include "SavedScene.h"
#include "SealedCopy.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SceneToRender)
};

}  // namespace

std::shared_ptr<const SavedScene> sceneAsItIsNow(const std::string& path, QString& reason) {
    const auto slash = path.rfind('/');
    auto scene = std::make_shared<SavedScene>();
    scene->path = path;
    // The slash stays on the folder, so "/a.pov" gives "/" and not an empty path.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    scene->name =
        QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
    scene->folder.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Looked at before it is read: a pipe or a device is never opened.
    struct stat status {};
    if (!scene->folder || scene->name.isEmpty() ||
        ::fstatat(scene->folder.get(), scene->name.constData(), &status, 0) != 0 ||
        !S_ISREG(status.st_mode)) {
        reason = Text::tr("there is no such file.");
        return {};
    }
    // O_NONBLOCK keeps the open from waiting should a pipe have taken the name since the check;
    // the fstat below then refuses it.
    const UniqueFd file(::openat(scene->folder.get(), scene->name.constData(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = file ? Text::tr("there is no such file.") : qt_error_string(errno);
        return {};
    }
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        // A signal came before any data did; nothing is lost by reading again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = qt_error_string(errno);
            return {};
        }
        if (n == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    scene->bytes = sealedCopy({bytes});
    if (!scene->bytes) {
        reason = qt_error_string(errno);
        return {};
    }
    return scene;
}

}  // namespace torvek
