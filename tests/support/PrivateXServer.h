#pragma once

// An X server of the test's own, on a display number it picks itself:
// Xvfb, started and stopped by private_x_server.py, the one helper every
// test and benchmark that needs a real display starts it with.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace torvek::testing {

class PrivateXServer {
public:
    // False when no server came up within half a minute.
    bool start(const QString& screen = QStringLiteral("800x600x24")) {
        process_.setProgram(QStringLiteral(TORVEK_PYTHON));
        process_.setArguments(
            {QStringLiteral(TORVEK_PRIVATE_X_SERVER), QStringLiteral("--screen"), screen});
        // Its reason, when it fails, goes to the test's own output.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000)) return false;
        const QDeadlineTimer deadline(30000);
        while (!process_.canReadLine() && process_.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            process_.waitForReadyRead(100);
        }
        const QByteArray line = process_.readLine().trimmed();
        if (!line.startsWith(':')) return false;
        display_ = line;
        return true;
    }

    // ":N", for DISPLAY.
    QByteArray display() const { return display_; }

    // The end of its standard input stops the server.
    ~PrivateXServer() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(15000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    QProcess process_;
    QByteArray display_;
};

}  // namespace torvek::testing
