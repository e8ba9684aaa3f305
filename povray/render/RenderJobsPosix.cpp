// The renders on Linux, each followed to its end by torvek-render-keeper
// (../keeper/RenderKeeper.cpp): the platform's start and its hold on the
// keeper; what both platforms share is RenderJobsShared.cpp.
#include "povray/render/RenderJobs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
// glibc 2.36 declares pidfd_open without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/FreeName.h"
#include "platform/SavedScene.h"
#include "platform/SealedCopy.h"
#include "platform/UniqueFd.h"
#include "povray/keeper/RenderKeeper.h"
#include "povray/render/KeeperStartPosix.h"
#include "povray/render/PlacedPicturePosix.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/render/PovrayMessages.h"
#include "povray/render/PrivatePlace.h"
#include "povray/render/ProgramFile.h"
#include "povray/render/RenderJob.h"
#include "povray/render/RenderOutcome.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(RenderJobs)
};

// The povray messages read back; the errors are at the end.
constexpr off_t kMostOutput = 16 * 1024 * 1024;

UniqueFd inMemoryFile(const char* name) { return UniqueFd(::memfd_create(name, MFD_CLOEXEC)); }

bool createEmpty(int folder, const QByteArray& name) {
    return UniqueFd(::openat(folder, name.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666))
        .valid();
}

// Creates, empty, a file of a fresh short name in `folder` for povray to
// write the picture to, and beside it the render state file povray will
// keep for it, so that both names are the render's own. Gives the
// picture's name, or an empty string with errno set.
QByteArray createTemporaryPicture(int folder) {
    QByteArray picture;
    const int error = withFreeName(".torvek-render-", ".png", [&](const QByteArray& name) {
        if (!createEmpty(folder, name)) return errno;
        if (createEmpty(folder, QByteArray::fromStdString(povrayStateFile(name.toStdString())))) {
            picture = name;
            return 0;
        }
        const int e = errno;
        (void)::unlinkat(folder, name.constData(), 0);
        return e;
    });
    if (error != 0) {
        errno = error;
        return {};
    }
    return picture;
}

