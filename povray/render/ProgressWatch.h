#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QTimer>

#include "povray/render/RenderProgress.h"

namespace torvek {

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

    // Follows the render `id`, whose keeper's record `read` reads.
    void follow(int id, Reader read);
    // The render ended: what it wrote last is told, and it is followed no more.
    void forget(int id);

private:
    struct Followed {
        int id;
        Reader read;
        KeeperProgress seen;
    };
    void look();
    void lookAt(Followed& render);

    RenderWatcher* watcher_ = nullptr;
    std::vector<Followed> followed_;
    QTimer lookTimer_{this};
};

}  // namespace torvek
