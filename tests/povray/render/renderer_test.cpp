/*
 * Renders small scenes with povray and checks what is left on disk, which processes remain and
 * what is reported. Three ways in are used: povrayLaunch for the bare arguments,
 * startOutsideProgram for a render nobody follows, and startRenderer with a RenderJobs whose
 * failures and ends are counted by Renders. One test spawns the keeper, the process between Torvek
 * and povray, directly. The tests wait for things they can observe, such as a whole picture, a
 * process in the folder or a finished signal. DISPLAY and PATH belong to the whole process, so
 * init clears the first before each test and the tests that change the second put it back.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include "povray/interface/ProgramStarter.h"
#include "povray/interface/RendererCommand.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/render/RenderJobs.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcesses.h"
#include "tests/support/TmpfsMount.h"

using namespace Qt::StringLiterals;
using torvek::testing::openFiles;
using torvek::testing::pathWith;
using torvek::testing::povraysIn;
using torvek::testing::ScopedEnv;
using torvek::testing::TmpfsMount;

using torvek::testing::fileBytes;
using torvek::testing::writeFile;

// POSIX leaves this declaration to the program. It is handed to posix_spawn below so that the
// keeper gets the test's own environment.
extern char** environ;

namespace {

const QByteArray kScene =
    "#version 3.7;\n"
    "global_settings { assumed_gamma 1 }\n"
    "#include \"colors.inc\"\n"
    "camera { location <0, 0, -3> look_at 0 }\n"
    "light_source { <2, 4, -3> color White }\n"
    "sphere { 0, 1 pigment { color Red } }\n";

// The same picture after about a second of parsing.
const QByteArray kSlowParse =
    kScene + "#declare I = 0;\n#while (I < 300000) #declare I = I + 1; #end\n";

// A whole PNG: povray may still be writing it.
bool isPicture(const QString& path) {
    QFile file(path);
    // A PNG ends with the chunk named IEND and its checksum, and these are the last eight bytes. A
    // file still being written lacks them, and a missing file fails to open; both give false, so
    // callers can simply ask again.
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().endsWith("IEND\xAE\x42\x60\x82"))
        return false;
    // The ending alone does not prove the rest, so the picture is decoded as well. The format is
    // named because it should not be guessed from anything else.
    return !QImage(path, "PNG").isNull();
}

QString message(const torvek::HostResult& result) { return QString::fromStdString(result.error()); }

// A scene with a typo in a texture name on line 6.
const QByteArray kTypo =
    QByteArray(kScene).replace("pigment { color Red }", "texture { Chrome_Metl }");

// Plain text, so isPicture does not take it for a finished render, and a comparison of bytes shows
// whether a failed render touched it.
const QByteArray kOldPicture = "the old picture";

// Renders followed by a RenderJobs of the test's own, their reports kept.
struct Renders {
    torvek::RenderJobs jobs;
    std::vector<torvek::RenderFailure> failures;
    int finished = 0;

    // Failures and ends are gathered separately: finished is counted for a failed render too.
    // Waiting on finished therefore covers both outcomes, and the tests read failures right after
    // it.
    Renders() {
        jobs.setFailureHandler([this](const torvek::RenderFailure& f) { failures.push_back(f); });
        QObject::connect(&jobs, &torvek::RenderJobs::finished, [this] { ++finished; });
    }
    torvek::HostResult start(const QString& scene) {
        // No settings are given, so the picture's size is left to povray's ini files; the shared
        // folder test tells from the width which ini file was read.
        return torvek::startRenderer(torvek::rendererCommandLine(scene.toStdString()), jobs);
    }
    bool waitForAll(int count) {
        // The count must match exactly, so a render that reported its end twice would time out
        // here.
        return QTest::qWaitFor([&] { return finished == count; }, 60000);
    }
};

QStringList texts(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& line : lines) out << QString::fromStdString(line);
    return out;
}

// Clicks every povray window once. xdotool may fail once the click has
// closed the window, before it is done with it: a click that was tried counts.
bool clickRenderWindows() {
    QProcess search;
    // Prints one window id on a line; the empty piece behind the last line break is passed over
    // below. No matching window means no output, and the result stays false.
    search.start("xdotool", {"search", "--class", "povray"});
    if (!search.waitForFinished(10000)) return false;
    bool clicked = false;
    for (const QByteArray& window : search.readAllStandardOutput().split('\n')) {
        if (window.trimmed().isEmpty()) continue;
        // execute gives a negative number when xdotool could not be started or crashed, and its
        // exit code otherwise. Comparing with 0 in this way counts a click whose window closed
        // under it. The position 5, 5 is measured from the window's corner.
        clicked |= QProcess::execute("xdotool", {"mousemove", "--window", window.trimmed(), "5",
                                                 "5", "click", "1"}) >= 0;
    }
    return clicked;
}

}  // namespace

// renderWindowRun stands outside the slots so that Qt Test does not take it for a test of its own;
// renderWindowStaysUntilClosed calls it, up to three times.
class RendererTest : public QObject {
    Q_OBJECT

    void renderWindowRun(const QString& scene, bool& leftByItself);

private Q_SLOTS:
    void initTestCase();
    void init();
    void launchArguments_data();
    void launchArguments();
    void awkwardNamesGetTheirPictures_data();
    void awkwardNamesGetTheirPictures();
    void renderWindowStaysUntilClosed_data();
    void renderWindowStaysUntilClosed();
    void includeFolderWithAwkwardNameIsSearched();
    void includeFolderPovrayCannotReadIsRefused();
    void ourIncludeFolderIsOnTheLibraryPath();
    void failedRendersAreReported_data();
    void failedRendersAreReported();
    void severalRendersReportOnTheirOwn();
    void closingLeavesRendersRunning();
    void rendersHoldNoneOfTorveksFiles();
    void endedRendersLeaveNothingBehind_data();
    void endedRendersLeaveNothingBehind();
    void movedFolderGetsItsPicture();
    void fullDiskShowsPovraysReason();
    void unreachableDisplayLeavesNoProcess();
    void folderWithoutRoomForThePictureIsRefused();
    void pictureThatCannotBeReplacedIsReported();
    void otherCommandLinesFail_data();
    void otherCommandLinesFail();
    void missingSceneFails();
    void missingPovrayFails_data();
    void missingPovrayFails();
    void keeperKeepsTheStartAndTheEndOfEndlessMessages();
    void sharedFolderGivesNoIncludeFileAndNoIni_data();
    void sharedFolderGivesNoIncludeFileAndNoIni();
};

void RendererTest::initTestCase() {
    // No render window (it would wait for a click) and no X connection.
    qunsetenv("DISPLAY");
    // Skipping in this slot skips the whole class, so no later test has to ask whether povray is
    // there.
    if (QStandardPaths::findExecutable("povray").isEmpty()) QSKIP("povray is not installed");
}

// Every test starts without a display, whatever an earlier one left.
void RendererTest::init() { qunsetenv("DISPLAY"); }

void RendererTest::launchArguments_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("throughStandardInput");
    QTest::addColumn<QString>("picture");

    // In POV-Ray's switches +D shows the picture in a window and +P pauses when it is done; with a
    // minus they are off. They change together here, as a pause without a window would leave
    // nobody to end it. +FN asks for PNG, and +L adds the include folder.
    const QStringList window{"+D", "+P", "+FN", "+L\"/inc\""};
    const QStringList none{"-D", "-P", "+FN", "+L\"/inc\""};
    // The scene is read from standard input when its name cannot be written between quotes on
    // povray's command line. The rows below show when: a double quote, a backslash, a character
    // outside ASCII, or a name that is too long.
    const QStringList stdinScene{"+I/dev/stdin"};
    // The two lengths sit on either side of the limit: a file name of 150 characters still goes on
    // the command line, one of 151 goes through standard input.
    const QString longName = QString(151, 'a');
    const QString longestQuoted = QString(150, 'a');
    QTest::newRow("with a display")
        << "/s/axe.pov" << true << window + QStringList{"+I\"./axe.pov\""} << false << "/s/axe.png";
    QTest::newRow("without a display")
        << "/s/axe.pov" << false << none + QStringList{"+I\"./axe.pov\""} << false << "/s/axe.png";
    QTest::newRow("leading dash stays a name")
        << "/s/-W1.pov" << false << none + QStringList{"+I\"./-W1.pov\""} << false << "/s/-W1.png";
    QTest::newRow("blanks and shell characters")
        << "/a b/x; $(y) `z` & | ' .txt" << false
        << none + QStringList{"+I\"./x; $(y) `z` & | ' .txt\""} << false
        << "/a b/x; $(y) `z` & | ' .png";
    QTest::newRow("no extension") << "/s/axe" << false << none + QStringList{"+I\"./axe\""} << false
                                  << "/s/axe.png";
    // The picture's name gets a second .png here, as the plain rule would have the render
    // overwrite its own scene.
    QTest::newRow("scene named like its picture")
        << "/s/scene.png" << false << none + QStringList{"+I\"./scene.png\""} << false
        << "/s/scene.png.png";
    QTest::newRow("double quote") << "/s/a\"b.pov" << false << none + stdinScene << true
                                  << "/s/a\"b.png";
    QTest::newRow("backslash") << "/s/a\\s.pov" << false << none + stdinScene << true
                               << "/s/a\\s.png";
    QTest::newRow("non-ascii") << u"/s/äxe.pov"_s << true << window + stdinScene << true
                               << u"/s/äxe.png"_s;
    QTest::newRow("longest name on the command line")
        << "/s/" + longestQuoted << false << none + QStringList{"+I\"./" + longestQuoted + "\""}
        << false << "/s/" + longestQuoted + ".png";
    QTest::newRow("longer names through standard input")
        << "/s/" + longName << false << none + stdinScene << true << "/s/" + longName + ".png";
}

void RendererTest::launchArguments() {
    QFETCH(QString, scene);
    QFETCH(bool, display);
    QFETCH(QStringList, arguments);
    QFETCH(bool, throughStandardInput);
    QFETCH(QString, picture);

    // Only works out the launch; no povray runs and the scenes named in the rows need not exist.
    const torvek::PovrayLaunch launch = torvek::povrayLaunch(scene, "/inc", display);
    QCOMPARE(launch.error, QString());
    QCOMPARE(launch.arguments, arguments);
    // povray is started in the scene's folder, so a bare name behind "./" is enough and blanks or
    // odd characters in the folder's path never reach its command line.
    QCOMPARE(launch.workingDirectory, QFileInfo(scene).absolutePath());
    QCOMPARE(launch.outputPicture, picture);
    QCOMPARE(launch.standardInput, throughStandardInput ? scene : QString());
    // The name povray will use for the scene in its messages. It is kept with the launch because
    // "/dev/stdin" means nothing to the user, and failedRendersAreReported expects the real path
    // in its place.
    QCOMPARE(launch.sceneName,
             throughStandardInput ? "/dev/stdin" : "./" + QFileInfo(scene).fileName());
}

void RendererTest::awkwardNamesGetTheirPictures_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("picture");

    // Keeps the rows to one line each and the column order in one place: tag, folder, scene,
    // picture.
    auto row = [](const char* tag, const QString& folder, const QString& scene,
                  const QString& picture) { QTest::newRow(tag) << folder << scene << picture; };
    row("plain", "scenes", "axe.pov", "axe.png");
    row("blanks", "my scenes", "battle axe.pov", "battle axe.png");
    row("leading blank", "s", " axe.pov", " axe.png");
    row("double quotes", "s", "the \"axe\".pov", "the \"axe\".png");
    row("single quotes", "s", "it's.pov", "it's.png");
    row("semicolon", "s", "a;b.pov", "a;b.png");
    row("dollar", "s", "$HOME$(id).pov", "$HOME$(id).png");
    row("parentheses", "s", "axe (2).pov", "axe (2).png");
    row("backtick", "s", "`id`.pov", "`id`.png");
    row("ampersand and bar", "s", "a&b|c.pov", "a&b|c.png");
    row("leading dash", "s", "-W1.pov", "-W1.png");
    row("leading plus", "s", "+W1.pov", "+W1.png");
    row("non-ascii", "s", u"Äxt ünd 斧.pov"_s, u"Äxt ünd 斧.png"_s);
    // The folder's name is awkward as well here, which tests the working directory along with the
    // scene's name.
    row("everything", u"\"Ä\" & 'b' $(c)"_s, u"-\"x\" 'y' ;$()`&| ü.pov"_s,
        u"-\"x\" 'y' ;$()`&| ü.png"_s);
    row("ini-like", "s", "Input_File_Name=x.pov", "Input_File_Name=x.png");
    row("hash and percent", "s", "#1 %d.pov", "#1 %d.png");
    row("backslash", "s", "back\\slash.pov", "back\\slash.png");
    row("tab", "s", "a\tb.pov", "a\tb.png");
    row("text file", "s", "axe.txt", "axe.png");
    row("no extension", "s", "axe", "axe.png");
    // povray 3.7 aborts on a name of 202 characters or more on its command line.
    row("230 characters", "s", QString(226, 'x') + ".pov", QString(226, 'x') + ".png");
    // The ä takes two bytes in UTF-8, so the name has 2 + 249 + 4 = 255 bytes, the most that
    // common Linux file systems allow. A temporary name made by adding even one character to it
    // could not be created.
    row("255 bytes, non-ascii", "s", u"ä"_s + QString(249, 'x') + ".pov",
        u"ä"_s + QString(249, 'x') + ".png");
    row("named like its picture", "s", "scene.png", "scene.png.png");
}

void RendererTest::awkwardNamesGetTheirPictures() {
    QFETCH(QString, folder);
    QFETCH(QString, scene);
    QFETCH(QString, picture);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folder));
    const QString place = dir.filePath(folder);
    QVERIFY(writeFile(QDir(place).filePath(scene), kScene));

    // Given no RenderJobs, this starts the render and returns; there is no signal to wait for, so
    // the test watches the folder instead.
    const auto result = torvek::startOutsideProgram(
        torvek::rendererCommandLine(QDir(place).filePath(scene).toStdString()));
    QVERIFY2(result.ok(), result.error().c_str());
    // Not waited for: the picture turns up when povray is done.
    QTRY_VERIFY_WITH_TIMEOUT(isPicture(QDir(place).filePath(picture)), 60000);
    // The scene and the picture, and nothing else. As hidden files are counted and there is no
    // further wait, a temporary picture must be gone by the moment the whole picture has appeared.
    QCOMPARE(QDir(place).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QCOMPARE(fileBytes(QDir(place).filePath(scene)), kScene);
}

void RendererTest::renderWindowStaysUntilClosed_data() {
    QTest::addColumn<QString>("scene");

    QTest::newRow("name povray reads") << "axe.pov";
    // This name goes through standard input, so the pause is also tested when povray's input is
    // the scene file itself.
    QTest::newRow("name povray cannot read") << u"äxe.pov"_s;
}

void RendererTest::renderWindowStaysUntilClosed() {
    QFETCH(QString, scene);
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty()) {
        QSKIP("needs Xvfb and xdotool");
    }
    // POV-Ray 3.7 now and then leaves its pause by itself on a busy machine
    // (with or without Torvek): such a run shows nothing, and is run again.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        bool leftByItself = false;
        renderWindowRun(scene, leftByItself);
        // A failed check inside renderWindowRun returns only from that function, so the failure
        // has to be asked for here, or the loop would run on. A run that neither failed nor left
        // by itself is the good one and ends the test.
        if (QTest::currentTestFailed() || !leftByItself) return;
        qWarning("povray left its pause by itself; running again");
    }
    QFAIL("povray never held its window open");
}

// The picture is in place as soon as povray has written it, while its
// window still shows it.
void RendererTest::renderWindowRun(const QString& scene, bool& leftByItself) {
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(scene), kScene));
    const QString picture = dir.filePath(QFileInfo(scene).completeBaseName() + ".png");
    // A display of the test's own: povray and xdotool both find it through DISPLAY, so no click
    // can hit a window on the user's screen.
    torvek::testing::PrivateXServer x;
    QVERIFY(x.start());
    qputenv("DISPLAY", x.display());
    // Also runs when a check below returns early. Being declared after the server, it clears
    // DISPLAY before the server object is destroyed.
    const auto unsetDisplay = qScopeGuard([] { qunsetenv("DISPLAY"); });
    const auto result =
        torvek::startOutsideProgram(torvek::rendererCommandLine(dir.filePath(scene).toStdString()));
    QVERIFY2(result.ok(), result.error().c_str());

    QTRY_COMPARE_WITH_TIMEOUT(povraysIn(dir.path()).size(), 1, 30000);
    const qint64 pid = povraysIn(dir.path()).value(0);
    // povray has written the picture and its window is still open. Asking for the picture before
    // any click shows that it does not wait for the window to close.
    QTRY_VERIFY_WITH_TIMEOUT(isPicture(picture), 60000);

    // The user closes the window with a click (povray may not listen yet
    // right after the picture is written): again until povray has ended.
    const auto povrayEnded = [&] { return povraysIn(dir.path()) != QList<qint64>{pid}; };
    bool clicked = false;
    // Up to 40 rounds with half a second of waiting in each, so about 20 seconds beside the
    // clicking itself. The test for the end comes first, so a povray that has already gone is not
    // clicked.
    for (int i = 0; i < 40 && !povrayEnded(); ++i) {
        clicked |= clickRenderWindows();
        if (QTest::qWaitFor(povrayEnded, 500)) break;
    }
    // If povray went before a single click was tried, its end says nothing about closing the
    // window. This is no failure: the caller runs it again.
    if (!clicked) {
        leftByItself = true;
        return;
    }
    QVERIFY(povraysIn(dir.path()).isEmpty());
    // Closing the window must not take the picture away or leave it cut short.
    QTRY_VERIFY_WITH_TIMEOUT(isPicture(picture), 20000);
}

void RendererTest::includeFolderWithAwkwardNameIsSearched() {
    QTemporaryDir dir;
    const QString includes = dir.filePath("inc with blanks; $(x) & 'q' (1)");
    QVERIFY(QDir().mkpath(includes));
    // The scene uses this colour, so povray can parse it only if it really searched the folder: a
    // missed folder fails the render and cannot pass unnoticed.
    QVERIFY(writeFile(includes + "/probe.inc", "#declare ProbeColour = rgb <0, 1, 0>;\n"));
    const QString scene = dir.filePath("probe.pov");
    QVERIFY(writeFile(
        scene, kScene + "#include \"probe.inc\"\nplane { y, -1 pigment { ProbeColour } }\n"));

    const torvek::PovrayLaunch launch = torvek::povrayLaunch(scene, includes, false);
    QCOMPARE(launch.error, QString());
    QProcess povray;
    povray.setProgram(QStandardPaths::findExecutable("povray"));
    // QProcess hands the arguments over without a shell, so the quotes in them are for povray's
    // own option parser, and that is what the blanks and the quote in the folder's name put to the
    // test.
    povray.setArguments(launch.arguments);
    povray.setWorkingDirectory(launch.workingDirectory);
    povray.start();
    QVERIFY(povray.waitForFinished(60000));
    // Only the last 2000 bytes are shown, since povray prints a long banner and statistics while
    // the error stands at the end.
    QVERIFY2(povray.exitCode() == 0, povray.readAllStandardError().right(2000).constData());
    // The arguments name no output file, so povray picks the name itself; this shows that
    // outputPicture foretells it rightly.
    QVERIFY(isPicture(launch.outputPicture));
}

void RendererTest::includeFolderPovrayCannotReadIsRefused() {
    // Not ASCII, a double quote and a backslash: the same characters that send a scene through
    // standard input. A folder has no such other way in, so the launch is refused with an error
    // that names it.
    for (const QString& folder : {u"/opt/ä"_s, u"/opt/\"x\""_s, u"/opt/a\\s"_s}) {
        const torvek::PovrayLaunch launch = torvek::povrayLaunch("/s/axe.pov", folder, false);
        QVERIFY(launch.error.contains(folder));
    }
}

// The scenes name "jewels.inc", which Torvek brings along.
void RendererTest::ourIncludeFolderIsOnTheLibraryPath() {
    const QString includes = torvek::povrayIncludeFolder();
    QVERIFY(!includes.isEmpty());
    QVERIFY2(QFileInfo::exists(includes + "/jewels.inc"), qPrintable(includes));
    QTemporaryDir dir;
    const QString scene = dir.filePath("jewel.pov");
    // Without Torvek's folder on the library path the include would fail and no picture would
    // come, so the wait below is the real check.
    QVERIFY(writeFile(scene, kScene + "#include \"jewels.inc\"\n"));
    const auto result =
        torvek::startOutsideProgram(torvek::rendererCommandLine(scene.toStdString()));
    QVERIFY2(result.ok(), result.error().c_str());
    QTRY_VERIFY_WITH_TIMEOUT(isPicture(dir.filePath("jewel.png")), 60000);
}

void RendererTest::failedRendersAreReported_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("fakePovray");  // a stand-in program; empty for the real one
    QTest::addColumn<QStringList>("lines");      // %1: the scene's path, %2: the picture's
    QTest::addColumn<int>("line");

    // Both of povray's error lines are expected, with the user's path in the first even where
    // povray read the scene from standard input.
    const QStringList typo{
        "File '%1' line 6: Parse Error: No matching } in 'texture', undeclared identifier "
        "'Chrome_Metl' found instead",
        "Fatal error in parser: Cannot parse input."};
    QTest::newRow("typo") << "axe.pov" << kTypo << QByteArray() << typo << 6;
    QTest::newRow("typo, non-ascii name") << u"äxe.pov"_s << kTypo << QByteArray() << typo << 6;
    QTest::newRow("typo, quote in the name")
        << "the \"axe\".pov" << kTypo << QByteArray() << typo << 6;
    QTest::newRow("typo, 230 characters")
        << QString(226, 'x') + ".pov" << kTypo << QByteArray() << typo << 6;
    QTest::newRow("missing include")
        << "noinc.pov" << kScene + "#include \"nothere.inc\"\n"
        << QByteArray()
        << QStringList{"File '%1' line 7: Parse Error: Cannot open include file nothere.inc.",
                       "Fatal error in parser: Cannot parse input."}
        << 7;
    QTest::newRow("error in an include file beside the scene")
        << u"mit Fehler ä.pov"_s << kScene + "#include \"bad.inc\"\n" << QByteArray()
        << QStringList{"File 'bad.inc' line 1: Parse Error: No matching } in 'pigment', "
                       "undeclared identifier 'Rot' found instead",
                       "Fatal error in parser: Cannot parse input."}
        << 0;
    // The shell sends the abort signal to itself and says nothing, so the report must come from
    // the way the process ended and not from its messages.
    QTest::newRow("crash") << "axe.pov" << kScene << QByteArray("#!/bin/sh\nkill -ABRT $$\n")
                           << QStringList{"POV-Ray stopped: signal 6, Aborted"} << 0;
    // An engine that is there but no program the system can run.
    QTest::newRow("broken engine") << "axe.pov" << kScene << QByteArray("\x7f" "ELF, cut short")
                                   << QStringList{"Could not start povray: Exec format error"} << 0;
    // With neither a message nor a signal, the exit code is the one thing left to report.
    QTest::newRow("exit code alone") << "axe.pov" << kScene << QByteArray("#!/bin/sh\nexit 3\n")
                                     << QStringList{"POV-Ray ended with exit code 3."} << 0;
    // 50 MB of messages, as a scene looping on #debug gives them; the error
    // at their end still reaches the report.
    QTest::newRow("endless messages, then an error")
        << "axe.pov" << kScene
        << QByteArray(
               "#!/bin/sh\nyes 'debug line' | head -n 5000000\n"
               "echo 'Fatal error in parser: Cannot parse input.' >&2\nexit 1\n")
        << QStringList{"Fatal error in parser: Cannot parse input."} << 0;
    // An exit code of 0 is not believed by itself: without a whole picture the render still counts
    // as failed, and the old one is kept.
    QTest::newRow("success without a picture")
        << "axe.pov" << kScene << QByteArray("#!/bin/sh\nexit 0\n")
        << QStringList{"POV-Ray made no whole picture; %2 was left as it was."} << 0;
}

// The report names the scene as the user knows it; the old picture stays
// and no temporary file is left.
void RendererTest::failedRendersAreReported() {
    QFETCH(QString, scene);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, fakePovray);
    QFETCH(QStringList, lines);
    QFETCH(int, line);
    QTemporaryDir dir;
    const QString path = dir.filePath(scene);
    const QString picture = dir.filePath(torvek::povrayPictureName(scene));
    QVERIFY(writeFile(path, text));
    // Written for all rows although one scene includes it; that is why it is taken off the list of
    // leftovers at the end.
    QVERIFY(writeFile(dir.filePath("bad.inc"), "sphere { 0, 1 pigment { Rot } }\n"));
    QVERIFY(writeFile(picture, kOldPicture));
    if (!fakePovray.isEmpty()) {
        QVERIFY(QDir(dir.path()).mkdir("bin"));
        QVERIFY(writeFile(dir.filePath("bin/povray"), fakePovray));
        QVERIFY(QFile::setPermissions(dir.filePath("bin/povray"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // A script is reached only when both variables lead to it: its folder on PATH, and the word
    // PATH in TORVEK_BUILD_TREE_POVRAY. Rows without a script keep the PATH they had.
    ScopedEnv searchPath("PATH",
                         fakePovray.isEmpty() ? qgetenv("PATH") : pathWith(dir.filePath("bin")));
    ScopedEnv onThePath("TORVEK_BUILD_TREE_POVRAY", fakePovray.isEmpty() ? "" : "PATH");
    Renders renders;
    const auto result = renders.start(path);
    searchPath.restore();
    QVERIFY2(result.ok(), result.error().c_str());
    QVERIFY(renders.waitForAll(1));

    // One render gives one failure, however many lines povray wrote; the lines are kept together
    // inside it.
    QCOMPARE(renders.failures.size(), std::size_t{1});
    const torvek::RenderFailure& failure = renders.failures.front();
    QCOMPARE(QString::fromStdString(failure.scenePath), path);
    QStringList expected;
    for (const QString& l : lines)
        expected << QString(l).replace("%1", path).replace("%2", picture);
    QCOMPARE(texts(failure.lines), expected);
    QCOMPARE(failure.line, line);
    QCOMPARE(fileBytes(picture), kOldPicture);
    QCOMPARE(fileBytes(path), text);
    // Hidden files are listed so that a temporary picture would show; the bin folder is not
    // listed, being no file.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll("bad.inc");
    QCOMPARE(left.size(), 2);  // the scene and the old picture
}

void RendererTest::severalRendersReportOnTheirOwn() {
    QTemporaryDir dir;
    const QStringList scenes{dir.filePath("good.pov"), dir.filePath("typo.pov"),
                             dir.filePath(u"Tippfehler ä.pov"_s), dir.filePath("good2.pov")};
    QVERIFY(writeFile(scenes[0], kScene));
    QVERIFY(writeFile(scenes[1], kTypo));
    QVERIFY(writeFile(scenes[2], kTypo));
    QVERIFY(writeFile(scenes[3], kScene));
    Renders renders;
    for (const QString& scene : scenes) {
        const auto result = renders.start(scene);
        QVERIFY2(result.ok(), result.error().c_str());
    }
    // Read before the event loop has had a turn, so all four still count as running, even one
    // whose process may have ended by now.
    QCOMPARE(renders.jobs.running(), 4);
    QVERIFY(renders.waitForAll(4));
    QCOMPARE(renders.jobs.running(), 0);
    QStringList failed;
    for (const auto& f : renders.failures) {
        failed << QString::fromStdString(f.scenePath);
        QCOMPARE(f.line, 6);
        QVERIFY(texts(f.lines).value(0).startsWith("File '" + failed.back() + "' line 6:"));
    }
    // Renders end in whatever order the machine allows, so both lists are sorted before they are
    // compared.
    failed.sort();
    QStringList expected{scenes[1], scenes[2]};
    expected.sort();
    QCOMPARE(failed, expected);
    QVERIFY(isPicture(dir.filePath("good.png")));
    QVERIFY(isPicture(dir.filePath("good2.png")));
    QVERIFY(!QFileInfo::exists(dir.filePath("typo.png")));
}

// Closing Torvek stops following its renders, not the renders: they still
// put their pictures in place.
void RendererTest::closingLeavesRendersRunning() {
    QTemporaryDir dir;
    const QString scene = dir.filePath(u"lang sam ä.pov"_s);
    QVERIFY(writeFile(scene, kSlowParse));
    // On the heap, so that the test can destroy the RenderJobs in the middle of a render.
    auto renders = std::make_unique<Renders>();
    const auto result = renders->start(scene);
    QVERIFY2(result.ok(), result.error().c_str());
    // Torvek goes while povray still parses.
    QTRY_COMPARE_WITH_TIMEOUT(povraysIn(dir.path()).size(), 1, 30000);
    // Makes sure that the render is still going. Without this, a quick povray could finish first
    // and the test would show nothing about closing.
    QCOMPARE(renders->finished, 0);
    // From here on nobody in this process follows the render, so a picture that still turns up was
    // put in place by the processes left behind.
    renders.reset();
    QTRY_VERIFY_WITH_TIMEOUT(isPicture(dir.filePath(u"lang sam ä.png"_s)), 60000);
    // Given a few seconds more than the picture itself, since tidying up may end after the picture
    // has appeared. Two files are right: the scene and its picture.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2,
                              5000);
}

// Neither povray nor its keeper holds a file of Torvek's (its X connection
// would keep its window on the screen after it ended).
void RendererTest::rendersHoldNoneOfTorveksFiles() {
    QTemporaryDir dir;
    const QString marker = dir.filePath("torvek-only");
    QVERIFY(writeFile(marker, "x"));
    // Opened so that a child would inherit it. The launch itself has to keep it out, which a file
    // opened with O_CLOEXEC could not show.
    const int inherited = ::open(QFile::encodeName(marker).constData(), O_RDONLY);  // no O_CLOEXEC
    QVERIFY(inherited >= 0);
    const auto closeMarker = qScopeGuard([inherited] { ::close(inherited); });
    const QString scene = dir.filePath("slow.pov");
    QVERIFY(writeFile(scene, kSlowParse));
    Renders renders;
    const auto result = renders.start(scene);
    QVERIFY2(result.ok(), result.error().c_str());
    QTRY_COMPARE_WITH_TIMEOUT(povraysIn(dir.path()).size(), 1, 30000);
    const qint64 povray = povraysIn(dir.path()).value(0);
    // povray's parent is the keeper, not the test. The name is checked next, so that the lists of
    // files below are known to be the right process's.
    const qint64 keeper = torvek::testing::processEntry(povray).parent;
    QCOMPARE(torvek::testing::programOf(keeper), "torvek-render-keeper");
    QVERIFY2(!openFiles(povray).contains(marker), qPrintable(openFiles(povray).join(", ")));
    QVERIFY2(!openFiles(keeper).contains(marker), qPrintable(openFiles(keeper).join(", ")));
    // The messages twice, the report, the progress, and the pipe povray's
    // messages come through.
    QCOMPARE(openFiles(keeper).size(), 5);
    QCOMPARE(openFiles(keeper).filter("/memfd:povray progress").size(), 1);
    // Linux shows an open pipe as "pipe:[12345]", with a number that changes from run to run,
    // hence the pattern.
    QCOMPARE(openFiles(keeper).filter(QRegularExpression("pipe:\\[[0-9]+\\]$")).size(), 1);
    // Waits for the end, so that the temporary folder is not removed under a running povray.
    QVERIFY(renders.waitForAll(1));
}

// A scene whose render takes long: the soft shadows of a large area light.
// Its background is done at once, and povray's render state file grows.
const QByteArray kSlowRender =
    QByteArray(kScene).replace("color White }",
                               "color White area_light <4, 0, 0>, <0, 0, 4>, "
                               "129, 129 }");

// The size of the render state files povray writes in a folder.
qint64 stateFilesSize(const QString& folder) {
    // Above 0 means that povray has left the parse and begun to render.
    // endedRendersLeaveNothingBehind uses that as the moment to send its signal.
    qint64 size = 0;
    for (const QFileInfo& file :
         QDir(folder).entryInfoList({"*.pov-state"}, QDir::Files | QDir::Hidden))
        size += file.size();
    return size;
}

// Sorted by name, so the result can be compared with a written list. QDir::System adds pipes and
// sockets, which a plain list of files would leave out.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void RendererTest::endedRendersLeaveNothingBehind_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("toKeeper");  // the signal goes to the keeper, not to povray
    QTest::addColumn<int>("signal");     // sent while povray renders; 0: none

    QTest::newRow("parse error") << kTypo << false << 0;
    QTest::newRow("povray interrupted") << kSlowRender << false << int(SIGINT);
    QTest::newRow("povray terminated") << kSlowRender << false << int(SIGTERM);
    // povray cannot catch this signal, so it gets no chance to tidy up; the picture's temporary
    // file and the state file have to be removed by the keeper.
    QTest::newRow("povray killed") << kSlowRender << false << int(SIGKILL);
    // Now the keeper is the one told to stop: it has to end povray and clear the folder before it
    // goes.
    QTest::newRow("keeper terminated") << kSlowRender << true << int(SIGTERM);
    QTest::newRow("keeper hung up") << kSlowRender << true << int(SIGHUP);
}

// A render that fails or is stopped leaves the scene alone in its folder:
// neither its temporary picture nor povray's render state file.
void RendererTest::endedRendersLeaveNothingBehind() {
    QFETCH(QByteArray, text);
    QFETCH(bool, toKeeper);
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("axe.pov"), text));
    Renders renders;
    const auto result = renders.start(dir.filePath("axe.pov"));
    QVERIFY2(result.ok(), result.error().c_str());
    if (signal != 0) {
        // Waits until there is something to leave behind; a signal sent during the parse would
        // find no state file and prove nothing about removing it.
        QTRY_VERIFY_WITH_TIMEOUT(stateFilesSize(dir.path()) > 0, 30000);
        const qint64 povray = povraysIn(dir.path()).value(0);
        // value gives 0 when the list is empty, and kill with process 0 would signal the test's
        // own process group. The same holds for the target below.
        QVERIFY(povray > 0);
        const qint64 target = toKeeper ? torvek::testing::processEntry(povray).parent : povray;
        QVERIFY(target > 0);
        QCOMPARE(::kill(static_cast<pid_t>(target), signal), 0);
    }
    QVERIFY(renders.waitForAll(1));
    // However it was stopped, the render is reported once as a failure; only a cancel through the
    // watcher counts as no failure.
    QCOMPARE(renders.failures.size(), std::size_t{1});
    QCOMPARE(filesIn(dir.path()), QStringList{"axe.pov"});
}

// The picture lands beside the scene wherever its folder went meanwhile.
void RendererTest::movedFolderGetsItsPicture() {
    QTemporaryDir dir;
    const QString before = dir.filePath("scenes");
    const QString after = dir.filePath("moved scenes");
    QVERIFY(QDir().mkpath(before));
    // The slow parse leaves about a second in which to find povray and stop it before it is done.
    QVERIFY(writeFile(before + "/axe.pov", kSlowParse));
    Renders renders;
    const auto result = renders.start(before + "/axe.pov");
    QVERIFY2(result.ok(), result.error().c_str());
    QTRY_COMPARE_WITH_TIMEOUT(povraysIn(before).size(), 1, 30000);
    const auto povray = static_cast<pid_t>(povraysIn(before).value(0));
    // A missing process would give 0 here, and the stop signal would then freeze the test's own
    // process group.
    QVERIFY(povray > 0);
    // Held while the folder moves, so that it surely moves under the render.
    QCOMPARE(::kill(povray, SIGSTOP), 0);
    // If a check below fails first, this still wakes povray; a stopped process would otherwise
    // stay for good. Waking one that already runs does no harm.
    const auto resume = qScopeGuard([povray] { ::kill(povray, SIGCONT); });
    // kill returns before the signal has taken effect, so the test waits for the state T, which
    // Linux shows for a stopped process.
    QTRY_COMPARE(torvek::testing::processState(povray), 'T');
    QVERIFY(QDir().rename(before, after));
    ::kill(povray, SIGCONT);
    QVERIFY(renders.waitForAll(1));
    // Ends the test at the first failure and shows povray's own lines, which say more than a count
    // that is not 0.
    for (const torvek::RenderFailure& failure : renders.failures)
        QFAIL(qPrintable(texts(failure.lines).join('\n')));
    QVERIFY(isPicture(after + "/axe.png"));
    QCOMPARE(filesIn(after), (QStringList{"axe.png", "axe.pov"}));
    // The old path must stay gone: a render that went by the path instead of the folder itself
    // might have made it anew.
    QVERIFY(!QFileInfo::exists(before));
}

// povray aborts when its disk is full; the report says why, then how it
// ended, and nothing of the render is left.
void RendererTest::fullDiskShowsPovraysReason() {
    if (::geteuid() != 0) QSKIP("needs root to mount a small file system");
    QTemporaryDir dir;
    const QString folder = dir.filePath("small");
    QVERIFY(QDir().mkpath(folder));
    // A folder of the user's own, where povray writes its picture itself.
    TmpfsMount disk(folder.toStdString(), "size=256k,mode=0755");
    if (!disk.mounted()) QSKIP("cannot mount a tmpfs here");
    QVERIFY(writeFile(folder + "/axe.pov", kScene));
    // Full, but for a little room for the start of povray's render state file.
    QVERIFY(disk.fill("filler", 4 * 4096));

    Renders renders;
    const auto result = renders.start(folder + "/axe.pov");
    QVERIFY2(result.ok(), result.error().c_str());
    QVERIFY(renders.waitForAll(1));
    QCOMPARE(renders.failures.size(), std::size_t{1});
    // POV-Ray's own "Render failed" comes before its reason or not at all,
    // as its threads happen to end.
    QStringList said = texts(renders.failures.front().lines);
    // Removed wherever it stands, so that only the lines with a settled order are compared: first
    // the reason, then the signal.
    said.removeAll("Render failed");
    QVERIFY2(said == (QStringList{"Cannot access data in file.", "POV-Ray stopped: signal 6, Aborted"}),
             qPrintable(said.join(" | ")));
    // The disk's two files from before the render. Temporary picture and state file must be gone
    // although the disk was full.
    QCOMPARE(filesIn(folder), (QStringList{"axe.pov", "filler"}));
}

// povray would render and then wait for good on a display it cannot open.
void RendererTest::unreachableDisplayLeavesNoProcess() {
    QString display;
    for (int n = 97; n < 200 && display.isEmpty(); ++n) {
        // A running X server has a socket of this name, so a number without one belongs to no
        // display: with X97 there and X98 not, the result is ":98".
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            display = QStringLiteral(":%1").arg(n);
    }
    qputenv("DISPLAY", display.toLatin1());
    QVERIFY(!torvek::povrayDisplayReachable());
    QTemporaryDir dir;
    const QString scene = dir.filePath("axe.pov");
    QVERIFY(writeFile(scene, kScene));
    Renders renders;
    const auto result = renders.start(scene);
    QVERIFY2(result.ok(), result.error().c_str());
    QVERIFY(renders.waitForAll(1));
    // Losing the window is no failure: the picture is made without it, and povray ends by itself
    // as there is no pause.
    QVERIFY(renders.failures.empty());
    QVERIFY(isPicture(dir.filePath("axe.png")));
    QVERIFY(povraysIn(dir.path()).isEmpty());
}

// A folder where no picture can be written is refused at once, rather than
// after the whole render.
void RendererTest::folderWithoutRoomForThePictureIsRefused() {
    if (::geteuid() != 0) QSKIP("needs root to mount a read-only file system");
    QTemporaryDir dir;
    const QString folder = dir.filePath("read-only");
    QVERIFY(QDir().mkpath(folder));
    TmpfsMount disk(folder.toStdString(), "size=1m");
    if (!disk.mounted()) QSKIP("cannot mount a tmpfs here");
    const QString scene = folder + "/axe.pov";
    QVERIFY(writeFile(scene, kScene));
    // Comes after the scene is written, as nothing can be created in the folder from here on.
    QVERIFY(disk.remountReadOnly());
    Renders renders;
    const auto result = renders.start(scene);
    // The refusal is the result of the start itself, so there is no wait, no failure in the list
    // and no running render.
    QVERIFY(!result.ok());
    QCOMPARE(message(result), "Could not render " + scene + ": cannot write the picture in " +
                                  folder + ": Read-only file system");
    QCOMPARE(renders.jobs.running(), 0);
}

void RendererTest::pictureThatCannotBeReplacedIsReported() {
    QTemporaryDir dir;
    const QString scene = dir.filePath("axe.pov");
    QVERIFY(writeFile(scene, kScene));
    // A folder with the picture's name: a file cannot be renamed over it, and the system answers
    // "Is a directory".
    QVERIFY(QDir(dir.path()).mkdir("axe.png"));
    Renders renders;
    const auto result = renders.start(scene);
    // The start still succeeds. The clash is met only when the finished picture is to be put in
    // place, so it comes as a failure at the end.
    QVERIFY2(result.ok(), result.error().c_str());
    QVERIFY(renders.waitForAll(1));
    QCOMPARE(renders.failures.size(), std::size_t{1});
    QCOMPARE(texts(renders.failures.front().lines),
             QStringList{"Could not put the picture in place as " + dir.filePath("axe.png") +
                         ": Is a directory"});
    // The picture that found no place is removed too. The axe.png folder is not listed, as only
    // files are asked for.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"axe.pov"});
}

void RendererTest::otherCommandLinesFail_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::newRow("empty") << "";
    QTest::newRow("another program") << "notepad.exe C:\\axe.pov";
    // Built from pointer and size because these names are views into text and promise no closing
    // zero.
    QTest::newRow("renderer without a scene") << QString::fromUtf8(
        torvek::kRendererCommandPrefix.data(), torvek::kRendererCommandPrefix.size());
    // The right program, but without the rest of the prefix: the whole beginning has to match, not
    // just the program's name.
    QTest::newRow("renderer without its switch")
        << QString::fromUtf8(torvek::kRendererProgram.data(), torvek::kRendererProgram.size()) +
               " /tmp/axe.pov";
    QTest::newRow("shell command") << "sh -c 'touch /tmp/torvek-must-not-exist'";
}

void RendererTest::otherCommandLinesFail() {
    QFETCH(QString, commandLine);
    const auto result = torvek::startOutsideProgram(commandLine.toStdString());
    QVERIFY(!result.ok());
    // The line is quoted back unchanged, so the user sees what was asked for; the wording is the
    // same for all rows, the empty one included.
    QCOMPARE(message(result), "Could not start \"" + commandLine +
                                  "\": on this system only the POV-Ray renderer can be started.");
}

void RendererTest::missingSceneFails() {
    QTemporaryDir dir;
    const QString scene = dir.filePath("gone.pov");
    const auto result =
        torvek::startOutsideProgram(torvek::rendererCommandLine(scene.toStdString()));
    // A missing scene is found before povray is started, so the answer comes at once and in
    // Torvek's words.
    QVERIFY(!result.ok());
    QCOMPARE(message(result), "Could not render " + scene + ": there is no such file.");
}

void RendererTest::missingPovrayFails_data() {
    QTest::addColumn<QByteArray>("chosen");  // TORVEK_BUILD_TREE_POVRAY
    QTest::addColumn<QString>("said");
    // The word PATH asks for a lookup, and the test's PATH holds only a folder without povray. The
    // next row names an engine by its full path, and the message repeats that path.
    QTest::newRow("no povray on the PATH")
        << QByteArray("PATH") << u"POV-Ray 3.7 (the program povray) is not installed"_s;
    QTest::newRow("no engine") << QByteArray("/nonexistent/libexec/torvek/povray")
                               << u"Torvek's POV-Ray engine (/nonexistent/libexec/torvek/povray) "
                                  "is missing."_s;
}

// Nothing starts, and the render's failure names what is missing.
void RendererTest::missingPovrayFails() {
    QFETCH(QByteArray, chosen);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString scene = dir.filePath("axe.pov");
    QVERIFY(writeFile(scene, kScene));
    // Replaces the whole PATH instead of adding to it, or an installed povray would still be
    // found.
    ScopedEnv path("PATH", dir.path().toUtf8());
    ScopedEnv engine("TORVEK_BUILD_TREE_POVRAY", chosen);
    const auto result =
        torvek::startOutsideProgram(torvek::rendererCommandLine(scene.toStdString()));
    // Put back before the checks, as the tests after this one need povray again.
    path.restore();
    QVERIFY(!result.ok());
    QVERIFY2(message(result).contains(said), qPrintable(message(result)));
    QVERIFY(!QFileInfo::exists(dir.filePath("axe.png")));
}

namespace {

// Another user on the machine, who plants files where they can.
constexpr uid_t kStranger = 65534;

// Copies `from` to `to` as kStranger, with no groups.
bool copyAsStranger(const QString& from, const QString& to) {
    // cp runs as the other user from the start, so the copy belongs to that user. False also means
    // that setpriv is not installed or that the test may not change users.
    return QProcess::execute("setpriv", {"--reuid=" + QString::number(kStranger),
                                         "--regid=" + QString::number(kStranger), "--clear-groups",
                                         "--", "cp", from, to}) == 0;
}

}  // namespace

// The keeper itself, on a stand-in povray that says 50 MB: what it keeps
// is the start and the end, a few hundred KB, with a line where the middle
// was.
void RendererTest::keeperKeepsTheStartAndTheEndOfEndlessMessages() {
    QTemporaryDir dir;
    // The middle line has 26 bytes with its line break, so two million of them make 52 MB. First
    // and last line are unlike the rest, so the check can tell that both ends were kept.
    QVERIFY(writeFile(dir.filePath("povray"),
                      "#!/bin/sh\necho 'the first line'\n"
                      "yes 'Parse Warning: the middle' | head -n 2000000\n"
                      "echo 'the last line' >&2\nexit 1\n"));
    QVERIFY(QFile::setPermissions(dir.filePath("povray"), QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray output = QFile::encodeName(dir.filePath("messages"));
    const QByteArray report = QFile::encodeName(dir.filePath("report"));
    // O_CLOEXEC keeps these numbers out of the keeper; it gets only the copies made by the spawn
    // actions below.
    const int out = ::open(output.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int rep = ::open(report.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // O_PATH gives a hold on the folder itself rather than on its name, enough to reach files in
    // it but not to read it.
    const int folder =
        ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(out >= 0 && rep >= 0 && folder >= 0);
    // The render's private workplace, as RenderJobs makes it.
    QVERIFY(QDir(dir.path()).mkpath("place/work"));
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("place")).constData(), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("place/work")).constData(), 0700) == 0);
    const auto closeAll = qScopeGuard([&] {
        ::close(out);
        ::close(rep);
        ::close(folder);
    });
    // The keeper finds its files by number: nothing to read on 0, the messages on 1 and 2, the
    // report on 3, and the folder on both 4 and 5. A change to this order has to be made in the
    // keeper and in RenderJobs as well.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    posix_spawn_file_actions_adddup2(&actions, rep, 3);
    posix_spawn_file_actions_adddup2(&actions, folder, 4);
    posix_spawn_file_actions_adddup2(&actions, folder, 5);
    const QByteArray povray = QFile::encodeName(dir.filePath("povray"));
    // By position: the temporary picture, its final name, the workplace made above, and last the
    // program to run with its arguments, here none. The null pointer ends the list. The casts only
    // satisfy posix_spawn's parameter type, which does not write to the strings.
    std::vector<char*> argv{const_cast<char*>(TORVEK_KEEPER_PROGRAM),
                            const_cast<char*>(".t.png"),
                            const_cast<char*>("t.png"),
                            const_cast<char*>("0"),
                            const_cast<char*>("place"),
                            const_cast<char*>("0"),
                            const_cast<char*>(povray.constData()),
                            nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself and does not set errno, so 0 is the one good
    // answer.
    QCOMPARE(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    // The script ends with 1, yet the keeper ends with 0: its own exit code says that it did its
    // work, not how the render went.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const QByteArray kept = fileBytes(dir.filePath("messages"));
    // 300 * 1024 is 307200 bytes, against the 52 MB that were said. The upper bound is what keeps
    // a looping scene from filling the disk.
    QVERIFY2(kept.size() <= 300 * 1024, qPrintable(QString::number(kept.size())));
    QVERIFY(kept.startsWith("the first line\nParse Warning: the middle\n"));
    QVERIFY(kept.endsWith("Parse Warning: the middle\nthe last line\n"));
    // The notice stands on a line of its own, and the text behind it begins with a whole line, so
    // the cut never leaves half a message for the report to misread.
    QVERIFY(kept.contains("bytes of POV-Ray's messages here.]\nParse Warning: the middle\n"));
}

void RendererTest::sharedFolderGivesNoIncludeFileAndNoIni_data() {
    QTest::addColumn<QString>("mode");     // of the scene's folder; "acl": 0700 and an ACL
    QTest::addColumn<bool>("stranger");    // another user put colors.inc and povray.ini there
    QTest::addColumn<bool>("ownInclude");  // the scene includes mine.inc beside it
    QTest::addColumn<int>("width");        // of the picture; 0: the render fails

    // /etc/povray/3.7/povray.ini renders 800 x 600, the povray.ini planted 17 x 13, the
    // user's own 320 x 240.
    QTest::newRow("sticky, another user's files") << "1777" << true << false << 800;
    QTest::newRow("writable by all, another user's files") << "0777" << true << false << 800;
    // Others have no rights here at all, but the folder's group is the stranger's, and that is
    // enough to plant files.
    QTest::newRow("writable by the group") << "0770" << true << false << 800;
    QTest::newRow("writable through an ACL") << "acl" << true << false << 800;
    QTest::newRow("own folder, own include file and povray.ini") << "0755" << false << true << 320;
    // The sticky bit only stops others from removing files; they can still add some. So the user's
    // own include file is not read there either, and the render fails.
    QTest::newRow("sticky, own include file") << "1777" << false << true << 0;
}

// A scene in a folder that others can write to reads none of the files
// there, another user's or the user's own: povray works in a private
// folder, and the picture still goes beside the scene. In a folder of the
// user's alone, their include files and povray.ini work as before.
void RendererTest::sharedFolderGivesNoIncludeFileAndNoIni() {
    QFETCH(QString, mode);
    QFETCH(bool, stranger);
    QFETCH(bool, ownInclude);
    QFETCH(int, width);
    if (::geteuid() != 0) QSKIP("needs root to act as a second user (setpriv) and to set modes");
    QTemporaryDir root, runtime;
    // A temporary folder is open to its owner alone. The stranger has to pass through it and read
    // the two files that are copied, so others get read and search rights, but no right to write.
    QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));
    // Gives the render's private workplace a folder that is empty at first, so the last check can
    // tell whether the workplace was removed.
    const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString folder = root.filePath("shared");
    QVERIFY(QDir().mkdir(folder));
    const QByteArray path = QFile::encodeName(folder);
    // Root keeps the folder and the stranger gets its group, so the mode of the row alone decides
    // whether the stranger may write.
    QVERIFY(::chown(path.constData(), 0, kStranger) == 0);
    if (mode == "acl") {
        // Takes all rights from group and others first, so that the stranger's right to write
        // comes from the ACL entry and from nothing else.
        QVERIFY(::chmod(path.constData(), 0700) == 0);
        QCOMPARE(QProcess::execute("setfacl",
                                   {"-m", "u:" + QString::number(kStranger) + ":rwx", folder}),
                 0);
    } else {
        // The column holds octal text: "1777" read in base 8 is 1023, that is the sticky bit (512)
        // and all nine rights (511).
        QVERIFY(::chmod(path.constData(), mode.toUInt(nullptr, 8)) == 0);
    }
    if (stranger) {
        // Each planted file gives itself away: reading this one stops the render with an error,
        // and reading the povray.ini makes a picture 17 wide instead of 800. They are written
        // outside the shared folder first, since the copy must be the stranger's.
        QVERIFY(writeFile(root.filePath("colors.inc"), "#error \"another user's colors.inc\"\n"));
        QVERIFY(writeFile(root.filePath("povray.ini"), "Width=17\nHeight=13\n"));
        QVERIFY(copyAsStranger(root.filePath("colors.inc"), folder + "/colors.inc"));
        QVERIFY(copyAsStranger(root.filePath("povray.ini"), folder + "/povray.ini"));
    } else {
        QVERIFY(writeFile(folder + "/povray.ini", "Width=320\nHeight=240\n"));
    }
    QByteArray text = kScene;
    if (ownInclude) {
        QVERIFY(writeFile(folder + "/mine.inc", "#declare Mine = color Red;\n"));
        // The sphere now needs Mine, so the scene cannot be rendered unless mine.inc was read.
        text.replace("color Red", "color Mine").append("");
        // mine.inc has to come second, because it uses Red, which colors.inc declares.
        text.replace("#include \"colors.inc\"\n",
                     "#include \"colors.inc\"\n#include \"mine.inc\"\n");
    }
    const QString scene = folder + "/axe.pov";
    QVERIFY(writeFile(scene, text));

    Renders renders;
    const auto result = renders.start(scene);
    // The start succeeds in all rows, also where the include file will be refused: that shows only
    // when povray parses the scene.
    QVERIFY2(result.ok(), result.error().c_str());
    QVERIFY(renders.waitForAll(1));
    if (width == 0) {
        QCOMPARE(renders.failures.size(), std::size_t{1});
        const QStringList lines = texts(renders.failures.front().lines);
        QVERIFY2(lines.join('\n').contains("Cannot open include file mine.inc"),
                 qPrintable(lines.join('\n')));
        // povray's message alone would puzzle a user who sees mine.inc beside the scene, so the
        // reason is added as the last line.
        QCOMPARE(lines.last(), "Other users can write to " + folder +
                                   ", so POV-Ray reads no include file and no povray.ini from "
                                   "that folder.");
    } else {
        const QString said =
            renders.failures.empty() ? QString() : texts(renders.failures.front().lines).join('\n');
        QVERIFY2(renders.failures.empty(), qPrintable(said));
        // The width tells which povray.ini was read: 800 the system's, 320 the user's own, 17 the
        // stranger's.
        QCOMPARE(QImage(folder + "/axe.png").width(), width);
    }
    // Nothing left of the render's own but the picture, and no workplace.
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // povray.ini is there in all rows, planted or the user's own. The render may add its picture
    // and nothing else, and must not remove a file it refused to read.
    QStringList expected{"axe.pov", "povray.ini"};
    if (width > 0) expected << "axe.png";
    if (stranger) expected << "colors.inc";
    if (ownInclude) expected << "mine.inc";
    expected.sort();
    QCOMPARE(left, expected);
    QCOMPARE(QDir(runtime.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

QTEST_GUILESS_MAIN(RendererTest)
#include "renderer_test.moc"
