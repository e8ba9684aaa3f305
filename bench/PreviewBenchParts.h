#pragma once

// What the live preview's benchmarks on Linux and on Windows share: the
// median of their runs, a plain wait in the event loop, and the moment the
// picture button is painted with a new picture. Each passes its own clock,
// the one its stage marks are read on.

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace bench {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the event loop for a while.
inline void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The time, on `clock`, of the button's first paint with a picture other
// than the one it had at expectNewPicture().
class PaintWatch : public QObject {
public:
    using Clock = qint64 (*)();

    PaintWatch(QAbstractButton* button, Clock clock) : button_(button), clock_(clock) {
        button_->installEventFilter(this);
    }
    void expectNewPicture() {
        before_ = button_->icon().cacheKey();
        painted_ = false;
    }

    // Runs the event loop until the new picture is painted, or for at most
    // timeoutMs; no polling, so nothing is added to the time.
    bool wait(int timeoutMs) {
        if (painted_) return true;
        QEventLoop loop;
        // A timer of its own, which goes with this wait.
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
        return painted_;
    }
    qint64 paintedAt() const { return paintedAt_; }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_ && button_->icon().cacheKey() != before_) {
            // The paint event is about to be handled: the frame holds the
            // picture once it returns.
            painted_ = true;
            paintedAt_ = clock_();
            if (loop_) loop_->quit();
        }
        return false;
    }

private:
    QAbstractButton* button_;
    Clock clock_;
    QEventLoop* loop_ = nullptr;
    qint64 before_ = 0;
    bool painted_ = false;
    qint64 paintedAt_ = 0;
};

}  // namespace bench
