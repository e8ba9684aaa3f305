#pragma once

// A test's answer to a modal window: it acts from inside the modal loop
// that shows the window, as a user would.

#include <functional>

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace torvek::testing {

// Runs `act` on the modal widget of type T as soon as it shows and is the
// active window, from inside the modal loop that shows it. Until it is
// active an access key (Alt+C) typed into it finds no button: the system
// activates a new window a moment after it shows, and a window that a box
// over it gave back may wait for a click, so the widget is asked to be
// active, as a user's click would. The timer that watches goes once it
// has acted.
template <typename T>
QTimer* whenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible()) return;
        if (!widget->isActiveWindow()) {
            widget->activateWindow();
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(widget);
    });
    timer->start();
    return timer;
}

}  // namespace torvek::testing
