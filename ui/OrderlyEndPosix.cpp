#include "ui/OrderlyEnd.h"

#include <fcntl.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cerrno>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>

namespace torvek {
namespace {

OrderlyEnd* current = nullptr;
volatile sig_atomic_t signalPipe = -1;  // the write end, for the handler

void onSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    (void)::write(signalPipe, &byte, 1);
    errno = saved;
}

// What Qt's platform plugins say right before they end the process:
// "The X11 connection broke (error 1). Did the X11 server die?", and the
// like of Wayland. The last resort, where Qt gives no way to the connection
// itself (Wayland, in Qt 6.4); lost_display_words_test checks that Qt still
// says it.
bool saysTheDisplayIsLost(const QString& text) {
    for (const auto& [library, words] : OrderlyEnd::kLostDisplayWords) {
        if (text.startsWith(QLatin1String(words))) return true;
    }
    return false;
}

// On X11 the cause itself: the error state of Qt's connection to the X
// server, which Qt's platform plugin checks before it says the connection
// broke and ends the process.
bool displayIsLost(const QString& text) {
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 =
        application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) return xcb_connection_has_error(x11->connection()) != 0;
    return saysTheDisplayIsLost(text);
}

}  // namespace

OrderlyEnd::OrderlyEnd(std::function<void()> lostDisplay, std::function<void()> end,
                       QObject* parent)
    : QObject(parent), lostDisplay_(std::move(lostDisplay)), end_(std::move(end)) {
    Q_ASSERT(!current);
    current = this;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        readEnd_.reset(ends[0]);
        writeEnd_.reset(ends[1]);
        signalPipe = writeEnd_.get();
        notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &OrderlyEnd::signalled);
        struct sigaction action {};
        action.sa_handler = onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction now {};
            if (::sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
            taken_[i] = ::sigaction(kSignals[i], &action, &previousActions_[i]) == 0;
        }
    }
    previousHandler_ = qInstallMessageHandler(&OrderlyEnd::handleMessage);
}

OrderlyEnd::~OrderlyEnd() {
    qInstallMessageHandler(previousHandler_);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (taken_[i]) (void)::sigaction(kSignals[i], &previousActions_[i], nullptr);
    }
    signalPipe = -1;
    current = nullptr;
}

// Exit rather than quit: Qt's quit closes the windows first, and the window
// would ask about typed changes.
void OrderlyEnd::signalled() {
    unsigned char bytes[16];
    while (::read(readEnd_.get(), bytes, sizeof bytes) > 0) {
    }
    if (end_) {
        end_();
    } else {
        QCoreApplication::exit(0);
    }
}

void OrderlyEnd::handleMessage(QtMsgType type, const QMessageLogContext& context,
                               const QString& text) {
    OrderlyEnd* end = current;
    if (end->previousHandler_) end->previousHandler_(type, context, text);
    const QCoreApplication* application = QCoreApplication::instance();
    if (type != QtWarningMsg || end->displayLost_ || !application ||
        QThread::currentThread() != application->thread() || !displayIsLost(text)) {
        return;
    }
    end->displayLost_ = true;
    if (end->lostDisplay_) end->lostDisplay_();
}

}  // namespace torvek
