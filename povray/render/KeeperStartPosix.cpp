/*
 * Turns a PovrayLaunch into the keeper's argument list and starts the keeper with posix_spawn. The
 * descriptors should have been through highCopy first: spawnKeeper duplicates them one after
 * another onto their fixed low numbers, so a source that already sits on one of those numbers
 * could be overwritten before its turn. No state is kept between calls.
 */
#include "povray/render/KeeperStartPosix.h"

#include <fcntl.h>
#include <spawn.h>

#include <csignal>

#include <QFile>

#include "povray/keeper/RenderKeeper.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/render/RenderProgress.h"

extern char** environ;

namespace torvek {

QList<QByteArray> keeperArguments(const QString& keeper, const QString& povray,
                                  const PovrayLaunch& launch, const QByteArray& temporary,
                                  const QByteArray& picture, const QByteArray& workplace) {
    QList<QByteArray> arguments{QFile::encodeName(keeper),
                                temporary,
                                picture,
                                launch.arguments.contains(QStringLiteral("+D")) ? "1" : "0",
                                workplace,
                                launch.apart ? "1" : "0",
                                QFile::encodeName(povray)};
    for (const QString& argument : launch.arguments) arguments << argument.toUtf8();
    // Follows the launch's own arguments, which name no output. For a temporary called a.png it
    // reads +O"./a.png", with the quotes as part of the argument.
    arguments << "+O\"./" + temporary + '"';
    return arguments;
}

UniqueFd highCopy(const UniqueFd& fd) {
    // An empty fd gives -1, and so does a failed fcntl, so the caller has to test the result.
    return UniqueFd(fd ? ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 10) : -1);
}

int spawnKeeper(pid_t& pid, const QByteArray& program, char* const* argv,
                const KeeperFiles& files) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, files.input, 0);
    posix_spawn_file_actions_adddup2(&actions, files.output, 1);
    posix_spawn_file_actions_adddup2(&actions, files.output, 2);
    posix_spawn_file_actions_adddup2(&actions, files.report, kKeeperReportFd);
    posix_spawn_file_actions_adddup2(&actions, files.folder, kKeeperFolderFd);
    posix_spawn_file_actions_adddup2(&actions, files.workplaceParent, kKeeperWorkplaceParentFd);
    posix_spawn_file_actions_adddup2(&actions, files.progress, kKeeperProgressFd);
    // The signals that cancel a render wait until the keeper is ready to
    // pass them on (RenderKeeper.h).
    sigset_t cancelling;
    sigset_t all;
    sigemptyset(&cancelling);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&cancelling, signal);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &cancelling);
    // A signal ignored by the parent stays ignored across exec, so the signals are put back to
    // their defaults here.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    // posix_spawn returns the error number instead of setting errno; pid means something only when
    // that number is 0.
    const int error =
        ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace torvek
