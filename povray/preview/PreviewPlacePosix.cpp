#include "povray/preview/PreviewPlace.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include "platform/UniqueFd.h"
#include "povray/preview/PreviewFolder.h"
#include "povray/preview/PreviewRun.h"
#include "povray/render/PovrayEngine.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/settings/PovrayIncludePaths.h"
#include "povray/settings/PovrayQuoting.h"

// The live preview on POSIX systems: the engine PovrayEngine.h finds (Torvek's
// own, or povray from the PATH in a build without it); a povray started
// ahead of time has a FIFO for its scene file and waits in its first open
// of it. A render writes the scene to a plain file that takes the FIFO's
// name, then writes the scene into the FIFO too, which lets povray go on:
// its own start-up is over by then. (POV-Ray reads a scene only from a file
// it can seek in, never from a FIFO; every open after the first finds the
// whole scene in the plain file.) inotify tells when povray opens its scene
// and closes its picture; every povray gets SIGKILL when Torvek goes,
// however it goes. Without a FIFO (or inotify) every render is a plain run.

namespace torvek {
namespace {

// A picture larger than this is not a preview's.
constexpr qint64 kPictureLimit = 64 * 1024 * 1024;
// The FIFO a povray started ahead waits on, also named kSceneName, and the
// file its scene is written to first, which then takes the FIFO's place.
constexpr const char* kFifoName = "feed";
constexpr const char* kNewSceneName = "scene.new";

// The texts the user reads, in Qt's translations: the renderer's.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PovrayPreviewRenderer)
};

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

// What the place keeps of one run: its folder, held, and its watches.
struct RunFiles {
    UniqueFd folder;
    int pictureWatch = -1;  // inotify watches; -1 for none
    int sceneWatch = -1;
};

// The run's folder, or `name` in it, as a path that leads there and
// nowhere else, whatever is renamed meanwhile: inotify takes paths only.
QByteArray pathThroughDescriptor(const RunFiles& files, const char* name = nullptr) {
    QByteArray path = "/proc/self/fd/" + QByteArray::number(files.folder.get());
    if (name) path += QByteArray("/") + name;
    return path;
}

}  // namespace

struct PreviewPlace::Private {
    std::unique_ptr<PreviewFolder> folder;
    UniqueFd inotify;  // picture and scene watches; none without
    QSocketNotifier* events = nullptr;
    bool fifos = true;  // false once the folder has refused a FIFO
    std::map<PreviewRun*, RunFiles> runs;

    RunFiles* filesOf(const PreviewRun& run) {
        const auto found = runs.find(const_cast<PreviewRun*>(&run));
        return found == runs.end() ? nullptr : &found->second;
    }
};

PreviewEngine findPreviewEngine() {
    PreviewEngine engine;
    const PovrayEngine found = povrayEngine();
    engine.program = found.program;
    engine.includeFolder = povrayIncludeFolder();
    engine.standardFolders = povrayStandardIncludeFolders();
    if (engine.program.isEmpty()) {
        engine.unavailable = found.whyMissing;
    } else if (engine.includeFolder.isEmpty()) {
        engine.unavailable =
            Text::tr("The live preview needs Torvek's POV-Ray include folder, which is missing.");
    } else if (!povrayCanQuote(engine.includeFolder)) {
        engine.unavailable =
            Text::tr(
                "POV-Ray cannot read the name of Torvek's include folder %1; it takes "
                "only plain ASCII there, without double quotes or backslashes.")
                .arg(engine.includeFolder);
    }
    return engine;
}

PreviewPlace::PreviewPlace(QObject* parent) : QObject(parent), d_(std::make_unique<Private>()) {
    d_->folder = std::make_unique<PreviewFolder>();
    if (!d_->folder->valid()) return;
    d_->inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!d_->inotify) return;
    d_->events = new QSocketNotifier(d_->inotify.get(), QSocketNotifier::Read, this);
    connect(d_->events, &QSocketNotifier::activated, this, [this] {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(d_->inotify.get(), buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    Q_EMIT eventsLost();
                    continue;
                }
                const auto found =
                    std::find_if(d_->runs.begin(), d_->runs.end(), [event](const auto& run) {
                        return event->wd == run.second.sceneWatch ||
                               event->wd == run.second.pictureWatch;
                    });
                if (found == d_->runs.end()) continue;
                PreviewRun* run = found->first;
                const RunFiles& files = found->second;
                if (event->wd == files.sceneWatch && (event->mask & IN_OPEN)) {
                    Q_EMIT sceneOpened(run);
                } else if (event->wd == files.pictureWatch && (event->mask & IN_CLOSE_WRITE) &&
                           event->len > 0 &&
                           std::strcmp(event->name, PreviewRun::kPictureName) == 0) {
                    Q_EMIT pictureClosed(run);
                }
            }
        }
    });
}

PreviewPlace::~PreviewPlace() {
    delete d_->events;
    d_->inotify.reset();
    d_->runs.clear();
    d_->folder.reset();
}

bool PreviewPlace::valid() const { return d_->folder->valid(); }
QString PreviewPlace::error() const { return d_->folder->error(); }
QString PreviewPlace::path() const { return d_->folder->path(); }

// Off the window's thread: the temporary folder may hold any number of names.
void PreviewPlace::removeAbandoned() {
    PreviewFolder::removeAbandonedAside(PreviewFolder::parent());
}

