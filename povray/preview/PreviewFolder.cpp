#include "povray/preview/PreviewFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "povray/render/PrivatePlace.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PreviewFolder)
};

// Deeper than anything the preview makes: a folder nested further is not
// the preview's and stays.
constexpr int kDepthLimit = 4;

// The names in the open folder `folderFd`, but "." and "..".
std::vector<std::string> namesIn(int folderFd) {
    // The list is complete before the caller deletes anything, so removals cannot disturb a
    // running readdir. A folder that cannot be read gives the same empty list as an empty one.
    std::vector<std::string> names;
    // The copy leaves the caller's descriptor open after closedir, but shares its read offset:
    // without the rewind a second listing would start where the last one stopped.
    UniqueFd copy(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    DIR* folder = copy ? ::fdopendir(copy.get()) : nullptr;
    if (!folder) return names;
    copy.release();  // closedir closes it
    ::rewinddir(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

bool removeEntryAt(int folderFd, const char* name, int depth);

bool removeContents(int folderFd, int depth) {
    // One entry that stays does not stop the rest: the call stands left of &&, so it runs even
    // when `all` is already false.
    bool all = true;
    for (const std::string& name : namesIn(folderFd))
        all = removeEntryAt(folderFd, name.c_str(), depth) && all;
    return all;
}

// Contents of a preview folder start at depth 1. With the limit of 4, a folder met at depth 3 is
// still entered and its files go, but a folder at depth 4 stays, and with it those above, which
// are then not empty. An entry that is already gone counts as removed.
bool removeEntryAt(int folderFd, const char* name, int depth) {
    struct stat status {};
    if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(status.st_mode)) return ::unlinkat(folderFd, name, 0) == 0 || errno == ENOENT;
    if (depth >= kDepthLimit) return false;
    const UniqueFd inner(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) return false;
    // The result can be dropped: if anything stayed inside, the removal below fails as not empty
    // and reports it.
    removeContents(inner.get(), depth + 1);
    return ::unlinkat(folderFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// The owner's process id in a preview folder's name ("<prefix><pid>-XXXXXX"),
// or 0 when the name is not one of a preview folder.
pid_t ownerOf(std::string_view name) {
    if (!name.starts_with(PreviewFolder::kPrefix)) return 0;
    name.remove_prefix(std::string_view(PreviewFolder::kPrefix).size());
    const auto dash = name.find('-');
    // For "torvek-preview-4711-aB3xYz" the rest is "4711-aB3xYz": the dash is at 4 and 11 - 4 - 1
    // = 6 characters follow. A dash at 0 would mean no number, or a negative one.
    if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 6) return 0;
    pid_t pid = 0;
    const char* end = name.data() + dash;
    const auto [at, error] = std::from_chars(name.data(), end, pid);
    // The number must fill everything before the dash, so "47x1" gives 0, as does one too large
    // for pid_t.
    return error == std::errc() && at == end ? pid : 0;
}

}  // namespace

bool removeEntry(int folderFd, const char* name) { return removeEntryAt(folderFd, name, 0); }

QString PreviewFolder::parent() { return privatePlaceParent(); }

PreviewFolder::PreviewFolder() {
    const QString parentFolder = parent();
    QTemporaryDir made(parentFolder + QLatin1Char('/') + QLatin1String(kPrefix) +
                       QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    made.setAutoRemove(false);
    if (!made.isValid()) {
        error_ = Text::tr("Could not make a folder for the preview in %1: %2")
                     .arg(parentFolder, made.errorString());
        return;
    }
    const QString path = made.path();
    name_ = QFile::encodeName(QFileInfo(path).fileName());
    parentFd_.reset(
        ::open(QFile::encodeName(parentFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    UniqueFd fd(parentFd_ ? ::openat(parentFd_.get(), name_.constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                          : -1);
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_uid != ::getuid() ||
        (status.st_mode & 077) != 0) {
        error_ = Text::tr("Could not open the preview's folder %1: %2")
                     .arg(path, qt_error_string(fd ? EPERM : errno));
        if (parentFd_) (void)::unlinkat(parentFd_.get(), name_.constData(), AT_REMOVEDIR);
        return;
    }
    // What proves it a preview's folder to a later start's clean-up.
    (void)UniqueFd(
        ::openat(fd.get(), kMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    path_ = path;
    // Held until the folder goes: the sign that its owner still lives.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    fd_ = std::move(fd);
}

PreviewFolder::~PreviewFolder() {
    if (!fd_) return;
    removeContents(fd_.get(), 1);
    // Only the folder made, when it still has its name.
    struct stat own {};
    struct stat named {};
    // Device and inode together identify a folder. The lock lasts until fd_ closes after this
    // body, which keeps removeAbandoned in another process out meanwhile.
    if (::fstat(fd_.get(), &own) == 0 &&
        ::fstatat(parentFd_.get(), name_.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        own.st_dev == named.st_dev && own.st_ino == named.st_ino) {
        (void)::unlinkat(parentFd_.get(), name_.constData(), AT_REMOVEDIR);
    }
}

namespace {

// removeAbandoned() with the folder's name in the file system's bytes, and
// nothing of Qt: it also runs on a thread of its own, up to the program's end.
int removeAbandonedIn(const std::string& parentFolder) {
    const UniqueFd folder(::open(parentFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return 0;
    int removed = 0;
    for (const std::string& name : namesIn(folder.get())) {
        const pid_t owner = ownerOf(name);
        if (owner <= 0 || owner == ::getpid()) continue;
        struct stat status {};
        if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
            continue;
        }
        const UniqueFd abandoned(
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!abandoned) continue;
        // Only what a preview made and marked: a folder of the user's under
        // such a name, with no mark in it, is not the preview's to remove.
        struct stat mark {};
        if (::fstat(abandoned.get(), &status) != 0 || (status.st_mode & 077) != 0 ||
            ::fstatat(abandoned.get(), PreviewFolder::kMark, &mark, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(mark.st_mode) || mark.st_uid != ::getuid())
            continue;
        // A folder whose owner lives is locked; one just made may not be
        // locked yet, but its owner's process is there.
        if (::flock(abandoned.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        removeContents(abandoned.get(), 1);
        if (::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) == 0) ++removed;
    }
    return removed;
}

}  // namespace

int PreviewFolder::removeAbandoned(const QString& parentFolder) {
    return removeAbandonedIn(QFile::encodeName(parentFolder).toStdString());
}

void PreviewFolder::removeAbandonedAside(const QString& parentFolder,
                                         std::function<void(int)> done) {
    std::thread([folder = QFile::encodeName(parentFolder).toStdString(), done = std::move(done)] {
        const int removed = removeAbandonedIn(folder);
        if (done) done(removed);
    }).detach();
}

}  // namespace torvek
