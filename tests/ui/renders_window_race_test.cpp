// What another user on the machine can do to the Renders window's row of a
// render in a folder they may write to: a second user (setpriv) who watches
// with inotify and acts the instant the entry they wait for appears, in a
// group folder that is not sticky (2775) and in a sticky one (1777), with
// the kernel's link switches as the machine has them and with all four off.
// The renders are real (povray), saved and started as the window does, and
// watched by the real Renders window.
//
// No case waits a fixed time: a hang shows as the window's thread never
// answering a queued call (the FIFOs are never opened for writing).
#include <Qsci/qsciscintilla.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

#include "host/QtHostServices.h"
#include "povray/interface/RendererCommand.h"
#include "povray/render/RenderJobs.h"
#include "povray/settings/RenderSettings.h"
#include "tests/support/RaceStranger.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WhenModal.h"
#include "ui/RenderRow.h"
#include "ui/RendersWindow.h"

using torvek::RenderRow;
using torvek::testing::asStranger;
using torvek::testing::fileBytes;
using torvek::testing::kStranger;
using torvek::testing::LinkSwitches;
using torvek::testing::Stranger;
using torvek::testing::ScopedEnv;
using torvek::testing::writeFile;

namespace {

// A red sphere filling the middle of the picture.
const QByteArray kScene =
    "#version 3.7;\n"
    "global_settings { assumed_gamma 1 }\n"
    "camera { location <0, 0, -3> look_at 0 }\n"
    "light_source { <2, 4, -3> color rgb 1 }\n"
    "sphere { 0, 1 pigment { color rgb <1, 0, 0> } finish { ambient 1 diffuse 0 } }\n";

bool chmodTo(const QByteArray& path, mode_t mode) { return ::chmod(path.constData(), mode) == 0; }

// The URLs the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// The real host over a real editor, its renders followed by jobs that the
// Renders window watches, as in the program.
struct Session {
    QWidget window;
    QsciScintilla* editor = new QsciScintilla(&window);
    QPushButton* button = new QPushButton(&window);
    torvek::RendersWindow* renders = new torvek::RendersWindow(&window);
    torvek::RenderJobs jobs;
    int finished = 0;
    std::unique_ptr<torvek::QtHostServices> host;

    Session() {
        jobs.setFailureHandler([](const torvek::RenderFailure&) {});
        jobs.setWatcher(renders);
        QObject::connect(&jobs, &torvek::RenderJobs::finished, [this] { ++finished; });
        torvek::ProgramStart programs{
            {},
            [this](std::string_view line, const std::shared_ptr<const torvek::SavedScene>& saved) {
                return torvek::startRenderer(
                    line, jobs,
                    torvek::RenderSettings{false, {320, 240}, torvek::RenderQuality::Draft}, saved);
            }};
        host = std::make_unique<torvek::QtHostServices>(editor, button, &window, programs);
    }

    // Saves the scene to `path` (the file system's bytes) and renders it;
    // waits for the render's end and for the window's thread to answer.
    QString saveAndRender(const QByteArray& path) {
        if (!host->setEditorText(kScene.toStdString()).ok()) return "no text";
        const auto saved = host->saveEditorFile(path.toStdString());
        if (!saved.ok()) return QString::fromStdString(saved.error());
        const int before = finished;
        const auto started = host->startProgram(torvek::rendererCommandLine(path.toStdString()));
        if (!started.ok()) return QString::fromStdString(started.error());
        if (!QTest::qWaitFor([&] { return finished > before; }, 120000)) return "did not end";
        // A queued call comes back only once the thread is free again.
        bool answered = false;
        QMetaObject::invokeMethod(
            &window, [&answered] { answered = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&] { return answered; }, 120000)) return "the window hangs";
        return {};
    }

    RenderRow* row() const {
        const auto rows = renders->findChildren<RenderRow*>();
        return rows.size() == 1 ? rows.front() : nullptr;
    }
};

QString status(RenderRow* row) { return row->findChild<QLabel*>("renderStatus")->text(); }

// Whether the row's thumbnail is made, from the red picture of the scene.
bool thumbnailIsOurs(RenderRow* row) {
    const QImage thumbnail = row->findChild<QLabel*>("renderThumbnail")->pixmap().toImage();
    if (thumbnail.isNull()) return false;
    const QColor middle = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
    return middle.red() > 200 && middle.green() < 60 && middle.blue() < 60;
}