// A povray waits on a FIFO only where its picture and the opening of its
// scene can be watched.
bool PreviewPlace::canWait() const { return d_->fifos && d_->inotify && valid(); }

bool PreviewPlace::namesScene(const std::string& file) { return file == PreviewRun::kSceneName; }

QString PreviewPlace::sceneArgument(const PreviewRun&) const {
    return QLatin1String(PreviewRun::kSceneName);
}

bool PreviewPlace::makeRun(PreviewRun& run, const std::string* scene, QString* error) {
    const int parentFd = d_->folder->fd();
    const QByteArray name = QFile::encodeName(run.name);
    const QString path = QDir(this->path()).filePath(run.name);
    RunFiles files;
    if (::mkdirat(parentFd, name.constData(), 0700) == 0) {
        files.folder.reset(
            ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    const auto fail = [&] {
        removeEntry(parentFd, name.constData());
        return false;
    };
    if (!files.folder) {
        *error = Text::tr("Could not make a folder for the preview in %1: %2")
                     .arg(this->path(), qt_error_string(errno));
        return fail();
    }
    const int dir = files.folder.get();
    if (scene && !writeNewFile(dir, PreviewRun::kSceneName, *scene)) {
        *error = Text::tr("Could not write the preview's scene %1: %2")
                     .arg(QDir(path).filePath(QLatin1String(PreviewRun::kSceneName)),
                          qt_error_string(errno));
        return fail();
    }
    if (!scene && (::mkfifoat(dir, kFifoName, 0600) != 0 ||
                   ::linkat(dir, kFifoName, dir, PreviewRun::kSceneName, 0) != 0)) {
        // A folder without FIFOs: every render runs plainly.
        d_->fifos = false;
        return fail();
    }
    if (d_->inotify) {
        files.pictureWatch =
            ::inotify_add_watch(d_->inotify.get(), pathThroughDescriptor(files).constData(),
                                IN_CLOSE_WRITE | IN_ONLYDIR);
    }
    d_->runs.emplace(&run, std::move(files));
    return true;
}

void PreviewPlace::prepareProcess(PreviewRun& run, QProcess& process) {
    // povray ends with Torvek, also when Torvek is killed: a povray waiting
    // on its FIFO would otherwise wait for good. It works in the run's
    // folder as held, never as named.
    const pid_t parent = ::getpid();
    const RunFiles* files = d_->filesOf(run);
    const int folder = files ? files->folder.get() : -1;
    process.setChildProcessModifier([parent, folder] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::raise(SIGKILL);
        if (::fchdir(folder) != 0) ::_exit(127);
    });
}

bool PreviewPlace::started(PreviewRun&, QProcess&) { return true; }

// The scene goes to a plain file that takes the FIFO's name; then the
// povray waiting in the FIFO is fed, and its next open finds the scene.
bool PreviewPlace::handOver(PreviewRun& run, const std::string& scene) {
    RunFiles* files = d_->filesOf(run);
    if (!files || !d_->inotify) return false;
    const int dir = files->folder.get();
    ::unlinkat(dir, kNewSceneName, 0);
    if (writeNewFile(dir, kNewSceneName, scene)) {
        files->sceneWatch = ::inotify_add_watch(
            d_->inotify.get(), pathThroughDescriptor(*files, kNewSceneName).constData(),
            IN_OPEN | IN_DONT_FOLLOW);
    }
    if (files->sceneWatch < 0 || ::renameat(dir, kNewSceneName, dir, PreviewRun::kSceneName) != 0) {
        return false;
    }
    handOverAgain(run, scene);
    return true;
}

// Writes the scene into the FIFO of a povray that waits in its first open
// of it, which lets it go on; one that has not come so far yet will open
// the plain file. Nothing happens when no povray holds the FIFO.
void PreviewPlace::handOverAgain(PreviewRun& run, const std::string& scene) {
    const RunFiles* files = d_->filesOf(run);
    if (!files) return;
    const UniqueFd fifo(
        ::openat(files->folder.get(), kFifoName, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (fifo) writeToFifo(fifo.get(), scene);
}

void PreviewPlace::sceneTaken(PreviewRun& run) {
    RunFiles* files = d_->filesOf(run);
    if (!files || files->sceneWatch < 0) return;
    ::inotify_rm_watch(d_->inotify.get(), files->sceneWatch);
    files->sceneWatch = -1;
}

QImage PreviewPlace::takePicture(const PreviewRun& run, int width, int height) {
    const RunFiles* files = d_->filesOf(run);
    if (!files) return {};
    return previewPicture(readFile(files->folder.get(), PreviewRun::kPictureName), width, height);
}

void PreviewPlace::removeRun(PreviewRun& run) {
    const auto found = d_->runs.find(&run);
    if (found != d_->runs.end()) {
        if (d_->inotify) {
            if (found->second.pictureWatch >= 0)
                ::inotify_rm_watch(d_->inotify.get(), found->second.pictureWatch);
            if (found->second.sceneWatch >= 0)
                ::inotify_rm_watch(d_->inotify.get(), found->second.sceneWatch);
        }
        d_->runs.erase(found);
    }
    removeEntry(d_->folder->fd(), QFile::encodeName(run.name).constData());
}

}  // namespace torvek
