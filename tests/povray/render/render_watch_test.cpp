/*
 * Starts renders through startRenderer and checks what a RenderWatcher hears of them: the start,
 * the pixel counts and the end. All tests but the last go through Renders, which ties a RenderJobs
 * to a Recorder and a list of failures. The start is recorded by the time the call returns;
 * progress, ends and failures arrive while the event loop spins, so they are read after a wait.
 * Tests that need a povray with known output write a shell script, and lead the lookup to it with
 * PATH and TORVEK_BUILD_TREE_POVRAY.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "povray/interface/ProgramStarter.h"
#include "povray/interface/RenderWatcher.h"
#include "povray/interface/RendererCommand.h"
#include "povray/render/RenderJobs.h"
#include "povray/settings/RenderSettings.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SlowScene.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcesses.h"

using torvek::RenderEnd;
using torvek::testing::fileBytes;
using torvek::testing::pathWith;
using torvek::testing::povraysIn;
using torvek::testing::ScopedEnv;
using torvek::testing::slowScene;
using torvek::testing::writeFile;

namespace {

// Long enough in rendering that at least one progress report comes before the end, which
// realRenderCountsItsPixels insists on.
const QByteArray kSeconds = slowScene(24);
// Minutes: it is only ever cancelled.
const QByteArray kMinutes = slowScene(4000);
const QByteArray kTypo = QByteArray(slowScene(1)).replace("color Red", "Chrome_Metl");
// No PNG at all, only bytes to compare: a render that touches the picture it should have left
// alone shows at once.
const QByteArray kOldPicture = "the old picture";
// A scene whose parse never ends.
const QByteArray kEndlessParse = "#version 3.7;\n#while (true)\n#end\n";

// The CPU time a process has taken so far, in clock ticks; -1 once it is gone.
long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // The second field is the program's name in parentheses and may itself hold blanks or
    // parentheses, so counting starts behind the last one. The first field left is then the
    // process state, field 3 of the line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // With field 3 at index 0, index 11 is field 14 (user time) and index 12 is field 15 (system
    // time). A line too short for both counts as a process that is gone.
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

// Fixes the size at 320 x 240, which makes 76800 pixels, so the tests know the total that povray
// will count to.
torvek::RenderSettings settings320() {
    torvek::RenderSettings settings;
    settings.povrayOwn = false;
    settings.size = {320, 240};
    settings.quality = torvek::RenderQuality::Draft;
    return settings;
}

// What the watcher heard, in order.
struct Recorder : torvek::RenderWatcher {
    std::vector<torvek::RenderStart> started;
    // Keyed by render id. Asking for an id not heard of yet creates an empty list, so a test may
    // look before the first report has come.
    std::map<int, std::vector<torvek::RenderProgress>> progress;
    // One entry for an id, so its size is the number of renders that ended; a second end for the
    // same id would replace the first.
    std::map<int, RenderEnd> ended;
    int placed = 0;

    void renderStarted(const torvek::RenderStart& render) override { started.push_back(render); }
    void renderProgressed(int id, const torvek::RenderProgress& p) override {
        progress[id].push_back(p);
    }
    void renderPlaced(int, std::shared_ptr<const torvek::PlacedPicture>) override { ++placed; }
    void renderEnded(int id, const RenderEnd& end) override { ended[id] = end; }
};

// The handlers hold the address of this object, so it has to stay where it was built for as long
// as jobs may report.
struct Renders {
    torvek::RenderJobs jobs;
    Recorder watcher;
    std::vector<torvek::RenderFailure> failures;

    Renders() {
        jobs.setWatcher(&watcher);
        jobs.setFailureHandler([this](const torvek::RenderFailure& f) { failures.push_back(f); });
    }
    // The scene's path travels inside a command line, as it does in the program, so writing and
    // reading that line is tested along with the render.
    torvek::HostResult start(const QString& scene) {
        return torvek::startRenderer(torvek::rendererCommandLine(scene.toStdString()), jobs,
                                     settings320());
    }
    // Spins the event loop, without which no report would arrive, and gives up with false after
    // two minutes. The count must match exactly: more ends than expected time out as well.
    bool waitForEnds(std::size_t count) {
        return QTest::qWaitFor([&] { return watcher.ended.size() == count; }, 120000);
    }
};

// The folder's files, hidden ones too, with their bytes.
std::map<QString, QByteArray> folderFiles(const QString& folder) {
    std::map<QString, QByteArray> files;
    // Without QDir::Hidden a leftover whose name begins with a dot would go unnoticed.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files[name] = fileBytes(QDir(folder).filePath(name));
    return files;
}

}  // namespace

// Qt Test runs the private slots as tests and calls a slot's _data twin first for its rows. The
// checking macros return from the function they stand in, so they belong in the slots themselves
// and not in lambdas or in helpers that return a value.
class RenderWatchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // No render window: it would wait for a click.
        qunsetenv("DISPLAY");
        // A skip here skips all tests of the class, as this slot runs before them.
        if (QStandardPaths::findExecutable("povray").isEmpty()) QSKIP("povray is not installed");
    }

    // Its start names the scene, the picture, the size and the quality; its
    // progress is POV-Ray's count of the picture's pixels.
    void realRenderCountsItsPixels() {
        QTemporaryDir dir;
        const QString scene = dir.filePath("axe.pov");
        QVERIFY(writeFile(scene, kSeconds));
        Renders renders;
        const auto result = renders.start(scene);
        QVERIFY2(result.ok(), result.error().c_str());
        // No wait before this check: the watcher has to hear of the start before startRenderer
        // returns.
        QCOMPARE(renders.watcher.started.size(), std::size_t{1});
        const torvek::RenderStart& start = renders.watcher.started.front();
        // Ids count from 1, which is why the tests with a single render look under 1 in progress
        // and ended.
        QCOMPARE(start.id, 1);
        QCOMPARE(QString::fromStdString(start.scenePath), scene);
        QCOMPARE(QString::fromStdString(start.picturePath), dir.filePath("axe.png"));
        QCOMPARE(start.width, 320);
        QCOMPARE(start.height, 240);
        QCOMPARE(QString::fromStdString(start.quality),
                 torvek::renderQualityName(torvek::RenderQuality::Draft));
        QVERIFY(start.followed);
        QVERIFY(start.cancel);
        QVERIFY(renders.waitForEnds(1));

        QCOMPARE(renders.watcher.ended[1].outcome, RenderEnd::Outcome::Succeeded);
        const auto& seen = renders.watcher.progress[1];
        QVERIFY2(!seen.empty(), "no progress report");
        for (std::size_t i = 0; i < seen.size(); ++i) {
            QCOMPARE(seen[i].total, 320 * 240);
            QVERIFY(seen[i].done > 0 && seen[i].done <= seen[i].total);
            // Counts rise strictly, so a look that finds nothing new must not be reported. The
            // last count need not reach the total: the end is told by renderEnded.
            if (i > 0) QVERIFY(seen[i].done > seen[i - 1].done);
        }
        QVERIFY(renders.failures.empty());
        QVERIFY(QFile::exists(dir.filePath("axe.png")));
    }

    // Each progress line povray writes reaches the watcher, in order: a
    // stand-in povray writes the next only once the test has seen the last.
    void everyProgressReachesTheWatcher() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("bin"));
        // Its size of 4 x 3 proves at the end that the picture in place is the script's and not
        // one of 320 x 240 from a real povray.
        QVERIFY(QImage(4, 3, QImage::Format_RGB32).save(dir.filePath("bin/picture.png")));
        // Step 1 prints "Rendered 1 of 3 pixels (33%)", closed by a carriage return, and then
        // waits for the file go1. After step 3 the loop over the arguments finds the one starting
        // with +O, strips its quotes and copies the picture there, where a real povray would have
        // written it.
        QVERIFY(writeFile(dir.filePath("bin/povray"),
                          "#!/bin/sh\n"
                          "here=$(dirname \"$0\")\n"
                          "for step in 1 2 3; do\n"
                          "  printf 'Rendered %d of 3 pixels (%d%%)\\r' $step $((step * 33)) >&2\n"
                          "  while [ ! -e \"$here/go$step\" ]; do sleep 0.02; done\n"
                          "done\n"
                          "for a; do case \"$a\" in +O*) o=${a#+O}; o=${o#\\\"}; o=${o%\\\"};; "
                          "esac; done\n"
                          "cp \"$here/picture.png\" \"$o\"\n"));
        QVERIFY(QFile::setPermissions(dir.filePath("bin/povray"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString scene = dir.filePath("axe.pov");
        QVERIFY(writeFile(scene, kSeconds));
        // PATH puts the script's folder in the lookup, and the second variable, set to the word
        // PATH, makes the renderer look povray up there instead of taking an engine of its own.
        // Both are needed for the script to run.
        ScopedEnv searchPath("PATH", pathWith(dir.filePath("bin")));
        ScopedEnv onThePath("TORVEK_BUILD_TREE_POVRAY", "PATH");
        Renders renders;
        const auto result = renders.start(scene);
        // povray has been looked up by now, so the changed PATH is put back before a failed check
        // can leave the test.
        searchPath.restore();
        QVERIFY2(result.ok(), result.error().c_str());
        // Creates the empty list for render 1 and keeps a reference to it; a std::map does not
        // move its elements, so the reference holds while reports are added.
        const auto& seen = renders.watcher.progress[1];
        for (int step = 1; step <= 3; ++step) {
            // An exact size can be asked for because the script is stuck until the go file below
            // exists: while the test looks at step 2, no third line can have been written.
            QVERIFY(QTest::qWaitFor([&] { return seen.size() == std::size_t(step); }, 30000));
            QCOMPARE(seen.back().done, step);
            QCOMPARE(seen.back().total, 3);
            QVERIFY(writeFile(dir.filePath(QStringLiteral("bin/go%1").arg(step)), ""));
        }
        QVERIFY(renders.waitForEnds(1));
        QCOMPARE(renders.watcher.ended[1].outcome, RenderEnd::Outcome::Succeeded);
        QCOMPARE(seen.size(), std::size_t{3});
        QCOMPARE(QImage(dir.filePath("axe.png")).size(), QSize(4, 3));
    }

    // Cancelled while povray renders, before it even started, or while it
    // loops in its parse: povray ends, the old picture stays, nothing else
    // is left, and no failure is reported. Ten at once all end so.
    void cancelLeavesTheFolderAsItWas_data() {
        QTest::addColumn<int>("renders");
        QTest::addColumn<QByteArray>("scene");
        QTest::addColumn<bool>("whileCounting");  // povray has counted pixels
        QTest::addColumn<bool>("whileParsing");   // povray has parsed for a fifth of a second
        QTest::newRow("while povray counts pixels") << 1 << kMinutes << true << false;
        QTest::newRow("right after the start") << 1 << kMinutes << false << false;
        QTest::newRow("ten at once") << 10 << kMinutes << false << false;
        QTest::newRow("looping in its parse") << 1 << kEndlessParse << false << true;
    }

    void cancelLeavesTheFolderAsItWas() {
        QFETCH(int, renders);
        QFETCH(QByteArray, scene);
        QFETCH(bool, whileCounting);
        QFETCH(bool, whileParsing);
        QTemporaryDir dir;
        for (int i = 1; i <= renders; ++i) {
            QVERIFY(writeFile(dir.filePath(QStringLiteral("axe%1.pov").arg(i)), scene));
            QVERIFY(writeFile(dir.filePath(QStringLiteral("axe%1.png").arg(i)), kOldPicture));
        }
        // Taken before the first start, so it holds the scenes and old pictures alone; the folder
        // is compared with it after the cancels.
        const auto before = folderFiles(dir.path());
        Renders jobs;
        for (int i = 1; i <= renders; ++i) {
            const auto result = jobs.start(dir.filePath(QStringLiteral("axe%1.pov").arg(i)));
            QVERIFY2(result.ok(), result.error().c_str());
        }
        QCOMPARE(jobs.watcher.started.size(), std::size_t(renders));
        if (whileCounting) {
            QVERIFY(QTest::qWaitFor([&] { return !jobs.watcher.progress[1].empty(); }, 60000));
            // Shows that povray is still at work when the cancel comes, so the row cannot pass on
            // a render that was already over.
            QCOMPARE(povraysIn(dir.path()).size(), 1);
        }
        if (whileParsing) {
            QVERIFY(QTest::qWaitFor([&] { return povraysIn(dir.path()).size() == 1; }, 60000));
            const qint64 povray = povraysIn(dir.path()).value(0);
            // CPU time tells a parse that is really looping from a process that merely exists; at
            // the usual 100 ticks a second, 20 are a fifth of a second. A povray that died gives
            // -1, and the wait fails.
            QVERIFY(QTest::qWaitFor([&] { return cpuTicks(povray) >= 20; }, 60000));
        }
        for (const torvek::RenderStart& start : jobs.watcher.started) start.cancel();
        // A cancel is confirmed by the render's end, which comes through the event loop, so the
        // ends are awaited before anything is checked.
        QVERIFY(jobs.waitForEnds(std::size_t(renders)));

        for (const auto& [id, end] : jobs.watcher.ended) {
            QVERIFY2(end.outcome == RenderEnd::Outcome::Cancelled, end.firstError.c_str());
        }
        QVERIFY(jobs.failures.empty());
        // Checked with no further wait: when the last end has been told, povray and its temporary
        // files must already be gone.
        QVERIFY(povraysIn(dir.path()).isEmpty());
        QVERIFY(folderFiles(dir.path()) == before);
    }

    // A povray that says nothing of its progress, or only garbled lines,
    // still ends right: no progress, the picture in place.
    void rendersWithoutProgressLinesEndRight_data() {
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("no progress lines") << QByteArray();
        // The doubled backslash leaves \r for the shell's printf to turn into a carriage return.
        // The three lines lack a count, lack a total, and count 5 of 3. The text becomes a printf
        // format in single quotes, so it must hold neither a quote nor a percent sign.
        QTest::newRow("garbled progress lines") << QByteArray(
            "Rendered lots of pixels\\rRendered 9 of pixels\\rRendered 5 of 3 "
            "pixels\\r");
    }

    void rendersWithoutProgressLinesEndRight() {
        QFETCH(QByteArray, said);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("bin"));
        // Looked up before PATH changes; afterwards the lookup could find the script, which would
        // then start itself over and over.
        const QString povray = QStandardPaths::findExecutable("povray");
        // The script says its piece and then becomes the real povray through exec. The real one's
        // messages are thrown away, so no true progress line can reach the watcher and spoil the
        // check for none.
        QVERIFY(writeFile(dir.filePath("bin/povray"), "#!/bin/sh\nprintf '" + said +
                                                          "' >&2\nexec '" + povray.toUtf8() +
                                                          "' \"$@\" 2>/dev/null\n"));
        QVERIFY(QFile::setPermissions(dir.filePath("bin/povray"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString scene = dir.filePath("axe.pov");
        QVERIFY(writeFile(scene, slowScene(1)));
        ScopedEnv searchPath("PATH", pathWith(dir.filePath("bin")));
        ScopedEnv onThePath("TORVEK_BUILD_TREE_POVRAY", "PATH");
        Renders renders;
        const auto result = renders.start(scene);
        searchPath.restore();
        QVERIFY2(result.ok(), result.error().c_str());
        QVERIFY(renders.waitForEnds(1));
        QCOMPARE(renders.watcher.ended[1].outcome, RenderEnd::Outcome::Succeeded);
        QVERIFY(renders.watcher.progress[1].empty());
        QVERIFY(QFile::exists(dir.filePath("axe.png")));
    }

    // The watcher hears the first line of the error; the failure handler,
    // whose box the user sees, still gets all of it.
    void failedRenderTellsItsFirstLine() {
        QTemporaryDir dir;
        const QString scene = dir.filePath("typo.pov");
        QVERIFY(writeFile(scene, kTypo));
        Renders renders;
        QVERIFY(renders.start(scene).ok());
        QVERIFY(renders.waitForEnds(1));
        const RenderEnd& end = renders.watcher.ended[1];
        QCOMPARE(end.outcome, RenderEnd::Outcome::Failed);
        QCOMPARE(QString::fromStdString(end.firstError),
                 "File '" + scene +
                     "' line 6: Parse Error: No matching } in 'pigment', undeclared identifier "
                     "'Chrome_Metl' found instead");
        QCOMPARE(renders.failures.size(), std::size_t{1});
        // Both listeners get the same first line, so what the watcher shows and what the failure
        // box shows cannot differ.
        QCOMPARE(renders.failures.front().lines.front(), end.firstError);
    }

    // Without a watcher nothing is followed, and the render is the same.
    void withoutAWatcherNothingIsFollowed() {
        QTemporaryDir dir;
        const QString scene = dir.filePath("axe.pov");
        QVERIFY(writeFile(scene, slowScene(1)));
        // Used without Renders, whose constructor would set a watcher. The finished signal is then
        // what tells that the render is over.
        torvek::RenderJobs jobs;
        int finished = 0;
        QObject::connect(&jobs, &torvek::RenderJobs::finished, [&finished] { ++finished; });
        QVERIFY(torvek::startRenderer(torvek::rendererCommandLine(scene.toStdString()), jobs,
                                      settings320())
                    .ok());
        // The timer is found by its object name and exists even without a watcher; it must merely
        // stand still. Renaming it in RenderJobs would give a null pointer here.
        QVERIFY(!jobs.findChild<QTimer*>("progressLookTimer")->isActive());
        QVERIFY(QTest::qWaitFor([&] { return finished == 1; }, 60000));
        QVERIFY(QFile::exists(dir.filePath("axe.png")));
    }
};

// Needs no display, as it makes a QCoreApplication, yet has the event loop that the waits spin.
// The moc file is included because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(RenderWatchTest)
#include "render_watch_test.moc"
