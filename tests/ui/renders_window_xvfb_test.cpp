// View > Renders in the program's own window on a real X server, with the
// real povray: a render started from the Render menu opens the window by
// itself, its row's progress rises, Cancel ends povray and leaves the
// folder as it was; a render that finishes shows its thumbnail, and Open
// asks the desktop to open its picture (a stand-in URL handler records it).
// Run by in_private_x_server.py, which gives the test an Xvfb of its own;
// povray shows its render window there too.

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <csignal>
#include <map>
#include <memory>

#include "povray/settings/RenderSettings.h"
#include "tests/support/FileDialogHand.h"
#include "tests/support/SlowScene.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcesses.h"
#include "ui/ProgramWindow.h"
#include "ui/RenderRow.h"
#include "ui/RendersWindow.h"
#include "ui/torvek.h"

using torvek::RenderRow;
using torvek::testing::fileBytes;
using torvek::testing::povraysIn;
using torvek::testing::slowScene;
using torvek::testing::writeFile;

namespace {

std::map<QString, QByteArray> folderFiles(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files[name] = fileBytes(QDir(folder).filePath(name));
    return files;
}

class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Closes povray's render windows with a click, as the user does.
void clickRenderWindows() {
    QProcess search;
    search.start("xdotool", {"search", "--class", "povray"});
    if (!search.waitForFinished(10000)) return;
    for (const QByteArray& window : search.readAllStandardOutput().split('\n')) {
        if (!window.trimmed().isEmpty())
            QProcess::execute("xdotool",
                              {"mousemove", "--window", window.trimmed(), "5", "5", "click", "1"});
    }
}

}  // namespace

class RendersWindowXvfbTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<torvek::torvek> window;
    QTimer* answering = nullptr;
    QString saveAs;
    UrlRecorder urls;
    int errorBoxes = 0;

    // Answers the questions with Yes and the save dialog with saveAs; an
    // error box is counted and closed.
    void answerDialogs() {
        answering = new QTimer(this);
        answering->setInterval(5);
        connect(answering, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->property("answered").toBool()) return;
            modal->setProperty("answered", true);
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (box->windowTitle() == "Torvek Error") ++errorBoxes;
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                (yes ? yes : box->buttons().front())->click();
            } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                torvek::testing::typeFileName(files, QFileInfo(saveAs).fileName(),
                                              QFileInfo(saveAs).absolutePath());
                QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
            }
        });
        answering->start();
    }

    // Render from the menu, on `text`, saved as `scene` in the test's folder.
    void render(const QByteArray& text, const QString& scene) {
        const QString source = dir->filePath("source/" + scene);
        QVERIFY(QDir(dir->path()).mkpath("source"));
        QVERIFY(writeFile(source, text));
        window->openSceneFile(QFile::encodeName(source));
        saveAs = dir->filePath("scenes/" + scene);
        window->findChild<QAction*>("renderAction")->trigger();
    }

    torvek::RendersWindow* renders() const {
        return window->findChild<torvek::RendersWindow*>("rendersWindow");
    }
    RenderRow* onlyRow() const {
        const auto rows = renders()->findChildren<RenderRow*>();
        return rows.size() == 1 ? rows.front() : nullptr;
    }
    template <typename T>
    static T* part(RenderRow* row, const char* name) {
        return row->findChild<T*>(QLatin1String(name));
    }

private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable("povray").isEmpty()) QSKIP("povray is not installed");
        if (QGuiApplication::platformName() != "xcb") QSKIP("needs an X server of its own");
        QDesktopServices::setUrlHandler("file", &urls, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }
    void init() {
        QSettings().clear();
        torvek::saveRenderSettings({false, {640, 480}, torvek::RenderQuality::Draft});
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(dir->path()).mkdir("scenes"));
        window = torvek::makeProgramWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        errorBoxes = 0;
        answerDialogs();
    }
    void cleanup() {
        delete answering;
        answering = nullptr;
        // A povray still showing its picture waits for a click.
        for (int i = 0; i < 40 && !povraysIn(dir->filePath("scenes")).isEmpty(); ++i) {
            clickRenderWindows();
            (void)QTest::qWaitFor([this] { return povraysIn(dir->filePath("scenes")).isEmpty(); },
                                  500);
        }
        for (const qint64 pid : povraysIn(dir->filePath("scenes"))) ::kill(pid, SIGKILL);
        window.reset();
    }

    void progressRisesAndCancelLeavesTheFolder() {
        const QByteArray text = slowScene(4000);
        QVERIFY(writeFile(dir->filePath("scenes/axe.png"), "the old picture"));
        const std::map<QString, QByteArray> before{{"axe.pov", text},
                                                   {"axe.png", "the old picture"}};
        render(text, "axe.pov");

        // The window opens by itself, with the render's row.
        QTRY_VERIFY_WITH_TIMEOUT(renders()->isVisible(), 30000);
        // Beside the main window, covering none of its controls.
        QVERIFY(!renders()->frameGeometry().intersects(window->frameGeometry()));
        RenderRow* row = onlyRow();
        QVERIFY(row);
        QCOMPARE(part<QLabel>(row, "renderScene")->text(), "axe.pov");
        auto* bar = part<QProgressBar>(row, "renderProgress");
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() == 1000 && bar->value() > 0, 60000);
        const int first = bar->value();
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > first, 60000);
        QCOMPARE(povraysIn(dir->filePath("scenes")).size(), 1);

        QTest::mouseClick(part<QPushButton>(row, "renderCancel"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(row, "renderStatus")->text(), "Cancelled", 30000);
        QVERIFY(povraysIn(dir->filePath("scenes")).isEmpty());
        QVERIFY(folderFiles(dir->filePath("scenes")) == before);
        QCOMPARE(errorBoxes, 0);
    }

    void finishedRenderShowsItsThumbnailAndOpens() {
        render(slowScene(6), "done.pov");
        QTRY_VERIFY_WITH_TIMEOUT(renders()->isVisible(), 30000);
        RenderRow* row = onlyRow();
        QVERIFY(row);
        // In place as soon as it is whole, while povray's window shows it.
        QTRY_COMPARE_WITH_TIMEOUT(row->state(), RenderRow::State::Done, 120000);
        // Made off the window's thread, it comes a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(!part<QLabel>(row, "renderThumbnail")->pixmap().isNull(), 30000);
        const QPixmap thumbnail = part<QLabel>(row, "renderThumbnail")->pixmap();
        QCOMPARE(thumbnail.size(), QSize(96, 72));
        QVERIFY2(part<QLabel>(row, "renderStatus")->text().startsWith("Done: 640 x 480 in "),
                 qPrintable(part<QLabel>(row, "renderStatus")->text()));

        QTest::mouseClick(part<QPushButton>(row, "renderOpen"), Qt::LeftButton);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(dir->filePath("scenes/done.png"))});
        QCOMPARE(errorBoxes, 0);
    }
};

// The settings go to a folder of the test's own, as the program names them.
int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Torvek");
    QCoreApplication::setApplicationName("torvek");
    RendersWindowXvfbTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "renders_window_xvfb_test.moc"
