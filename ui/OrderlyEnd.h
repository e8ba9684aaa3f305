#pragma once

#include <signal.h>

#include <functional>
#include <iterator>
#include <memory>

#include <QObject>
#include <QtGlobal>

#include "platform/UniqueFd.h"

class QSocketNotifier;

namespace torvek {

// The program's end when the session ends it rather than the user.
//
// SIGTERM (a logout, a kill), SIGINT and SIGHUP end the program through
// `end` (the window's own end, as File > Exit and the close box, with no
// question), or without one leave the main event loop at once: nothing is
// asked and nothing is saved, the window and its live preview go as on any
// end, and renders already started go on. The handler only writes to a
// pipe; the event loop reads it. A signal that was ignored when the program
// started (nohup) stays ignored.
//
// A display that goes away (its X server ends) leaves no event loop to
// return to: Qt's platform plugin says so and ends the process at once,
// without the window's end. `lostDisplay` is called just before, on the
// window's thread, to end what must not outlive the program. On X11 the
// loss is told by the error state of Qt's connection to the X server; only
// where Qt gives no way to its connection (Wayland) by what Qt says.
//
// One at a time: signal dispositions and Qt's message handler belong to the
// whole process. What it took over is given back when it goes.
class OrderlyEnd : public QObject {
    Q_OBJECT

public:
    explicit OrderlyEnd(std::function<void()> lostDisplay, std::function<void()> end = {},
                        QObject* parent = nullptr);
    ~OrderlyEnd() override;

    OrderlyEnd(const OrderlyEnd&) = delete;
    OrderlyEnd& operator=(const OrderlyEnd&) = delete;

    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    // What Qt's platform plugins say right before they end the process for
    // a lost display, each in the library that says it: the sign of the
    // loss where Qt gives no way to the connection itself.
    struct LostDisplayWords {
        const char* library;
        const char* words;
    };
    static constexpr LostDisplayWords kLostDisplayWords[] = {
        {"libQt6XcbQpa.so.6", "The X11 connection broke"},
        {"libQt6WaylandClient.so.6", "The Wayland connection broke"}};

private:
    void signalled();
    static void handleMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& text);

    std::function<void()> lostDisplay_;
    std::function<void()> end_;
    bool displayLost_ = false;
    QtMessageHandler previousHandler_ = nullptr;
    struct sigaction previousActions_[std::size(kSignals)] = {};
    bool taken_[std::size(kSignals)] = {};
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;  // goes before the pipe it watches
};

}  // namespace torvek
