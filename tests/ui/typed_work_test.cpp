// The real window over the real Qt host: typed, unsaved changes are never
// dropped without a question. Exit, the close box, Open and the picture
// button, each with nothing typed (no question) and with one typed change
// answered Save, Discard or Cancel. The dialogs are answered as a user
// would, and every modal window that shows is recorded.

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "scene/SceneGenerator.h"
#include "tests/support/FileDialogHand.h"
#include "tests/support/TestFiles.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

using torvek::testing::fileBytes;
using torvek::testing::writeFile;

namespace {

const QString kQuestion = QStringLiteral("The scene holds changes you typed that are not saved.");
const QString kTyped = QStringLiteral("light");

QString editorText(QsciScintilla* editor) { return editor->text(); }

}  // namespace

class TypedWorkTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<torvek::torvek> window;
    QsciScintilla* editor = nullptr;
    QStringList seen;  // every modal window, in the order they showed
    QString answer;    // the button that answers the question
    QTimer* watcher = nullptr;
    QWidget* handled = nullptr;

    QString scenePath() const { return dir->filePath(QStringLiteral("opened.pov")); }
    QString savePath() const { return dir->filePath(QStringLiteral("typed.pov")); }

    // Answers each modal window as it shows: the question as the row says,
    // the save dialog with typed.pov, the open dialog with opened.pov, "Do
    // you want to Save?" with No and anything else with its first button.
    void answerDialogs() {
        watcher = new QTimer(this);
        watcher->setInterval(5);
        connect(watcher, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal == handled) return;
            handled = modal;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->text();
                const QString wanted = box->text() == kQuestion                ? answer
                                       : box->text() == "Do you want to Save?" ? "&No"
                                                                               : QString();
                for (QAbstractButton* button : box->buttons()) {
                    if (wanted.isEmpty() || button->text() == wanted) {
                        button->click();
                        return;
                    }
                }
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                const bool saving = dialog->acceptMode() == QFileDialog::AcceptSave;
                seen << (saving ? QStringLiteral("save dialog") : QStringLiteral("open dialog"));
                torvek::testing::chooseFile(
                    dialog, saving ? QStringLiteral("typed.pov") : QStringLiteral("opened.pov"),
                    dir->path());
            }
        });
        watcher->start();
    }

    // Runs the command; gives whether it ended the program or closed the
    // window.
    bool run(const QString& trigger) {
        if (trigger == "close box") {
            window->close();
            return !window->isVisible();
        }
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            if (trigger == "exit") window->findChild<QAction*>("exitAction")->trigger();
            if (trigger == "open") window->findChild<QAction*>("openAction")->trigger();
            if (trigger == "picture button")
                QTest::mouseClick(window->findChild<QPushButton*>("pictureButton"), Qt::LeftButton);
            QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
        });
        const bool ended = loop.exec() == 0;
        if (ended) {
            // Exit ends every event loop, later ones too, until the
            // application's own loop runs again. (quit() would first try to
            // close the window.)
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        return ended;
    }

private Q_SLOTS:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(writeFile(scenePath(), "// opened scene\n"));
        window = std::make_unique<torvek::torvek>(&torvek::makeProgramHost);
        editor = window->findChild<QsciScintilla*>("sceneEditor");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        seen.clear();
        handled = nullptr;
    }
    void cleanup() {
        delete watcher;
        watcher = nullptr;
        window.reset();
        dir.reset();
    }

    void typedWorkIsAskedAbout_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("dialogs");  // the modal windows, in order
        QTest::addColumn<bool>("goesOn");

        const QStringList after[] = {{}, {}, {"open dialog"}, {"Do you want to Save?", "Sorry"}};
        const char* triggers[] = {"exit", "close box", "open", "picture button"};
        for (int i = 0; i < 4; ++i) {
            const QString t = QString::fromLatin1(triggers[i]);
            const QByteArray name = triggers[i];
            QTest::newRow(name + ", nothing typed") << t << false << "" << after[i] << true;
            QTest::newRow(name + ", typed, save")
                << t << true << "&Save" << QStringList{kQuestion, "save dialog"} + after[i] << true;
            QTest::newRow(name + ", typed, discard")
                << t << true << "&Discard" << QStringList{kQuestion} + after[i] << true;
            QTest::newRow(name + ", typed, cancel")
                << t << true << "&Cancel" << QStringList{kQuestion} << false;
        }
    }

    void typedWorkIsAskedAbout() {
        QFETCH(QString, trigger);
        QFETCH(bool, typed);
        QFETCH(QString, answer);
        QFETCH(QStringList, dialogs);
        QFETCH(bool, goesOn);

        // A generated scene, never edited, is no typed work.
        QTest::mouseClick(window->findChild<QWidget*>("singleBladeOption"), Qt::LeftButton);
        this->answer = "&No";
        answerDialogs();
        QTest::mouseClick(window->findChild<QPushButton*>("pictureButton"), Qt::LeftButton);
        const QString scene =
            QString::fromStdString(*torvek::SceneGenerator::composeScene(window->readDesign()));
        QCOMPARE(editorText(editor), scene);
        seen.clear();
        QString text = scene;
        if (typed) {
            editor->setFocus();
            QTest::keyClicks(editor, kTyped);
            text = kTyped + scene;
            QCOMPARE(editorText(editor), text);
        }
        this->answer = answer;

        const bool ended = run(trigger);

        QCOMPARE(seen.join(" | "), dialogs.join(" | "));
        const bool ends = trigger == "exit" || trigger == "close box";
        QCOMPARE(ended, ends && goesOn);
        if (answer == "&Save") {
            QCOMPARE(fileBytes(savePath()), text.toUtf8());
        } else {
            QVERIFY(!QFile::exists(savePath()));
        }
        QString expected = text;
        if (goesOn && trigger == "open") expected = QStringLiteral("// opened scene\n");
        if (goesOn && trigger == "picture button") expected = scene;
        QCOMPARE(editorText(editor), expected);
        QString caption = QStringLiteral("Torvek");
        if (answer == "&Save") caption = QStringLiteral("Torvek typed.pov");
        if (goesOn && trigger == "open") caption = QStringLiteral("Torvek opened.pov");
        QCOMPARE(window->windowTitle(), caption);
    }
};

QTEST_MAIN(TypedWorkTest)
#include "typed_work_test.moc"
