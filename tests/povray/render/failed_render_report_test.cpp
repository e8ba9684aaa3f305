/*
 * Starts POV-Ray renders through the real program host and checks what reaches the user and the
 * editor. Each test fills an editor through the host, and the render tests then save the text,
 * start the renderer by path and run the event loop until the outcome shows. A failure comes back
 * through the callback given to makeProgramHost, which must not be called before the host pointer
 * it uses is set. One test starts no render and checks only which line numbers the host accepts.
 */
#include <Qsci/qsciscintilla.h>

#include <functional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "commands/RenderReport.h"
#include "povray/interface/RendererCommand.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcesses.h"
#include "tests/support/WhenModal.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

using namespace Qt::StringLiterals;

using torvek::testing::writeFile;

namespace {

// Line 6 names a texture that does not exist.
const QByteArray kTypo =
    "#version 3.7;\n"
    "global_settings { assumed_gamma 1 }\n"
    "#include \"colors.inc\"\n"
    "camera { location <0, 0, -3> look_at 0 }\n"
    "light_source { <2, 4, -3> color White }\n"
    "sphere { 0, 1 texture { Chrome_Metl } }\n"
    "plane { y, -1 pigment { color Blue } }\n";

const QByteArray kGood = QByteArray(kTypo).replace("Chrome_Metl", "pigment { color Red }");

// The box a render report shows, as the user saw it.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Closes the next message box with OK as soon as it shows, noting what it said.
void closeNextBox(SeenBox& seen) {
    // Holds a reference to `seen`, which must therefore outlive the wait for the box.
    torvek::testing::whenModal<QMessageBox>([&seen](QMessageBox* box) {
        // Copied before the click, since the click closes the box.
        seen = {true, box->windowTitle(), box->text(), box->icon()};
        box->button(QMessageBox::Ok)->click();
    });
}

}  // namespace

// A render that fails, reported through the real host to the editor of the
// real QScintilla, as the window wires it.
class RenderReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A skip here skips every test of the class, also the one that renders nothing. QTEST_MAIN has
    // built the application by now, so clearing DISPLAY no longer affects Qt's own connection.
    void initTestCase() {
        if (QStandardPaths::findExecutable("povray").isEmpty()) QSKIP("povray is not installed");
        // No render window: it would wait for a click.
        qunsetenv("DISPLAY");
    }

    void parseErrorShowsTheBoxThenTheLine_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("openAnotherFile");  // after the render started
        QTest::addColumn<bool>("selected");
        QTest::newRow("the editor's file") << "axe.pov" << false << true;
        QTest::newRow("the editor's file, non-ascii name") << u"Äxt.pov"_s << false << true;
        QTest::newRow("another file opened meanwhile") << "axe.pov" << true << false;
    }

    void parseErrorShowsTheBoxThenTheLine() {
        QFETCH(QString, scene);
        QFETCH(bool, openAnotherFile);
        QFETCH(bool, selected);
        QTemporaryDir dir;
        const QString path = dir.filePath(scene);
        QWidget window;
        auto* editor = new QsciScintilla(&window);
        auto* button = new QPushButton(&window);
        // The callback needs the host, which exists only once makeProgramHost returns. It captures
        // this pointer by reference, so the value set below is the one it sees when a render
        // fails.
        torvek::HostServices* reporter = nullptr;
        const auto owner = torvek::makeProgramHost(
            {editor, button, &window, [&reporter](const torvek::RenderFailure& f) {
                 torvek::reportRenderFailure(*reporter, f);
             }});
        torvek::HostServices& host = *owner;
        reporter = &host;

        QVERIFY(host.setEditorText(kTypo.toStdString()).ok());
        // The renderer gets a path, not the editor's text, so the scene must be on disk before the
        // start.
        QVERIFY(host.saveEditorFile(path.toStdString()).ok());
        SeenBox seen;
        // Set up before the render starts: a modal box would otherwise wait for a click that never
        // comes.
        closeNextBox(seen);
        QVERIFY(host.startProgram(torvek::rendererCommandLine(path.toStdString())).ok());
        if (openAnotherFile) {
            // This file has a sixth line too, so a missing selection cannot come from the line
            // number being out of range.
            QVERIFY(writeFile(dir.filePath("other.pov"), kGood));
            QVERIFY(host.loadEditorFile(dir.filePath("other.pov").toStdString()).ok());
        }
        // The wait keeps the event loop running; 60 seconds is only the upper limit.
        QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 60000);

        QCOMPARE(seen.title, "Torvek Error");
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.text, "POV-Ray could not render " + path + ":\nFile '" + path +
                                "' line 6: Parse Error: No matching } in 'texture', undeclared "
                                "identifier 'Chrome_Metl' found instead\nFatal error in parser: "
                                "Cannot parse input.");
        int fromLine = -1, fromIndex = -1, toLine = -1, toIndex = -1;
        editor->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
        if (selected) {
            // Line 6, 0-based 5, whole, with its line end.
            QCOMPARE(editor->selectedText(), "sphere { 0, 1 texture { Chrome_Metl } }\n");
            QCOMPARE(fromLine, 5);
            QCOMPARE(fromIndex, 0);
            // With the line end included, the selection stops at column 0 of the following line,
            // 0-based 6.
            QCOMPARE(toLine, 6);
            QCOMPARE(toIndex, 0);
        } else {
            QVERIFY(!editor->hasSelectedText());
        }
        QVERIFY(!QFile::exists(dir.filePath(QFileInfo(scene).completeBaseName() + ".png")));
    }

    // A successful render shows nothing; POV-Ray's warnings are no errors.
    void successShowsNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("good.pov");
        QWidget window;
        auto* editor = new QsciScintilla(&window);
        int reports = 0;
        // The callback only counts and shows no box, so a modal widget found at the end would come
        // from elsewhere.
        const auto owner = torvek::makeProgramHost(
            {editor, nullptr, &window, [&reports](const torvek::RenderFailure&) { ++reports; }});
        torvek::HostServices& host = *owner;
        QVERIFY(host.setEditorText(kGood.toStdString()).ok());
        QVERIFY(host.saveEditorFile(path.toStdString()).ok());
        QVERIFY(host.startProgram(torvek::rendererCommandLine(path.toStdString())).ok());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("good.png")), 60000);
        // The keeper ends right after it put the picture in place; once the
        // host has reaped it, it has also read its report.
        QTRY_VERIFY_WITH_TIMEOUT(torvek::testing::childrenNamed("torvek-render-keeper").isEmpty(),
                                 30000);
        QCOMPARE(reports, 0);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void lineOutsideTheTextIsRefused() {
        QWidget window;
        auto* editor = new QsciScintilla(&window);
        // No render starts here, so the failure callback can stay empty.
        const auto owner = torvek::makeProgramHost({editor, nullptr, &window, {}});
        torvek::HostServices& host = *owner;
        QVERIFY(host.setEditorText("one\ntwo").ok());
        // Lines count from 1. The last line has no line end, so the selected text is just "two"; 3
        // is one past the end and 0 lies below the range.
        QVERIFY(host.selectEditorLine(2).ok());
        QCOMPARE(editor->selectedText(), "two");
        QVERIFY(!host.selectEditorLine(3).ok());
        QVERIFY(!host.selectEditorLine(0).ok());
    }
};

QTEST_MAIN(RenderReportTest)
#include "failed_render_report_test.moc"
