/*
 * Takes over Qt's process-wide message handler for the guard's lifetime and sorts what arrives. A
 * fatal message prints one line and exits, those of the platform categories are stored, and the
 * rest go straight to the handler that was there before. The destructor puts that handler back and
 * replays the stored messages in order, so they can appear after later ones that were not held.
 */
#include "DisplayFailure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "CommandLine.h"
#include "Translations.h"

namespace torvek {
namespace {

// Said while QApplication is being made, before any translation is
// installed: the guard looks the user's language's form up itself.
const char* const kCannotOpen =
    QT_TRANSLATE_NOOP("DisplayFailureGuard", "%1: cannot open the display: %2\n");

struct HeldMessage {
    QtMsgType type;
    QString category;
    QString text;
};

// One guard at a time: a message handler is process-wide.
struct GuardState {
    QString program;
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
    QString reason;  // what the platform code said of the display
};
GuardState* state = nullptr;

bool fromPlatform(const QMessageLogContext& context) {
    // A prefix match: "qt.qpa.xcb" passes as well as "qt.qpa" itself.
    return context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
}

}  // namespace

DisplayFailureGuard::DisplayFailureGuard(QString program) {
    Q_ASSERT(!state);
    state = new GuardState{std::move(program), nullptr, {}, {}};
    state->previous = qInstallMessageHandler(&DisplayFailureGuard::handle);
}

DisplayFailureGuard::~DisplayFailureGuard() {
    GuardState* done = std::exchange(state, nullptr);
    qInstallMessageHandler(done->previous);
    for (const HeldMessage& m : done->held) {
        const QByteArray category = m.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        if (done->previous) {
            done->previous(m.type, context, m.text);
        } else {
            qt_message_output(m.type, context, m.text);
        }
    }
    delete done;
}

void DisplayFailureGuard::handle(QtMsgType type, const QMessageLogContext& context,
                                 const QString& text) {
    if (type == QtFatalMsg) {
        // With no held message about the display, the first line of the fatal text stands in.
        const QString reason =
            state->reason.isEmpty() ? text.section(QLatin1Char('\n'), 0, 0) : state->reason;
        const Translations translations;
        const QString line =
            translations.translate("DisplayFailureGuard", kCannotOpen).arg(state->program, reason);
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        // Returning would let Qt abort. _Exit runs no destructors or exit handlers and need not
        // flush stdio, hence the fflush before it.
        std::_Exit(CommandLine::kNoDisplay);
    }
    if (fromPlatform(context)) {
        // A later message that mentions the display replaces an earlier one as the reason.
        if (text.contains(QLatin1String("display"))) state->reason = text;
        state->held.push_back({type, QString::fromUtf8(context.category), text});
        return;
    }
    if (state->previous) {
        state->previous(type, context, text);
    } else {
        qt_message_output(type, context, text);
    }
}

}  // namespace torvek
