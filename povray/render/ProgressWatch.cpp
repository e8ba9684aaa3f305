/*
 * Polls the followed renders on one timer and tells the watcher only what differs from the record
 * seen before. follow starts the timer; forget takes a last look and stops it once no render is
 * left. Ticks and forget both report through lookAt, which keeps the last record of each render.
 */
#include "povray/render/ProgressWatch.h"

#include <algorithm>

#include "povray/interface/RenderWatcher.h"

namespace torvek {

ProgressWatch::ProgressWatch(QObject* parent) : QObject(parent) {
    lookTimer_.setObjectName(QStringLiteral("progressLookTimer"));
    lookTimer_.setInterval(kLookMilliseconds);
    connect(&lookTimer_, &QTimer::timeout, this, &ProgressWatch::look);
}

void ProgressWatch::follow(int id, Reader read, Placement placement) {
    // A render that starts while no watcher is set stays unfollowed, even if one is set later.
    if (!watcher_ || !read) return;
    followed_.push_back({id, std::move(read), std::move(placement), {}});
    lookTimer_.start();
}

void ProgressWatch::forget(int id) {
    const auto found = std::find_if(followed_.begin(), followed_.end(),
                                    [id](const Followed& render) { return render.id == id; });
    if (found == followed_.end()) return;
    // Progress written since the last tick would otherwise go untold.
    lookAt(*found);
    followed_.erase(found);
    if (followed_.empty()) lookTimer_.stop();
}

void ProgressWatch::look() {
    // The watcher may start or end renders from inside its calls: by number.
    std::vector<int> ids;
    for (const Followed& render : followed_) ids.push_back(render.id);
    for (const int id : ids) {
        const auto found = std::find_if(followed_.begin(), followed_.end(),
                                        [id](const Followed& render) { return render.id == id; });
        if (found != followed_.end()) lookAt(*found);
    }
}

void ProgressWatch::lookAt(Followed& render) {
    KeeperProgress now;
    // Nothing written yet reads as nothing counted.
    if (!render.read(now)) return;
    if (now == render.seen || !watcher_) return;
    const KeeperProgress before = render.seen;
    // Stored before the calls, so a nested look does not tell the same change again.
    render.seen = now;
    const int id = render.id;
    // The watcher may change the list from inside its calls.
    const Placement placement = render.placement;
    if (now.done != before.done || now.total != before.total)
        watcher_->renderProgressed(id, {now.done, now.total});
    // Only the step from 0 counts: placed going from 0 to 1 is told, staying at 1 is not.
    if (now.placed != 0 && before.placed == 0)
        watcher_->renderPlaced(id, placement ? placement(now) : nullptr);
}

}  // namespace torvek
