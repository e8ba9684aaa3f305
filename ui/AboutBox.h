#pragma once

#include <QByteArray>
#include <QDialog>
#include <QProcess>
#include <QString>
#include <QTimer>

class QLabel;

namespace torvek {

// Help > About Torvek: Torvek's version, the Qt and QScintilla it runs on,
// the POV-Ray that renders as that POV-Ray reports itself, and the
// licences, Torvek's own and POV-Ray's with where its source is.
//
// POV-Ray is asked (`--version`) in a process of its own while the box is
// already shown; the box waits for nothing. An answer that does not come
// within kAnswerMilliseconds, or runs past kLongestAnswer bytes, ends the
// process, and the box says so; closing the box ends it too.
class AboutBox : public QDialog {
    Q_OBJECT

public:
    static constexpr int kAnswerMilliseconds = 10000;
    static constexpr qsizetype kLongestAnswer = 64 * 1024;

    // `povray` is the program that renders, by its full path; empty when
    // there is none.
    AboutBox(const QString& povray, QWidget* parent = nullptr);
    ~AboutBox() override;

    // What the box says of POV-Ray now.
    QString povrayText() const;
    // The POV-Ray version in what POV-Ray says to `--version`: the first
    // line that starts with "POV-Ray " or "Persistence of Vision
    // Raytracer(tm) " and a digit, from its digit on, without a final
    // full stop; empty when there is none.
    static QString versionInOutput(const QByteArray& output);

Q_SIGNALS:
    // POV-Ray's answer (or that none came) is in the box.
    void povrayAnswered();

private:
    void askPovray();
    void answerCame();
    void showPovray(const QString& text, bool final);

    QString povray_;
    QLabel* povrayLabel_ = nullptr;
    QProcess asking_{this};
    QTimer answerLimit_{this};  // a child, so that it can be found by its name
    QByteArray answer_;
    bool answered_ = false;
};

// Where POV-Ray's source is, as the box tells it; the platform's own
// (AboutSourcePosix.cpp, AboutSourceWin.cpp).
QString povraySourceText();

}  // namespace torvek
