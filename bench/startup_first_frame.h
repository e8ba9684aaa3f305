#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

// Ends the program as soon as its first window has been exposed and painted:
// the queued quit runs right after the expose event, in which Qt paints the
// widgets and hands the frame to the window system. Both start-up programs
// use it, so they differ only in the window they show.
class QuitOnFirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !seen) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                seen = true;
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                          Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool seen = false;
};
