// The live preview's renderer with the real povray: the picture's size and
// framing, rendered plainly and by a povray that waited for its scene; what
// a failed render says; newer renders ending older ones; renders that never
// end; changes in a row; a waiting povray that dies, is stopped from outside
// or waits long; the private folder, and what is left when Torvek quits or
// is killed.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "povray/preview/PovrayPreviewRenderer.h"
#include "povray/preview/PreviewFolder.h"
#include "povray/preview/PreviewPlace.h"
#include "povray/render/PovrayLaunch.h"
#include "scene/AxeDesign.h"
#include "scene/SceneGenerator.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcesses.h"

using torvek::PovrayPreviewRenderer;
using torvek::PreviewPicture;
using namespace torvek::testing;

namespace {

constexpr int kTimeout = 20000;

const std::string kScene =
    "#version 3.7;\n"
    "#include \"colors.inc\"\n"
    "camera { location <0, 0, -4> look_at 0 }\n"
    "light_source { <2, 4, -3> color White }\n"
    "sphere { <-1.2, 0, 0>, 0.8 pigment { color Red } }\n"
    "sphere { <1.2, 0, 0>, 0.8 pigment { color Blue } }\n"
    "box { <-0.3, -1, -0.3>, <0.3, 1, 0.3> pigment { checker Green, Yellow scale 0.2 } }\n";

const std::string kEndless = kScene + "#while (true) #end\n";
// The same picture, after a second of counting.
const std::string kSlowScene =
    kScene + "#declare I = 0;\n#while (I < 1000000) #declare I = I + 1; #end\n";

// The window's single blade in the blade texture.
std::string axeScene(const char* bladeTexture) {
    torvek::AxeDesign design;
    design.bladeType = torvek::BladeType::Single;
    design.bladeTexture = bladeTexture;
    return *torvek::SceneGenerator::composeScene(design);
}

// Starts a render and records its outcome.
struct Outcome {
    std::optional<PreviewPicture> picture;
    bool starting = false;
    bool calledInsideStart = false;

    void start(PovrayPreviewRenderer& renderer, std::string scene, int width, int height) {
        starting = true;
        renderer.start(std::move(scene), width, height, [this](const PreviewPicture& p) {
            calledInsideStart = starting;
            picture = p;
        });
        starting = false;
    }
    bool wait() {
        return QTest::qWaitFor([this] { return picture.has_value(); }, kTimeout);
    }
    QImage image() const { return picture->image.convertToFormat(QImage::Format_RGB32); }
};

// The picture povray renders from the command line, whole.
QImage renderedWhole(const std::string& text, int width, int height) {
    QTemporaryDir folder;
    if (!writeFile(folder.filePath("whole.pov"), QByteArray::fromStdString(text))) return {};
    QProcess povray;
    povray.setWorkingDirectory(folder.path());
    povray.start("povray",
                 {"-D", "+A", "+FN", "+W" + QString::number(width), "+H" + QString::number(height),
                  "+L" + torvek::povrayIncludeFolder(), "+Iwhole.pov", "+Owhole.png"});
    if (!povray.waitForFinished(kTimeout) || povray.exitCode() != 0) return {};
    return QImage(folder.filePath("whole.png")).convertToFormat(QImage::Format_RGB32);
}

// The preview of the scene as the renderer should give it: the middle of
// the 4:3 render.
QImage expectedPreview(const std::string& text, int width, int height) {
    const int whole = std::max(width, (height * 4 + 1) / 3);
    return renderedWhole(text, whole, height).copy((whole - width) / 2, 0, width, height);
}

// Until a povray waits in its FIFO for the next scene.
bool waitUntilReady(const PovrayPreviewRenderer& renderer) {
    return QTest::qWaitFor(
        [&] {
            const qint64 pid = renderer.waitingProcessId();
            return pid > 0 && waitsInFifo(pid);
        },
        kTimeout);
}

bool holds(const std::vector<qint64>& ids, qint64 pid) {
    return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

// At most two povray for the preview, by the renderer's count and the
// kernel's.
bool atMostTwo(const PovrayPreviewRenderer& renderer) {
    return renderer.processIds().size() <= 2 && childrenNamed("povray").size() <= 2;
}

// A private runtime folder of the test's own, as a session has one.
struct RuntimeFolder {
    QTemporaryDir folder;
    ScopedEnv env{"XDG_RUNTIME_DIR", folder.path().toLocal8Bit()};
    RuntimeFolder() {
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return folder.path(); }
    QStringList previewFolders() const {
        return QDir(folder.path()).entryList({"torvek-preview-*"}, QDir::AllEntries | QDir::System);
    }
};

// Runs a program as another user (nobody), with no groups.
bool asStranger(const QStringList& command) {
    return QProcess::execute("setpriv",
                             QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} +
                                 command) == 0;
}

// The engine of the preview, but the program at `program` (a stand-in).
torvek::PreviewEngine engineAt(const QString& program) {
    torvek::PreviewEngine engine = torvek::findPreviewEngine();
    engine.program = program;
    engine.unavailable.clear();
    return engine;
}

// A process id that no process has any more.
qint64 goneProcessId() {
    QProcess done;
    done.start("true", QStringList{});
    if (!done.waitForStarted(kTimeout)) return 0;
    const qint64 pid = done.processId();
    done.waitForFinished(kTimeout);
    return pid;
}

}  // namespace

