#pragma once

#include <vector>

#include <QObject>
#include <QTimer>

#include "RenderProgress.h"
#include "UniqueFd.h"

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

    // Follows the render `id`, whose keeper writes its progress to `file`.
    void follow(int id, UniqueFd file);
    // The render ended: what it wrote last is told, and it is followed no more.
    void forget(int id);

private:
    struct Followed {
        int id;
        UniqueFd file;
        KeeperProgress seen;
    };
    void look();
    void lookAt(Followed& render);

    RenderWatcher* watcher_ = nullptr;
    std::vector<Followed> followed_;
    QTimer lookTimer_{this};
};

}  // namespace torvek
