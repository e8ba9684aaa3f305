#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QTimer>

#include "povray/render/RenderProgress.h"

namespace torvek {

class PlacedPicture;
class RenderWatcher;

// Follows the progress of the running renders for their watcher
// (RenderWatcher.h): it reads each keeper's progress record
// (RenderProgress.h) four times a second while renders run, and tells the
// watcher of what changed. Nothing runs while no render is followed.
class ProgressWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int kLookMilliseconds = 250;

    explicit ProgressWatch(QObject* parent = nullptr);

    void setWatcher(RenderWatcher* watcher) { watcher_ = watcher; }
    RenderWatcher* watcher() const { return watcher_; }

    // Reads a keeper's record as it is now; false when there is none yet.
    using Reader = std::function<bool(KeeperProgress&)>;

    // The picture a record says is in place (RenderWatcher.h), for the
    // watcher.
    using Placement = std::function<std::shared_ptr<const PlacedPicture>(const KeeperProgress&)>;

    // Follows the render `id`, whose keeper's record `read` reads; once
    // the record says the picture is in place, the watcher hears of it with
    // what `placement` makes of the record.
    void follow(int id, Reader read, Placement placement = {});
    // The render ended: what it wrote last is told, and it is followed no more.
    void forget(int id);

private:
    struct Followed {
        int id;
        Reader read;
        Placement placement;
        KeeperProgress seen;
    };
    void look();
    void lookAt(Followed& render);

    RenderWatcher* watcher_ = nullptr;
    std::vector<Followed> followed_;
    QTimer lookTimer_{this};
};

}  // namespace torvek