// Clicks the row's button; gives what a box said, if one came.
QString click(RenderRow* row, const char* button) {
    QString said;
    QTimer* watching = torvek::testing::whenModal<QMessageBox>([&said](QMessageBox* box) {
        said = box->text();
        box->accept();
    });
    QTest::mouseClick(row->findChild<QPushButton*>(button), Qt::LeftButton);
    if (said.isEmpty()) delete watching;
    return said;
}

QUrl fileUrl(const QByteArray& path) { return QUrl::fromEncoded("file://" + path); }

}  // namespace

class RendersWindowRaceTest : public QObject {
    Q_OBJECT

private:
    UrlRecorder urls;
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QTemporaryDir> runtime;
    std::unique_ptr<ScopedEnv> xdg;
    QByteArray shared;

    // A folder `shared` of the test's in mode `mode`, of the stranger's
    // group.
    bool makeShared(int mode) {
        root = std::make_unique<QTemporaryDir>();
        runtime = std::make_unique<QTemporaryDir>();
        xdg = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit());
        shared = QFile::encodeName(root->filePath("shared"));
        return chmodTo(QFile::encodeName(root->path()), 0755) && ::mkdir(shared, 0700) == 0 &&
               ::chown(shared.constData(), 0, kStranger) == 0 && chmodTo(shared, mode);
    }

    static void addFolders() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("switchesOff");
        for (bool off : {false, true}) {
            const char* switches = off ? ", link switches off" : "";
            QTest::addRow("group folder 2775%s", switches) << 02775 << off;
            QTest::addRow("sticky folder 1777%s", switches) << 01777 << off;
        }
    }

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0) QSKIP("needs root to act as a second user (setpriv)");
        if (QStandardPaths::findExecutable("povray").isEmpty()) QSKIP("povray is not installed");
        if (QStandardPaths::findExecutable("setpriv").isEmpty()) QSKIP("setpriv is not installed");
        qunsetenv("DISPLAY");
        QDesktopServices::setUrlHandler("file", &urls, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }
    void init() { urls.opened.clear(); }
    void cleanup() {
        xdg.reset();
        runtime.reset();
        root.reset();
    }

    // The instant the picture lands, the other user renames a FIFO of theirs
    // over it where they can (the group folder): the window goes on
    // answering, the row says another file took the picture's place, and
    // Open hands the viewer nothing. Where they cannot (sticky), the row
    // shows the picture and Open opens it.
    void fifoSwappedInForThePicture_data() { addFolders(); }
    void fifoSwappedInForThePicture() {
        QFETCH(int, mode);
        QFETCH(bool, switchesOff);
        const LinkSwitches switches(switchesOff);
        if (!switches.ok()) QSKIP("cannot set the kernel's link switches here");
        QVERIFY(makeShared(mode));
        QVERIFY(asStranger({"mkfifo", QFile::decodeName(shared + "/.her-fifo")}));
        Stranger stranger;
        QVERIFY(stranger.start({"rename-over", QFile::decodeName(shared), "axe.png",
                                QFile::decodeName(shared + "/.her-fifo")}));
        Session session;
        const QString error = session.saveAndRender(shared + "/axe.pov");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        RenderRow* row = session.row();
        QVERIFY(row);
        QTRY_VERIFY_WITH_TIMEOUT(status(row).startsWith("Done: ") || status(row).contains(", but"),
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(stranger.said().contains("over axe.png"), 60000);
        const bool swapped = stranger.said().contains("renamed over");
        QCOMPARE(swapped, mode == 02775);
        if (swapped) {
            // Had the row been quicker than the other user, it showed the
            // picture while it was there.
            QVERIFY2(status(row).contains("another file has taken its place") ||
                         (status(row).startsWith("Done: ") && thumbnailIsOurs(row)),
                     qPrintable(status(row)));
            QCOMPARE(click(row, "renderOpen"),
                     "Could not open " + QFile::decodeName(shared) +
                         "/axe.png: another file has taken the picture's place.");
            QVERIFY(urls.opened.isEmpty());
        } else {
            QVERIFY2(status(row).startsWith("Done: 320 x 240"), qPrintable(status(row)));
            QVERIFY(thumbnailIsOurs(row));
            QCOMPARE(click(row, "renderOpen"), QString());
            QCOMPARE(urls.opened, QList<QUrl>{fileUrl(shared + "/axe.png")});
        }
    }

    // The user's own folder inside the shared one is renamed away the
    // instant the scene is saved, and a folder with a FIFO at the picture's
    // name takes its place: the picture lands in the moved folder, and the
    // row shows it from there; Open and Show in Folder name it where it is.
    void folderSwappedForOneWithAFifo_data() { addFolders(); }
    void folderSwappedForOneWithAFifo() {
        QFETCH(int, mode);
        QFETCH(bool, switchesOff);
        const LinkSwitches switches(switchesOff);
        if (!switches.ok()) QSKIP("cannot set the kernel's link switches here");
        QVERIFY(makeShared(mode));
        const QByteArray mine = shared + "/mine";
        QVERIFY(::mkdir(mine.constData(), 0755) == 0);
        Stranger stranger;
        QVERIFY(stranger.start(
            {"swap-folder-fifo", QFile::decodeName(shared), "mine", "axe.pov", "axe.png"}));
        Session session;
        const QString error = session.saveAndRender(mine + "/axe.pov");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        RenderRow* row = session.row();
        QVERIFY(row);
        QTRY_VERIFY_WITH_TIMEOUT(status(row).startsWith("Done: ") || status(row).contains(", but"),
                                 60000);
        QVERIFY2(status(row).startsWith("Done: 320 x 240"), qPrintable(status(row)));
        QVERIFY(thumbnailIsOurs(row));
        QTRY_VERIFY_WITH_TIMEOUT(stranger.said().contains("swap"), 60000);
        const bool swapped = !stranger.said().contains("could not");
        QCOMPARE(swapped, mode == 02775);
        const QByteArray now = swapped ? mine + ".gone" : mine;
        QCOMPARE(click(row, "renderOpen"), QString());
        QCOMPARE(click(row, "renderShowFolder"), QString());
        QCOMPARE(urls.opened, (QList<QUrl>{fileUrl(now + "/axe.png"), fileUrl(now)}));
    }

    // A scene whose name is not UTF-8 ("caf\xe9.pov"): the row shows its own
    // picture "caf\xe9.png", and Open hands the viewer that name's bytes,
    // although the other user plants a picture of theirs, the instant the
    // scene lands, at the name a QString would have made of it
    // ("caf\uFFFD.png").
    void nameThatIsNotUtf8KeepsItsBytes_data() { addFolders(); }
    void nameThatIsNotUtf8KeepsItsBytes() {
        QFETCH(int, mode);
        QFETCH(bool, switchesOff);
        const LinkSwitches switches(switchesOff);
        if (!switches.ok()) QSKIP("cannot set the kernel's link switches here");
        QVERIFY(makeShared(mode));
        QImage hers(320, 240, QImage::Format_RGB32);
        hers.fill(Qt::blue);
        const QString source = root->filePath("hers.png");
        QVERIFY(hers.save(source));
        QVERIFY(chmodTo(QFile::encodeName(source), 0644));
        QVERIFY(asStranger({"cp", source, QFile::decodeName(shared) + "/.hers.png"}));
        const QByteArray decoy = shared + "/caf\xef\xbf\xbd.png";
        Stranger stranger;
        QVERIFY(stranger.start({"plant", QFile::decodeName(shared), ".pov",
                                QFile::decodeName(shared) + "/.hers.png",
                                QString::fromUtf8("caf\xef\xbf\xbd.png")}));
        Session session;
        const QString error = session.saveAndRender(shared + "/caf\xe9.pov");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(stranger.said().contains("planted"), 60000);
        QVERIFY2(!stranger.said().contains("could not"), qPrintable(stranger.said()));
        RenderRow* row = session.row();
        QVERIFY(row);
        QTRY_VERIFY_WITH_TIMEOUT(status(row).startsWith("Done: ") || status(row).contains(", but"),
                                 60000);
        QVERIFY2(status(row).startsWith("Done: 320 x 240"), qPrintable(status(row)));
        QVERIFY(thumbnailIsOurs(row));
        QCOMPARE(click(row, "renderOpen"), QString());
        QCOMPARE(urls.opened.size(), 1);
        QCOMPARE(urls.opened.front().toEncoded(), "file://" + shared + "/caf%E9.png");
        QCOMPARE(QImage(QFile::decodeName(decoy)).pixelColor(160, 120), QColor(Qt::blue));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    RendersWindowRaceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "renders_window_race_test.moc"
