// The program's end when the session ends it: a signal leaves the event
// loop as File > Exit does, one ignored from the start stays ignored, and a
// display that goes away is told before Qt ends the process.

#include <signal.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include "ui/OrderlyEnd.h"

namespace {

void (*dispositionOf(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

}  // namespace

class OrderlyEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalLeavesTheEventLoop_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalLeavesTheEventLoop() {
        QFETCH(int, signal);
        const torvek::OrderlyEnd end([] {});
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        QTimer failSafe;
        failSafe.callOnTimeout([] { QCoreApplication::exit(1); });
        failSafe.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // As nohup leaves it; the signals it takes are given back when it goes.
    void ignoredSignalStaysIgnored() {
        const auto hangUp = dispositionOf(SIGHUP);
        const auto terminate = dispositionOf(SIGTERM);
        ::signal(SIGHUP, SIG_IGN);
        {
            const torvek::OrderlyEnd end([] {});
            QVERIFY(dispositionOf(SIGHUP) == SIG_IGN);
            QVERIFY(dispositionOf(SIGTERM) != terminate);
        }
        QVERIFY(dispositionOf(SIGHUP) == SIG_IGN);
        QVERIFY(dispositionOf(SIGTERM) == terminate);
        ::signal(SIGHUP, hangUp);
    }

    void lostDisplayIsToldOnce_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("told");
        QTest::newRow("X server gone")
            << "The X11 connection broke (error 1). Did the X11 server die?" << 1;
        QTest::newRow("Xlib's input error") << "The X11 connection broke: I/O error (code 1)" << 1;
        QTest::newRow("Wayland compositor gone")
            << "The Wayland connection broke. Did the Wayland compositor die?" << 1;
        QTest::newRow("another warning") << "QXcbConnection: XCB error: 3 (BadWindow)" << 0;
    }

    void lostDisplayIsToldOnce() {
        QFETCH(QString, message);
        QFETCH(int, told);
        int calls = 0;
        const torvek::OrderlyEnd end([&calls] { ++calls; });
        for (int i = 0; i < 2; ++i) {
            QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
            qWarning("%s", qPrintable(message));
        }
        QCOMPARE(calls, told);
    }
};

QTEST_GUILESS_MAIN(OrderlyEndTest)
#include "orderly_end_test.moc"
