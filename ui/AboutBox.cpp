/*
 * Builds the About dialog as a column of text labels and fills in its POV-Ray line from a child
 * process. The constructor lays out the labels and then starts the question, so the dialog is
 * usable while the process runs. Output gathers in a shared buffer until the process ends, and a
 * version is then searched for in it. A timer, a failed start and the end of the process can each
 * settle the line; the first to do so wins, and later ones are ignored.
 */
#include "ui/AboutBox.h"

#include <Qsci/qsciglobal.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QtGlobal>
#include <cctype>

namespace torvek {
namespace {

QLabel* addText(QVBoxLayout* layout, const char* name, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    // Paths and process output are shown here, so a "<" or "&" in them must not be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(label);
    return label;
}

}  // namespace

AboutBox::AboutBox(const QString& povray, QWidget* parent) : QDialog(parent), povray_(povray) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(tr("About Torvek"));
    auto* layout = new QVBoxLayout(this);
    QLabel* title =
        addText(layout, "aboutTitle", tr("Torvek %1").arg(QStringLiteral(TORVEK_VERSION)));
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    addText(layout, "aboutPurpose",
            tr("Designs a battle axe and writes its scene for the POV-Ray ray tracer."));
    addText(layout, "aboutVersions",
            tr("Qt %1 (built with %2)\nQScintilla %3")
                .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR),
                     QStringLiteral(QSCINTILLA_VERSION_STR)));
    // Must exist before askPovray() runs, since that writes to it at once.
    povrayLabel_ = addText(layout, "aboutPovray", {});
    addText(layout, "aboutLicences",
            tr("Torvek is free software under the MIT License.") + QStringLiteral("\n\n") +
                tr("POV-Ray is free software under the GNU Affero General Public License, "
                   "version 3 or later (AGPL-3.0), and comes with no warranty.") +
                QLatin1Char(' ') + povraySourceText());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    answerLimit_.setObjectName(QStringLiteral("povrayAnswerLimit"));
    answerLimit_.setSingleShot(true);
    answerLimit_.setInterval(kAnswerMilliseconds);
    askPovray();
}

// The process goes with the box; one still running is ended first.
AboutBox::~AboutBox() {
    // Cut first, so that the end of the process, reported during the wait below, calls no handler
    // of a box being destroyed.
    asking_.disconnect(this);
    if (asking_.state() != QProcess::NotRunning) {
        asking_.kill();
        asking_.waitForFinished(1000);
    }
}

QString AboutBox::povrayText() const { return povrayLabel_->text(); }

void AboutBox::askPovray() {
    if (povray_.isEmpty()) {
        showPovray(tr("POV-Ray: not found, so Torvek cannot render."), true);
        return;
    }
    showPovray(tr("POV-Ray: asking %1 for its version...").arg(povray_), false);
    asking_.setProcessChannelMode(QProcess::MergedChannels);
    // A program that reads its input meets the end of it instead of waiting for a user.
    asking_.setStandardInputFile(QProcess::nullDevice());
    connect(&asking_, &QProcess::readyRead, this, [this] {
        answer_ += asking_.readAll();
        if (answer_.size() > kLongestAnswer) asking_.kill();
    });
    connect(&asking_, &QProcess::finished, this, &AboutBox::answerCame);
    connect(&asking_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Other errors, such as a crash, are left to finished(), which a process that never
        // started does not emit.
        if (error != QProcess::FailedToStart) return;
        answerLimit_.stop();
        showPovray(tr("POV-Ray: %1 could not be started: %2").arg(povray_, asking_.errorString()),
                   true);
    });
    connect(&answerLimit_, &QTimer::timeout, this, [this] {
        // The text is settled before the kill, so the finished() that follows cannot replace it.
        showPovray(tr("POV-Ray: %1 did not tell its version.").arg(povray_), true);
        asking_.kill();
    });
    // Started before the process, so that a failure reported from within start() still finds a
    // running timer to stop.
    answerLimit_.start();
    asking_.start(povray_, {QStringLiteral("--version")});
}

void AboutBox::answerCame() {
    answerLimit_.stop();
    answer_ += asking_.readAll();
    const QString version = versionInOutput(answer_);
    if (version.isEmpty()) {
        showPovray(tr("POV-Ray: %1 did not tell its version.").arg(povray_), true);
    } else {
        // Both values go in with one arg() call, so a "%1" or "%2" inside the path stays as it is.
        showPovray(tr("POV-Ray %1 (%2)").arg(version, povray_), true);
    }
}

void AboutBox::showPovray(const QString& text, bool final) {
    // With an empty path the final text is set, and the signal sent, inside the constructor,
    // before a caller can connect.
    if (answered_) return;
    povrayLabel_->setText(text);
    if (!final) return;
    answered_ = true;
    Q_EMIT povrayAnswered();
}

// povray on Linux says "POV-Ray 3.7.0.10.unofficial"; POV-Ray's console
// engine for Windows has no --version and says, before it refuses the
// option, "Persistence of Vision Raytracer(tm) 3.7.0.10.unofficial...".
QString AboutBox::versionInOutput(const QByteArray& output) {
    static const QByteArray kNames[] = {"POV-Ray ", "Persistence of Vision Raytracer(tm) "};
    for (const QByteArray& raw : output.split('\n')) {
        // Also drops the carriage return of a Windows line end.
        const QByteArray line = raw.trimmed();
        for (const QByteArray& name : kNames) {
            if (!line.startsWith(name) || line.size() == name.size()) continue;
            // Passes over prose that merely starts with the name. In "POV-Ray 3.7" the name takes
            // 8 bytes and the byte at index 8 is "3", so "3.7" is returned. The cast keeps bytes
            // above 127 from reaching isdigit() as negative values.
            if (!std::isdigit(static_cast<unsigned char>(line[name.size()]))) continue;
            QByteArray version = line.mid(name.size());
            if (version.endsWith('.')) version.chop(1);
            return QString::fromUtf8(version);
        }
    }
    return {};
}

}  // namespace torvek
