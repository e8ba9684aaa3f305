#pragma once

// One render RenderJobs follows (RenderJobs.h): what both platforms keep of
// it, and the platform's own hold on its keeper (RenderJobsPosix.cpp,
// RenderJobsWin.cpp). Private to the render library.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QByteArray>
#include <QString>

#include "povray/keeper/RenderKeeper.h"
#include "povray/render/RenderJobs.h"
#include "povray/render/RenderOutcome.h"

class QObject;

namespace torvek {

class PlacedPicture;

// A keeper started for one render, as its platform holds and reads it.
class KeeperRun {
public:
    virtual ~KeeperRun() = default;

    // Calls `check`, on `context`'s thread, whenever the keeper may have
    // ended; stopWatching ends that, also from inside such a call.
    virtual void watch(QObject* context, std::function<void()> check) = 0;
    virtual void stopWatching() = 0;
    // Asks the keeper to end the render; it ends povray and cleans up.
    virtual void cancel() = 0;
    // Whether the keeper has ended; once it has, it is waited for.
    virtual bool ended() = 0;
    // The keeper's report; a NotWritten one when it left none.
    virtual KeeperReport report() const = 0;
    // povray's messages, the last of them when there are many.
    virtual QByteArray messages() const = 0;
    // povray's end, the report's waitStatus, in `outcome`'s terms.
    virtual void readStatus(int waitStatus, RenderOutcome& outcome) const = 0;
    // The picture the keeper put in place, by the identity it reported.
    virtual std::shared_ptr<const PlacedPicture> placed(std::uint64_t device,
                                                        std::uint64_t file) const = 0;
};

struct RenderJobs::Job {
    int id = 0;
    bool cancelled = false;  // by the user, through cancel
    RenderedScene scene;
    std::unique_ptr<KeeperRun> keeper;

    // What the render has to tell when it failed, from the keeper's report
    // and povray's messages; nothing when it succeeded.
    std::vector<std::string> failureLines(const KeeperReport& result, int& line) const;
};

// A start that failed, as the user reads it: "Could not render SCENE: REASON".
HostResult cannotStartRender(const std::string& scenePath, const QString& reason);

}  // namespace torvek