// Makes the render's workplace in `parent` (RenderKeeper.h): a folder of a
// fresh name, mode 0700, holding an empty folder "work" of the same mode.
// Made through the parent's descriptor, never over anything that is there.
// Gives its name, or an empty string with errno set.
QByteArray makeWorkplace(int parent) {
    QByteArray workplace;
    const int error = withFreeName("torvek-render-", "", [&](const QByteArray& name) {
        if (::mkdirat(parent, name.constData(), 0700) != 0) return errno;
        const UniqueFd made(
            ::openat(parent, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made && ::mkdirat(made.get(), kKeeperWorkName, 0700) == 0) {
            workplace = name;
            return 0;
        }
        const int e = errno;
        (void)::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        return e;
    });
    if (error != 0) {
        errno = error;
        return {};
    }
    return workplace;
}

// The keeper program: the one beside Torvek where nobody else can change
// that way, else the installed one, else the one built with it; empty when
// none is there (ProgramFile.h).
// Says why in `missing` when there is none.
QString keeperProgram(QString& missing) {
    ProgramFileRefusal refused;
    const QString keeper = programFile(
        QStringLiteral(TORVEK_KEEPER_INSTALL_PATH), QStringLiteral(TORVEK_KEEPER_INSTALLED_PATH),
        QStringLiteral(TORVEK_KEEPER_BUILD_PATH),
        [](const QFileInfo& program) { return program.isExecutable(); }, &refused);
    missing = Text::tr("Torvek's render keeper (torvek-render-keeper) is missing.");
    if (!refused.file.isEmpty()) {
        missing += QLatin1Char(' ') + Text::tr("The one at %1 is not used: others can change %2.")
                                          .arg(refused.file, refused.open);
    }
    return keeper;
}

// The picture's path as the row shows it: the scene's folder as the path
// names it, with the picture's name, both in the file system's own bytes.
std::string shownPicturePath(const std::string& scenePath, const QString& folder,
                             const QByteArray& picture) {
    const auto slash = scenePath.rfind('/');
    const std::string path = slash == std::string::npos
                                 ? QFile::encodeName(folder).toStdString() + '/'
                                 : scenePath.substr(0, slash + 1);
    return path + picture.toStdString();
}

// The picture the keeper put in place in `folder` as `name`, by the
// identity it reported.
std::shared_ptr<const PlacedPicture> placedIn(const std::shared_ptr<const UniqueFd>& folder,
                                              const std::string& name, std::uint64_t device,
                                              std::uint64_t inode) {
    UniqueFd copy(folder && *folder ? ::fcntl(folder->get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (!copy) return nullptr;
    return placedPicture(std::move(copy), name, device, inode);
}

QByteArray readOutput(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    const off_t from = std::max<off_t>(0, info.st_size - kMostOutput);
    QByteArray bytes(static_cast<qsizetype>(info.st_size - from), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done,
                                  static_cast<std::size_t>(bytes.size() - done), from + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// The keeper as Linux holds it: its process, its messages and its report
// in files in memory, and the scene's folder as the save held it.
class PosixKeeper : public KeeperRun {
public:
    pid_t process = -1;
    UniqueFd pidfd;
    UniqueFd messagesFile;
    UniqueFd reportFile;
    // Goes before the descriptor it watches.
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;
    // The scene's folder as the save held it, and the picture's name there:
    // where the watcher finds the placed picture (PlacedPicturePosix.h).
    std::shared_ptr<const UniqueFd> heldFolder;
    std::string pictureName;

    void watch(QObject* context, std::function<void()> check) override {
        pidfd = UniqueFd(::pidfd_open(process, 0));
        if (pidfd) {
            notifier = std::make_unique<QSocketNotifier>(pidfd.get(), QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, context, check);
            return;
        }
        // No pidfd on this kernel: look now and then.
        poll = std::make_unique<QTimer>();
        poll->setInterval(250);
        QObject::connect(poll.get(), &QTimer::timeout, context, check);
        poll->start();
    }

    void stopWatching() override {
        if (notifier) notifier->setEnabled(false);
        if (poll) poll->stop();
        // Deleting the notifier inside its own signal is not allowed.
        if (QObject* n = notifier.release()) n->deleteLater();
        if (QObject* p = poll.release()) p->deleteLater();
    }

    // The keeper is a child not yet waited for, so its number is still its
    // own; it passes the signal on to povray and cleans up after it.
    void cancel() override { (void)::kill(process, SIGTERM); }

    bool ended() override {
        int status = 0;
        const pid_t ended = ::waitpid(process, &status, WNOHANG);
        return !(ended == 0 || (ended < 0 && errno == EINTR));
    }

    KeeperReport report() const override {
        KeeperReport result;
        if (::pread(reportFile.get(), &result, sizeof result, 0) != sizeof result)
            result = KeeperReport{};
        return result;
    }

    QByteArray messages() const override { return readOutput(messagesFile.get()); }

    void readStatus(int status, RenderOutcome& outcome) const override {
        outcome.signalled = WIFSIGNALED(status);
        outcome.signal = outcome.signalled ? WTERMSIG(status) : 0;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }

    std::shared_ptr<const PlacedPicture> placed(std::uint64_t device,
                                                std::uint64_t file) const override {
        return placedIn(heldFolder, pictureName, device, file);
    }
};

}  // namespace

HostResult RenderJobs::start(const QString& povray, const PovrayLaunch& launch,
                             const std::string& scenePath, const SavedScene& scene,
                             RenderStart about) {
    const auto fail = [&](const QString& reason) { return cannotStartRender(scenePath, reason); };
    QString keeperMissing;
    const QString keeper = keeperProgram(keeperMissing);
    if (keeper.isEmpty()) return fail(keeperMissing);
    auto job = std::make_unique<Job>();
    auto run = std::make_unique<PosixKeeper>();
    job->scene.scenePath = scenePath;
    job->scene.picture = launch.outputPicture;
    run->messagesFile = inMemoryFile("povray messages");
    run->reportFile = inMemoryFile("povray report");
    UniqueFd progress = inMemoryFile("povray progress");
    if (!run->messagesFile || !run->reportFile || !progress)
        return fail(Text::tr("no file for POV-Ray's messages: %1").arg(qt_error_string(errno)));

    // The folder as the save held it: povray works in it and the keeper
    // puts the picture in place there, wherever it is moved meanwhile and
    // whatever is put under its name.
    const QString folder = launch.workingDirectory;
    const UniqueFd& folderFd = scene.folder;

    // In a folder that others can write to, povray works apart
    // (PovrayLaunch.h). Decided on the folder as it is held. Either way it
    // reads exactly the bytes saved, from its standard input.
    PovrayLaunch used = launch;
    if (othersCanWrite(folderFd.get())) {
        povrayLaunchApart(used);
    } else {
        povrayReadsStandardInput(used);
    }
    job->scene.apart = used.apart;
    job->scene.sceneName = used.sceneName.toStdString();
    job->scene.folder = folder;

    const UniqueFd input = freshReader(scene.bytes.get());
    if (!input) return fail(qt_error_string(errno));

    // Working apart, povray works and writes in a private folder of the
    // render's own, never in the scene's folder by name (RenderKeeper.h),
    // in a place from which ".." leads to nothing another user can write
    // (PrivatePlace.h).
    UniqueFd workplaceParent;
    QByteArray workplace;
    if (used.apart) {
        QString others;
        const QString parent = renderWorkplaceParent(&others);
        if (parent.isEmpty()) {
            return fail(Text::tr("there is no private folder for POV-Ray to work in: others can "
                                 "change %1.")
                            .arg(others));
        }
        workplaceParent.reset(
            ::open(QFile::encodeName(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        workplace = workplaceParent ? makeWorkplace(workplaceParent.get()) : QByteArray();
        if (workplace.isEmpty()) {
            return fail(Text::tr("could not make a folder for POV-Ray to work in, in %1: %2")
                            .arg(parent, qt_error_string(errno)));
        }
    }
    const auto dropWorkplace = [&] {
        if (workplace.isEmpty()) return;
        const UniqueFd made(::openat(workplaceParent.get(), workplace.constData(),
                                     O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made) (void)::unlinkat(made.get(), kKeeperWorkName, AT_REMOVEDIR);
        (void)::unlinkat(workplaceParent.get(), workplace.constData(), AT_REMOVEDIR);
    };

    // The picture's name from the scene's own bytes (Latin-1 keeps each byte).
    const QByteArray picture = povrayPictureName(QString::fromLatin1(scene.name)).toLatin1();
    // In the scene's folder, where nobody else can write, the picture's
    // temporary and its state file are made first, so that both names are
    // the render's own; in the workplace's "work" povray makes them.
    QByteArray temporary = "render.png";
    if (used.apart && ::faccessat(folderFd.get(), ".", W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        dropWorkplace();
        return fail(
            Text::tr("cannot write the picture in %1: %2").arg(folder, qt_error_string(error)));
    }
    if (!used.apart) {
        temporary = createTemporaryPicture(folderFd.get());
        if (temporary.isEmpty()) {
            const int error = errno;
            dropWorkplace();
            return fail(
                Text::tr("cannot write the picture in %1: %2").arg(folder, qt_error_string(error)));
        }
    }
    const auto dropTemporary = [&] {
        if (used.apart) return;
        (void)::unlinkat(folderFd.get(), temporary.constData(), 0);
        (void)::unlinkat(folderFd.get(), povrayStateFile(temporary.toStdString()).c_str(), 0);
    };
    QList<QByteArray> arguments =
        keeperArguments(keeper, povray, used, temporary, picture, workplace);
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const UniqueFd highInput = highCopy(input);
    const UniqueFd highOutput = highCopy(run->messagesFile);
    const UniqueFd highReport = highCopy(run->reportFile);
    const UniqueFd highFolder = highCopy(folderFd);
    const UniqueFd highParent = highCopy(workplaceParent ? workplaceParent : folderFd);
    const UniqueFd highProgress = highCopy(progress);
    pid_t pid = -1;
    int error = errno;
    if (highInput && highOutput && highReport && highFolder && highParent && highProgress) {
        error = spawnKeeper(pid, arguments.front(), argv.data(),
                            {highInput.get(), highOutput.get(), highReport.get(), highFolder.get(),
                             highParent.get(), highProgress.get()});
    }
    if (pid <= 0) {
        dropTemporary();
        dropWorkplace();
        return fail(Text::tr("could not start povray: %1").arg(qt_error_string(error)));
    }
    run->process = pid;
    run->heldFolder = std::make_shared<const UniqueFd>(highCopy(folderFd));
    run->pictureName = picture.toStdString();
    ProgressWatch::Placement placement = [folder = run->heldFolder,
                                          name = run->pictureName](const KeeperProgress& now) {
        return placedIn(folder, name, now.pictureDevice, now.pictureFile);
    };
    job->keeper = std::move(run);
    follow(
        std::move(job), std::move(about), shownPicturePath(scenePath, folder, picture),
        [file = std::make_shared<UniqueFd>(std::move(progress))](KeeperProgress& now) {
            return ::pread(file->get(), &now, sizeof now, 0) == sizeof now;
        },
        std::move(placement));
    return HostResult::success();
}

}  // namespace torvek