class PreviewRendererTest : public QObject {
    Q_OBJECT

private:
    // A renderer ready for pictures width x height, or not; false when no
    // povray came to wait for its scene.
    [[nodiscard]] static bool getReady(PovrayPreviewRenderer& renderer, bool ready, int width,
                                       int height) {
        if (!ready) return true;
        renderer.prepare(width, height);
        return waitUntilReady(renderer);
    }
    static void addPaths() {
        QTest::addColumn<bool>("ready");
        QTest::newRow("plain run") << false;
        QTest::newRow("povray waiting") << true;
    }

private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable("povray").isEmpty())
            QSKIP("povray (POV-Ray 3.7) is not installed");
    }

    // The picture is the middle of the 4:3 picture povray renders at the
    // same height, whether povray started with it or waited for it.
    void pictureIsTheMiddleOfTheFourThirdsRender_data() { addPaths(); }
    void pictureIsTheMiddleOfTheFourThirdsRender() {
        QFETCH(bool, ready);
        const QImage whole = renderedWhole(kScene, 80, 60);
        QCOMPARE(whole.size(), QSize(80, 60));

        PovrayPreviewRenderer renderer;
        QVERIFY2(getReady(renderer, ready, 30, 60), "no povray waits for its scene");
        Outcome outcome;
        outcome.start(renderer, kScene, 30, 60);
        QVERIFY(outcome.wait());
        QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
        QVERIFY(!outcome.calledInsideStart);
        const QImage picture = outcome.image();
        QCOMPARE(picture.size(), QSize(30, 60));
        QCOMPARE(picture, whole.copy(25, 0, 30, 60));
    }

    void failedRenderSaysWhereAndQuotesTheLine_data() { addPaths(); }
    void failedRenderSaysWhereAndQuotesTheLine() {
        QFETCH(bool, ready);
        PovrayPreviewRenderer renderer;
        QVERIFY2(getReady(renderer, ready, 20, 20), "no povray waits for its scene");
        Outcome outcome;
        outcome.start(renderer, kScene + "sphere { 0, 1 texture { Chrome_Metl } }\n", 20, 20);
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.picture->ok());
        QVERIFY(outcome.picture->image.isNull());
        const QString error = QString::fromStdString(outcome.picture->error);
        QVERIFY2(error.startsWith("File 'preview.pov' line 8: Parse Error: "), qPrintable(error));
        QVERIFY2(error.contains("'Chrome_Metl'"), qPrintable(error));
        QVERIFY2(error.endsWith("\nLine 8: sphere { 0, 1 texture { Chrome_Metl } }"),
                 qPrintable(error));
    }

    void newerRenderEndsTheOlder_data() { addPaths(); }
    void newerRenderEndsTheOlder() {
        QFETCH(bool, ready);
        PovrayPreviewRenderer renderer;
        QVERIFY2(getReady(renderer, ready, 40, 40), "no povray waits for its scene");
        Outcome older, newer;
        older.start(renderer, kEndless, 40, 40);
        if (ready) QVERIFY(waitUntilReady(renderer));
        newer.start(renderer, kScene + "background { color White }\n", 40, 40);
        QVERIFY(newer.wait());
        QVERIFY(newer.picture->ok());
        QTRY_VERIFY(!renderer.busy());
        QVERIFY(!older.picture.has_value());
        QCOMPARE(newer.image().pixel(0, 0), qRgb(255, 255, 255));
    }

    // Cancelled, every povray goes, the waiting one too, and the render
    // tells nothing: not before its povray is reaped, not after.
    void cancelledRenderTellsNothing_data() { addPaths(); }
    void cancelledRenderTellsNothing() {
        QFETCH(bool, ready);
        PovrayPreviewRenderer renderer;
        QVERIFY2(getReady(renderer, ready, 40, 40), "no povray waits for its scene");
        Outcome outcome;
        outcome.start(renderer, kScene, 40, 40);
        renderer.cancel();
        QVERIFY(!renderer.busy());
        QTRY_VERIFY_WITH_TIMEOUT(renderer.processIds().empty(), kTimeout);
        QVERIFY(childrenNamed("povray").isEmpty());
        QCoreApplication::sendPostedEvents();
        QVERIFY(!outcome.picture.has_value());
    }

    void renderThatNeverEndsIsStopped_data() { addPaths(); }
    void renderThatNeverEndsIsStopped() {
        QFETCH(bool, ready);
        PovrayPreviewRenderer renderer;
        renderer.setTimeLimit(500);
        QVERIFY2(getReady(renderer, ready, 20, 20), "no povray waits for its scene");
        Outcome outcome;
        outcome.start(renderer, kEndless, 20, 20);
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.picture->ok());
        QVERIFY2(outcome.picture->error.find("took more than 0.5 seconds") != std::string::npos,
                 outcome.picture->error.c_str());
        QVERIFY(!renderer.busy());
    }

    // As the report of a render says: what povray said, then the signal.
    void abortSaysWhyThenTheSignal() {
        QTemporaryDir bin;
        QFile fake(bin.filePath("povray"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // The output of a real povray that aborted on a full disk.
        fake.write("#!/bin/sh\ncat '" TORVEK_POVRAY_OUTPUT_DIR
                   "/full-disk.txt' >&2\nkill -ABRT $$\n");
        fake.close();
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        PovrayPreviewRenderer renderer(engineAt(fake.fileName()));
        Outcome outcome;
        outcome.start(renderer, kScene, 20, 20);
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.picture->error,
                 "Cannot access data in file.\nPOV-Ray stopped: signal 6, Aborted");
    }

    // An engine that cannot start (a library missing): its own last word
    // names what it lacks, with the exit code, the waiting one's and a
    // plain run's alike; nothing hangs.
    void brokenEngineSaysWhatItLacks_data() { addPaths(); }
    void brokenEngineSaysWhatItLacks() {
        QFETCH(bool, ready);
        QTemporaryDir bin;
        QFile fake(bin.filePath("povray"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\necho 'povray: error while loading shared libraries: "
                   "libboost_thread.so.1.74.0: cannot open shared object file: No such file or "
                   "directory' >&2\nexit 127\n");
        fake.close();
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        PovrayPreviewRenderer renderer(engineAt(fake.fileName()));
        if (ready) renderer.prepare(20, 20);
        Outcome outcome;
        outcome.start(renderer, kScene, 20, 20);
        QVERIFY(outcome.wait());
        QVERIFY2(outcome.picture->error.find("exit code 127") != std::string::npos &&
                     outcome.picture->error.find("libboost_thread.so.1.74.0: cannot open") !=
                         std::string::npos,
                 outcome.picture->error.c_str());
        QTRY_VERIFY_WITH_TIMEOUT(renderer.processIds().empty(), kTimeout);
    }

    // Without the engine (as the lookup says, naming what is missing),
    // nothing starts, and every render fails with that reason.
    void withoutPovrayEveryRenderFailsWithTheReason() {
        torvek::PreviewEngine engine = torvek::findPreviewEngine();
        engine.program.clear();
        engine.unavailable = "Torvek's POV-Ray engine (/usr/libexec/torvek/povray) is missing.";
        PovrayPreviewRenderer renderer(engine);
        const std::string reason = renderer.unavailableReason();
        QCOMPARE(reason, engine.unavailable.toStdString());
        renderer.prepare(20, 20);
        QVERIFY(renderer.processIds().empty());
        Outcome outcome;
        outcome.start(renderer, kScene, 20, 20);
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.calledInsideStart);
        QCOMPARE(outcome.picture->error, reason);
    }

    // Ten changes of the blade texture in a row, each waited for: each ends
    // on its own picture. With time between them each goes to a povray
    // that waits in its FIFO; back to back, some go to one still starting.
    void tenChangesInARowEachEndOnTheRightPicture_data() {
        QTest::addColumn<bool>("waitForReady");
        QTest::newRow("each on a waiting povray") << true;
        QTest::newRow("back to back") << false;
    }
    void tenChangesInARowEachEndOnTheRightPicture() {
        QFETCH(bool, waitForReady);
        const int width = 60, height = 80;
        const std::string scenes[] = {axeScene("Chrome_Metal"), axeScene("Gold_Metal")};
        const QImage expected[] = {expectedPreview(scenes[0], width, height),
                                   expectedPreview(scenes[1], width, height)};
        QVERIFY(!expected[0].isNull() && expected[0] != expected[1]);

        PovrayPreviewRenderer renderer;
        renderer.prepare(width, height);
        for (int i = 0; i < 10; ++i) {
            qint64 waiting = 0;
            if (waitForReady) {
                QVERIFY2(waitUntilReady(renderer), qPrintable(QString("change %1").arg(i)));
                waiting = renderer.waitingProcessId();
            }
            Outcome outcome;
            outcome.start(renderer, scenes[i % 2], width, height);
            QVERIFY(atMostTwo(renderer));
            // The povray that waited has the scene now.
            if (waitForReady) QVERIFY(renderer.waitingProcessId() != waiting);
            QVERIFY(outcome.wait());
            QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
            QVERIFY2(outcome.image() == expected[i % 2], qPrintable(QString("change %1").arg(i)));
            QVERIFY(atMostTwo(renderer));
        }
    }

    // Newer scenes while older ones render: only the last is told, and it
    // is right; never more than two povray.
    void quickChangesEndOnTheLast_data() {
        QTest::addColumn<bool>("waitForReady");
        QTest::newRow("each on a waiting povray") << true;
        QTest::newRow("all at once") << false;
    }
    void quickChangesEndOnTheLast() {
        QFETCH(bool, waitForReady);
        const int width = 40, height = 40;
        PovrayPreviewRenderer renderer;
        renderer.prepare(width, height);
        std::vector<std::unique_ptr<Outcome>> outcomes;
        for (int i = 0; i < 5; ++i) {
            if (waitForReady) QVERIFY(waitUntilReady(renderer));
            outcomes.push_back(std::make_unique<Outcome>());
            outcomes.back()->start(renderer, i < 4 ? kEndless : kScene, width, height);
            QVERIFY(atMostTwo(renderer));
        }
        QVERIFY(outcomes.back()->wait());
        QVERIFY2(outcomes.back()->picture->ok(), outcomes.back()->picture->error.c_str());
        QCOMPARE(outcomes.back()->image(), expectedPreview(kScene, width, height));
        QVERIFY(atMostTwo(renderer));
        for (int i = 0; i < 4; ++i) QVERIFY(!outcomes[i]->picture.has_value());
    }

    // A waiting povray killed from outside: the next change still
    // previews, plainly, and a fresh povray waits after it. The death may be
    // seen before the change or only after it.
    void waitingPovrayKilledFromOutside_data() {
        QTest::addColumn<bool>("seenBefore");
        QTest::newRow("seen before the change") << true;
        QTest::newRow("seen after the change") << false;
    }
    void waitingPovrayKilledFromOutside() {
        QFETCH(bool, seenBefore);
        PovrayPreviewRenderer renderer;
        QVERIFY2(getReady(renderer, true, 40, 40), "no povray waits for its scene");
        const qint64 killed = renderer.waitingProcessId();
        QVERIFY(killed > 0);
        QCOMPARE(::kill(pid_t(killed), SIGKILL), 0);
        if (seenBefore) QTRY_VERIFY_WITH_TIMEOUT(!holds(renderer.processIds(), killed), kTimeout);
        Outcome outcome;
        outcome.start(renderer, kScene, 40, 40);
        QVERIFY(outcome.wait());
        QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
        QCOMPARE(outcome.image(), expectedPreview(kScene, 40, 40));
        QVERIFY(waitUntilReady(renderer));
        QVERIFY(renderer.waitingProcessId() != killed);
    }

    // One killed from outside while it renders, its scene read: the render
    // runs plainly and still comes.
    void waitingPovrayKilledWhileItRenders() {
        PovrayPreviewRenderer renderer;
        QVERIFY2(getReady(renderer, true, 40, 40), "no povray waits for its scene");
        const qint64 rendering = renderer.waitingProcessId();
        Outcome outcome;
        outcome.start(renderer, kSlowScene, 40, 40);
        QVERIFY(QTest::qWaitFor([&] { return holdsFile(rendering, "/preview.pov"); }, kTimeout));
        QVERIFY(rendering > 0);
        QCOMPARE(::kill(pid_t(rendering), SIGKILL), 0);
        QVERIFY(outcome.wait());
        QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
        QCOMPARE(outcome.image(), expectedPreview(kScene, 40, 40));
    }

    // One that never opens its scene (stopped from outside) is given up
    // after the open limit: the change runs plainly.
    void waitingPovrayThatNeverOpensItsScene() {
        PovrayPreviewRenderer renderer;
        renderer.setOpenLimit(300);
        QVERIFY2(getReady(renderer, true, 40, 40), "no povray waits for its scene");
        const qint64 stuck = renderer.waitingProcessId();
        QVERIFY(stuck > 0);
        QCOMPARE(::kill(pid_t(stuck), SIGSTOP), 0);
        // Stopped in its open, it has let go of the FIFO.
        QTRY_COMPARE(processState(stuck), 'T');
        Outcome outcome;
        outcome.start(renderer, kScene, 40, 40);
        QVERIFY(outcome.wait());
        QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
        QCOMPARE(outcome.image(), expectedPreview(kScene, 40, 40));
        QTRY_VERIFY_WITH_TIMEOUT(!holds(renderer.processIds(), stuck), kTimeout);
    }

    // A povray started ahead waits in its FIFO as long as it takes, longer
    // than the ten seconds stock POV-Ray gives an answer between its parts:
    // after the quiet spell the change is rendered by that very povray.
    void waitingPovrayWaitsAsLongAsItTakes() {
        PovrayPreviewRenderer renderer;
        QVERIFY2(getReady(renderer, true, 40, 40), "no povray waits for its scene");
        const qint64 waiting = renderer.waitingProcessId();
        QTest::qWait(11000);  // the quiet spell itself
        QVERIFY(waitsInFifo(waiting));
        QCOMPARE(renderer.waitingProcessId(), waiting);
        Outcome outcome;
        outcome.start(renderer, kSlowScene, 40, 40);
        QVERIFY(QTest::qWaitFor([&] { return holdsFile(waiting, "/preview.pov"); }, kTimeout));
        QVERIFY(outcome.wait());
        QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
        QCOMPARE(outcome.image(), expectedPreview(kScene, 40, 40));
    }

    // Another picture size (another button, another screen scale): the
    // waiting povray is replaced by one of that size.
    void newSizeRestartsTheWaitingPovray() {
        PovrayPreviewRenderer renderer;
        QVERIFY2(getReady(renderer, true, 40, 30), "no povray waits for its scene");
        const qint64 small = renderer.waitingProcessId();
        Outcome outcome;
        outcome.start(renderer, kScene, 60, 45);
        QVERIFY(outcome.wait());
        QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
        QCOMPARE(outcome.image(), expectedPreview(kScene, 60, 45));
        QVERIFY(waitUntilReady(renderer));
        const qint64 large = renderer.waitingProcessId();
        QVERIFY(large != small);
        QVERIFY(!holds(renderer.processIds(), small));
        const QByteArray arguments = procFile(QString("/proc/%1/cmdline").arg(large));
        QVERIFY2(arguments.contains(QByteArray("+H45\0", 5)), arguments.constData());
    }

    // The private folder: 0700, in the session's runtime folder when that
    // is the user's alone, else in the temporary folder; each povray's FIFO
    // in it.
    // A temporary folder that does not exist falls back to /tmp, as the
    // system's tools do, and the folder still goes with the renderer.
    void privateFolder_data() {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("temporaryExists");
        QTest::addColumn<QString>("used");
        QTest::newRow("private runtime folder") << "private" << true << "runtime";
        QTest::newRow("runtime folder others may read") << "open" << true << "temporary";
        QTest::newRow("no runtime folder") << "" << true << "temporary";
        QTest::newRow("temporary folder that does not exist") << "" << false << "/tmp";
    }
    void privateFolder() {
        QFETCH(QString, runtime);
        QFETCH(bool, temporaryExists);
        QFETCH(QString, used);
        QTemporaryDir runtimeFolder, temporary;
        const auto own = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QVERIFY(QFile::setPermissions(runtimeFolder.path(),
                                      runtime == "open" ? own | QFile::ReadGroup | QFile::ExeGroup |
                                                              QFile::ReadOther | QFile::ExeOther
                                                        : own));
        const ScopedEnv tmp("TMPDIR", temporaryExists ? temporary.path().toLocal8Bit()
                                                      : QByteArray("/nonexistent/torvek"));
        const ScopedEnv xdg("XDG_RUNTIME_DIR",
                            runtime.isEmpty() ? QByteArray() : runtimeFolder.path().toLocal8Bit());

        auto renderer = std::make_unique<PovrayPreviewRenderer>();
        QVERIFY2(getReady(*renderer, true, 20, 20), "no povray waits for its scene");
        const QFileInfo folder(renderer->folderPath());
        const QString parent = used == "runtime"     ? runtimeFolder.path()
                               : used == "temporary" ? temporary.path()
                                                     : used;
        QCOMPARE(folder.absolutePath(), parent);
        QVERIFY(folder.fileName().startsWith(QString("torvek-preview-%1-").arg(getpid())));
        struct stat status {};
        QCOMPARE(::lstat(QFile::encodeName(folder.filePath()).constData(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        QCOMPARE(status.st_uid, ::getuid());
        const QStringList runs =
            QDir(folder.filePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(runs.size(), 1);
        const QByteArray fifo = QFile::encodeName(folder.filePath() + "/" + runs[0] + "/feed");
        QCOMPARE(::lstat(fifo.constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        renderer.reset();
        QVERIFY(!folder.exists());
    }

    // A temporary folder without the sticky bit, where another user could
    // rename the preview's folder and put one of theirs in its place, is
    // not used: the preview goes to /tmp, where they cannot move it, and
    // the pictures are the user's own scene's.
    void folderSwappedByAnotherUserIsNeverUsed() {
        if (::geteuid() != 0) QSKIP("needs root to act as a second user (setpriv)");
        QTemporaryDir outer;
        QVERIFY(QFile::setPermissions(outer.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));
        const QString temporary = outer.filePath("tmp");
        QVERIFY(QDir().mkdir(temporary));
        QVERIFY(::chmod(QFile::encodeName(temporary).constData(), 0777) == 0);
        const ScopedEnv tmp("TMPDIR", temporary.toLocal8Bit());
        const ScopedEnv xdg("XDG_RUNTIME_DIR", QByteArray());

        auto renderer = std::make_unique<PovrayPreviewRenderer>();
        const QImage expected = expectedPreview(kScene, 40, 30);
        Outcome first;
        first.start(*renderer, kScene, 40, 30);
        QVERIFY(first.wait());
        QVERIFY2(first.picture->ok(), first.picture->error.c_str());
        const QString folder = renderer->folderPath();
        QVERIFY2(folder.startsWith("/tmp/" + QString(torvek::PreviewFolder::kPrefix)),
                 qPrintable(folder));
        QVERIFY(!asStranger({"mv", folder, temporary + "/stolen"}));
        renderer->prepare(40, 30);
        for (int i = 0; i < 3; ++i) {
            Outcome outcome;
            outcome.start(*renderer, kScene, 40, 30);
            QVERIFY(outcome.wait());
            QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
            QCOMPARE(outcome.image(), expected);
        }
        renderer.reset();
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A povray.ini of the user's without Library_Path: the preview still
    // finds the standard include files, as the renders do.
    void personalIniWithoutLibraryPath() {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(".povray/3.7"));
        QVERIFY(writeFile(home.filePath(".povray/3.7/povray.ini"), "Antialias=Off\n"));
        const ScopedEnv homeEnv("HOME", home.path().toLocal8Bit());
        PovrayPreviewRenderer renderer;
        Outcome outcome;
        outcome.start(renderer, kScene, 40, 30);
        QVERIFY(outcome.wait());
        QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
        QCOMPARE(outcome.picture->image.size(), QSize(40, 30));
    }

    // Quitting ends every preview povray, the rendering one and the
    // waiting one, and removes the folder.
    void quittingLeavesNoPovrayAndNoFolder() {
        auto renderer = std::make_unique<PovrayPreviewRenderer>();
        QVERIFY2(getReady(*renderer, true, 40, 40), "no povray waits for its scene");
        Outcome outcome;
        outcome.start(*renderer, kEndless, 40, 40);
        QVERIFY(waitUntilReady(*renderer));
        const std::vector<qint64> ids = renderer->processIds();
        QCOMPARE(ids.size(), std::size_t(2));
        const QString folder = renderer->folderPath();
        QVERIFY(QFileInfo(folder).isDir());
        renderer.reset();
        for (const qint64 pid : ids) QVERIFY2(processGone(pid), qPrintable(QString::number(pid)));
        QVERIFY(childrenNamed("povray").isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!outcome.picture.has_value());
    }

    // A Torvek that is killed leaves no povray waiting: it ends with its
    // parent. Its folder stays, and the next start removes it.
    void killedTorvekLeavesNoPovrayAndTheNextStartRemovesItsFolder() {
        const RuntimeFolder runtime;
        QProcess owner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TORVEK_PREVIEW_OWNER", "1");
        owner.setProcessEnvironment(environment);
        owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        owner.start(QCoreApplication::applicationFilePath(), QStringList{});
        QVERIFY(owner.waitForStarted(kTimeout));
        QVERIFY(QTest::qWaitFor([&] { return owner.canReadLine(); }, kTimeout));
        const QList<QByteArray> said = owner.readLine().trimmed().split(' ');
        QCOMPARE(said.size(), 2);
        const qint64 waiting = said[0].toLongLong();
        const QString folder = QString::fromLocal8Bit(said[1]);
        QVERIFY(waiting > 0);
        QVERIFY(QTest::qWaitFor([&] { return waitsInFifo(waiting); }, kTimeout));
        QCOMPARE(QFileInfo(folder).absolutePath(), runtime.path());

        owner.kill();
        QVERIFY(owner.waitForFinished(kTimeout));
        QVERIFY2(waitForExit(waiting, kTimeout), "the waiting povray outlived its Torvek");
        QVERIFY(QFileInfo(folder).isDir());

        PovrayPreviewRenderer next;
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), kTimeout);
    }

    // Only folders whose owner process is gone are removed, only this
    // user's, and no link is followed.
    void onlyFoldersOfGoneOwnersAreRemoved() {
        const RuntimeFolder runtime;
        const QDir dir(runtime.path());
        const qint64 gone = goneProcessId();
        QVERIFY(gone > 0 && processGone(gone));
        const QString prefix = QString("torvek-preview-%1-").arg(gone);
        QTemporaryDir outside;
        QVERIFY(writeFile(outside.filePath("keep"), "x"));

        // Left by a killed Torvek, with a link to elsewhere inside.
        QVERIFY(dir.mkpath(prefix + "aaaaaa/run-1"));
        QVERIFY(::chmod(QFile::encodeName(dir.filePath(prefix + "aaaaaa")).constData(), 0700) == 0);
        QVERIFY(writeFile(dir.filePath(prefix + "aaaaaa/.torvek-preview"), ""));
        QVERIFY(writeFile(dir.filePath(prefix + "aaaaaa/run-1/preview.ppm"), "x"));
        QVERIFY(QFile::link(outside.path(), dir.filePath(prefix + "aaaaaa/outside")));
        // Held by someone.
        QVERIFY(dir.mkdir(prefix + "bbbbbb"));
        const int held = ::open(QFile::encodeName(dir.filePath(prefix + "bbbbbb")).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
        // Its owner lives.
        QVERIFY(dir.mkdir(QString("torvek-preview-%1-cccccc").arg(getppid())));
        // A link in the place of a folder.
        QVERIFY(QFile::link(outside.path(), dir.filePath(prefix + "dddddd")));
        // Another user's.
        QVERIFY(dir.mkdir(prefix + "eeeeee"));
        const bool otherUser =
            ::chown(QFile::encodeName(dir.filePath(prefix + "eeeeee")).constData(), 65534, 65534) ==
            0;
        // Not a preview folder.
        QVERIFY(dir.mkdir("torvek-preview-other"));
        // A folder of the user's under a preview's name, without its mark.
        QVERIFY(dir.mkdir(prefix + "ffffff"));
        QVERIFY(::chmod(QFile::encodeName(dir.filePath(prefix + "ffffff")).constData(), 0700) == 0);
        QVERIFY(writeFile(dir.filePath(prefix + "ffffff/notes.txt"), "x"));

        PovrayPreviewRenderer next;
        QTRY_VERIFY_WITH_TIMEOUT(!dir.exists(prefix + "aaaaaa"), kTimeout);
        ::close(held);
        QVERIFY(QFileInfo::exists(outside.filePath("keep")));
        QStringList left = runtime.previewFolders();
        left.sort();
        QStringList expected{QString("torvek-preview-%1-cccccc").arg(getppid()), prefix + "bbbbbb",
                             prefix + "dddddd", prefix + "ffffff", "torvek-preview-other"};
        if (otherUser) expected << prefix + "eeeeee";
        expected.sort();
        QCOMPARE(left, expected);
        QVERIFY(QFileInfo(dir.filePath(prefix + "dddddd")).isSymLink());
    }
};

// Run instead of the tests above by the test povray_preview_renderer_no_fifo,
// with a shim preloaded that refuses every FIFO, as some file systems do.
class NoFifoPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable("povray").isEmpty())
            QSKIP("povray (POV-Ray 3.7) is not installed");
    }

    // Where no FIFO can be made, every render runs plainly, as it did
    // before povray could wait.
    void withoutFifosEveryRenderRunsPlainly() {
        QTemporaryDir probe;
        QVERIFY2(::mkfifo(QFile::encodeName(probe.filePath("fifo")).constData(), 0600) != 0,
                 "the shim is not preloaded");
        PovrayPreviewRenderer renderer;
        renderer.prepare(40, 40);
        const QImage expected = expectedPreview(kScene, 40, 40);
        for (int i = 0; i < 3; ++i) {
            Outcome outcome;
            outcome.start(renderer, kScene, 40, 40);
            QCOMPARE(renderer.waitingProcessId(), qint64(0));
            QVERIFY(atMostTwo(renderer));
            QVERIFY(outcome.wait());
            QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
            QCOMPARE(outcome.image(), expected);
            QCOMPARE(renderer.waitingProcessId(), qint64(0));
        }
        QTRY_VERIFY_WITH_TIMEOUT(renderer.processIds().empty(), kTimeout);
    }
};

// The stand-in for a Torvek that gets killed: a renderer made ready, which
// says its waiting povray and its folder.
static int runOwner(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PovrayPreviewRenderer renderer;
    renderer.prepare(40, 30);
    std::printf("%lld %s\n", static_cast<long long>(renderer.waitingProcessId()),
                QFile::encodeName(renderer.folderPath()).constData());
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("TORVEK_PREVIEW_OWNER")) return runOwner(argc, argv);
    QCoreApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet("TORVEK_NO_FIFO_SHIM")) {
        NoFifoPreviewTest test;
        return QTest::qExec(&test, argc, argv);
    }
    PreviewRendererTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "preview_renderer_test.moc"
