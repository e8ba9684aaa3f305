#include <cmath>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

#include "ui/TaskbarProgress.h"

namespace torvek {
namespace {

// Where the launcher entry's signal comes from; the docks go by the
// application's address in it, not by the path.
const QString kPath = QStringLiteral("/org/torvek/Torvek/LauncherEntry");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

// Only a session bus that is there already: D-Bus would otherwise try to
// start one of its own for the display.
bool sessionBusExists() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void tellLauncher(bool visible, double fraction) {
    if (!sessionBusExists()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage update = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    update << QStringLiteral("application://%1.desktop").arg(QGuiApplication::desktopFileName())
           << QVariantMap{{QStringLiteral("progress"), fraction},
                          {QStringLiteral("progress-visible"), visible}};
    bus.send(update);
}

}  // namespace

struct TaskbarProgress::State {
    bool shown = false;
    int percent = -1;  // what the desktop was told last
};

TaskbarProgress::TaskbarProgress(QWidget*) : state_(std::make_unique<State>()) {}

TaskbarProgress::~TaskbarProgress() { hide(); }

void TaskbarProgress::show(double fraction) {
    // Whole percents: the entry is small, and the bus is not flooded.
    const int percent = fraction < 0 ? 0 : static_cast<int>(std::lround(fraction * 100));
    if (state_->shown && percent == state_->percent) return;
    state_->shown = true;
    state_->percent = percent;
    tellLauncher(true, percent / 100.0);
}

void TaskbarProgress::hide() {
    if (!state_->shown) return;
    state_->shown = false;
    state_->percent = -1;
    tellLauncher(false, 0.0);
}

}  // namespace torvek
