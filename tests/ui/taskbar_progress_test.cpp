// The renders' progress on the launcher entry, as a desktop's dock hears it
// on the session bus (a bus of the test's own, from dbus-daemon), and no
// harm where there is no bus.

#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtTest>
#include <memory>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TestProcesses.h"
#include "ui/TaskbarProgress.h"

using torvek::TaskbarProgress;
using torvek::testing::ScopedEnv;

namespace {

struct Update {
    QString application;
    double progress;
    bool visible;
};

}  // namespace

class TaskbarProgressTest : public QObject {
    Q_OBJECT

    QList<Update> updates;

public Q_SLOTS:
    void heard(const QString& application, const QVariantMap& properties) {
        updates << Update{application, properties.value("progress").toDouble(),
                          properties.value("progress-visible").toBool()};
    }

private Q_SLOTS:
    void initTestCase() { QGuiApplication::setDesktopFileName("org.torvek.Torvek"); }

    // No session bus: nothing is shown, nothing fails, and no bus is started
    // for the display.
    void withoutASessionBusNothingIsShown() {
        QTemporaryDir runtime;
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
        ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        {
            TaskbarProgress progress(nullptr);
            progress.show(-1);
            progress.show(0.5);
            progress.hide();
        }
        QVERIFY(torvek::testing::childrenNamed("dbus-launch").isEmpty());
        QVERIFY(torvek::testing::childrenNamed("dbus-daemon").isEmpty());
    }

    void launcherEntryShowsTheProgress() {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QSKIP("dbus-daemon is not installed");
        QProcess bus;
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(bus.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return bus.canReadLine(); }, 20000));
        const QByteArray address = bus.readLine().trimmed();
        const auto stopBus = qScopeGuard([&bus] {
            bus.kill();
            bus.waitForFinished();
        });
        ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection dock = QDBusConnection::connectToBus(QString::fromLatin1(address), "dock");
        QVERIFY(dock.isConnected());
        QVERIFY(dock.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update",
                             this, SLOT(heard(QString, QVariantMap))));

        auto progress = std::make_unique<TaskbarProgress>(nullptr);
        progress->show(-1);  // busy: nothing counted yet
        progress->show(0.25);
        progress->show(0.251);  // the same whole percent: nothing new
        progress->show(0.5);
        progress->hide();
        progress->show(0.75);
        progress.reset();  // gone: the entry shows no progress any more
        QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 6, 10000);

        const QString application = "application://org.torvek.Torvek.desktop";
        const QList<std::pair<double, bool>> expected{{0.0, true},  {0.25, true}, {0.5, true},
                                                      {0.0, false}, {0.75, true}, {0.0, false}};
        for (qsizetype i = 0; i < updates.size(); ++i) {
            QCOMPARE(updates[i].application, application);
            QCOMPARE(updates[i].progress, expected[i].first);
            QCOMPARE(updates[i].visible, expected[i].second);
        }
    }
};

QTEST_GUILESS_MAIN(TaskbarProgressTest)
#include "taskbar_progress_test.moc"
