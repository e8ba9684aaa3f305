#pragma once

// How Torvek starts the render keeper on Linux (RenderKeeper.h): its command
// line, and the descriptors it gets at their fixed numbers, in a session of
// its own. Used by RenderJobsPosix.cpp.

#include <sys/types.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/UniqueFd.h"

namespace torvek {

struct PovrayLaunch;

// The keeper's command line (RenderKeeper.h): povray started as `launch`
// says, writing the picture to `temporary` in the folder it works in, to
// be put in place as `picture` in the scene's folder.
QList<QByteArray> keeperArguments(const QString& keeper, const QString& povray,
                                  const PovrayLaunch& launch, const QByteArray& temporary,
                                  const QByteArray& picture, const QByteArray& workplace);

// A copy of `fd` at 10 or above, out of the way of the numbers the keeper
// gets its files at.
UniqueFd highCopy(const UniqueFd& fd);

// The descriptors the keeper starts with.
struct KeeperFiles {
    int input;
    int output;
    int report;
    int folder;
    int workplaceParent;
    int progress;
};

// Starts the keeper with its standard input, its messages, its report and
// its folder, in a session of its own, with signals as a new program has
// them; gives 0 or the error. Not QProcess, as the live preview's povray
// is: a keeper outlives Torvek and gets descriptors at fixed numbers, and
// QProcess kills its process when it goes, while its startDetached cannot
// be followed.
int spawnKeeper(pid_t& pid, const QByteArray& program, char* const* argv,
                const KeeperFiles& files);

}  // namespace torvek
