/*
 * Runs Torvek's renderer path against a real povray: a scene path becomes a command line,
 * startOutsideProgram starts the program, and the tests judge the outcome by the picture that
 * appears on disk. Another group checks the arguments, folder and streams chosen by povrayLaunch
 * without starting anything, and the last ones check the error texts of refused starts. Because
 * the start does not wait for the render, the tests poll for a complete PNG or look through /proc
 * for the process. DISPLAY and PATH are process-wide state that children inherit, so they must be
 * set before a start and put back afterwards.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "PovrayLaunch.h"
#include "ProgramStarter.h"
#include "RendererCommand.h"

using namespace Qt::StringLiterals;

namespace {

// The colours White and Red come from colors.inc, so a picture also shows that povray found its
// standard include files.
const QByteArray kScene =
    "#version 3.7;\n"
    "global_settings { assumed_gamma 1 }\n"
    "#include \"colors.inc\"\n"
    "camera { location <0, 0, -3> look_at 0 }\n"
    "light_source { <2, 4, -3> color White }\n"
    "sphere { 0, 1 pigment { color Red } }\n";

// A short write counts as failure. The file is closed when the function returns, so a povray
// started afterwards reads the whole scene.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A whole PNG: povray may still be writing it.
bool isPicture(const QString& path) {
    QFile file(path);
    // A PNG ends with the name of its empty IEND chunk and that chunk's fixed checksum. Testing
    // for these eight bytes first turns away a file that is still growing, which an image reader
    // might partly accept.
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().endsWith("IEND\xAE\x42\x60\x82"))
        return false;
    // The format is named so that the content must be PNG, whatever the file is called.
    return !QImage(path, "PNG").isNull();
}

QString message(const torvek::HostResult& result) { return QString::fromStdString(result.error()); }

// An X server of the test's own, on a display number it picks itself.
class XServer {
public:
    // With "-displayfd 1" the server picks a free display and prints its number on standard
    // output, so "99\n" becomes ":99". False means that it did not start, printed no number or
    // never answered a client.
    bool start() {
        process_.start("Xvfb",
                       {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        if (!process_.waitForStarted(10000)) return false;
        // A hundred waits of 100 ms give the server about ten seconds to print its line.
        for (int i = 0; i < 100 && !process_.canReadLine(); ++i) process_.waitForReadyRead(100);
        const QByteArray number = process_.readLine().trimmed();
        if (number.isEmpty()) return false;
        display_ = ":" + number;
        // Taking connections, as a client sees it.
        QProcess probe;
        // The display is set for the probe alone; the test's own DISPLAY stays as it is until the
        // caller changes it.
        probe.setProcessEnvironment([this] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", QString::fromLatin1(display_));
            return env;
        }());
        for (int i = 0; i < 100; ++i) {
            probe.start("xdotool", {"getdisplaygeometry"});
            if (probe.waitForFinished(5000) && probe.exitCode() == 0) return true;
            QTest::qWait(100);
        }
        return false;
    }
    QByteArray display() const { return display_; }
    // Asks politely first and kills only after five seconds. The last wait lets a killed server be
    // collected before the QProcess member is destroyed.
    ~XServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    QByteArray display_;
};

// The povray processes working in a folder.
QList<qint64> povraysIn(const QString& folder) {
    // startOutsideProgram's result is used here only for success or error text, so the process is
    // found by name and working folder. The folder keeps povrays started elsewhere out of the
    // list.
    QList<qint64> found;
    // The kernel reports a working folder with symbolic links resolved, so the wanted path must be
    // resolved too before comparing.
    const QString wanted = QDir(folder).canonicalPath();
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        // Entries that are not process numbers, such as "self", convert to 0 and are skipped. No
        // returned number is therefore ever 0.
        if (pid.toLongLong() <= 0) continue;
        QFile comm("/proc/" + pid + "/comm");
        // The comm file ends with a newline, hence the trimming. A process that ended since the
        // listing fails to open and is passed over.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "povray") continue;
        if (QFileInfo("/proc/" + pid + "/cwd").symLinkTarget() == wanted) found << pid.toLongLong();
    }
    return found;
}

// Clicks every povray window once.
bool clickRenderWindows() {
    // xdotool finds the server through the inherited DISPLAY, so this works only while the caller
    // has it set.
    QProcess search;
    search.start("xdotool", {"search", "--class", "povray"});
    if (!search.waitForFinished(10000)) return false;
    bool clicked = false;
    for (const QByteArray& window : search.readAllStandardOutput().split('\n')) {
        if (window.trimmed().isEmpty()) continue;
        // The click goes to a point 5 pixels inside the window's corner. The |= keeps an earlier
        // success and still runs the command for each remaining window.
        clicked |= QProcess::execute("xdotool", {"mousemove", "--window", window.trimmed(), "5",
                                                 "5", "click", "1"}) == 0;
    }
    return clicked;
}

}  // namespace

// Qt Test runs the private slots in order of declaration and calls a slot once for each row made
// by its namesake ending in _data. Column names and types there must match the QFETCH lines.
class RendererTest : public QObject {
    Q_OBJECT

private slots:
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
    void otherCommandLinesFail_data();
    void otherCommandLinesFail();
    void missingSceneFails();
    void missingPovrayFails();
};

void RendererTest::initTestCase() {
    // No render window (it would wait for a click) and no X connection.
    qunsetenv("DISPLAY");
    // A skip here skips the whole test class, even the tests that start no process.
    if (QStandardPaths::findExecutable("povray").isEmpty()) QSKIP("povray is not installed");
}

// Every test starts without a display, whatever an earlier one left.
void RendererTest::init() { qunsetenv("DISPLAY"); }

void RendererTest::launchArguments_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("throughStandardStreams");
    QTest::addColumn<QString>("picture");

    // The two lists differ only in the display and pause switches, which are on with a display and
    // off without one. The quotes around paths are part of the argument and are read by povray,
    // not by a shell.
    const QStringList window{"+D", "+P", "+FN", "+L\"/inc\""};
    const QStringList none{"-D", "-P", "+FN", "+L\"/inc\""};
    QTest::newRow("with a display")
        << "/s/axe.pov" << true << window + QStringList{"+I\"./axe.pov\"", "+O\"./axe.png\""}
        << false << "/s/axe.png";
    QTest::newRow("without a display")
        << "/s/axe.pov" << false << none + QStringList{"+I\"./axe.pov\"", "+O\"./axe.png\""}
        << false << "/s/axe.png";
    // The "./" in front keeps the dash from being the first character of the file name.
    QTest::newRow("leading dash stays a name")
        << "/s/-W1.pov" << false << none + QStringList{"+I\"./-W1.pov\"", "+O\"./-W1.png\""}
        << false << "/s/-W1.png";
    QTest::newRow("blanks and shell characters")
        << "/a b/x; $(y) `z` & | ' .txt" << false
        << none + QStringList{"+I\"./x; $(y) `z` & | ' .txt\"", "+O\"./x; $(y) `z` & | ' .png\""}
        << false << "/a b/x; $(y) `z` & | ' .png";
    QTest::newRow("no extension") << "/s/axe" << false
                                  << none + QStringList{"+I\"./axe\"", "+O\"./axe.png\""} << false
                                  << "/s/axe.png";
    // A name with a double quote cannot stand between double quotes, so the scene is fed through
    // standard input and the picture taken from standard output. Backslashes and non-ASCII letters
    // below take the same way.
    QTest::newRow("double quote") << "/s/a\"b.pov" << false
                                  << none + QStringList{"+I/dev/stdin", "+O-"} << true
                                  << "/s/a\"b.png";
    QTest::newRow("backslash") << "/s/a\\s.pov" << false
                               << none + QStringList{"+I/dev/stdin", "+O-"} << true
                               << "/s/a\\s.png";
    QTest::newRow("non-ascii") << u"/s/äxe.pov"_s << true
                               << window + QStringList{"+I/dev/stdin", "+O-"} << true
                               << u"/s/äxe.png"_s;
}

void RendererTest::launchArguments() {
    QFETCH(QString, scene);
    QFETCH(bool, display);
    QFETCH(QStringList, arguments);
    QFETCH(bool, throughStandardStreams);
    QFETCH(QString, picture);

    // No row's file is created, so the launch has to be worked out from the names alone.
    const torvek::PovrayLaunch launch = torvek::povrayLaunch(scene, "/inc", display);
    QCOMPARE(launch.error, QString());
    QCOMPARE(launch.arguments, arguments);
    QCOMPARE(launch.workingDirectory, QFileInfo(scene).absolutePath());
    QCOMPARE(launch.outputPicture, picture);
    // For the stream rows the full paths of scene and picture must appear as redirections; for the
    // others both must be empty.
    QCOMPARE(launch.standardInput, throughStandardStreams ? scene : QString());
    QCOMPARE(launch.standardOutput, throughStandardStreams ? picture : QString());
}

void RendererTest::awkwardNamesGetTheirPictures_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("picture");

    // The picture column is a bare name, because the picture is expected in the scene's own
    // folder.
    auto row = [](const char* tag, const QString& folder, const QString& scene,
                  const QString& picture) { QTest::newRow(tag) << folder << scene << picture; };
    row("plain", "scenes", "axe.pov", "axe.png");
    row("blanks", "my scenes", "battle axe.pov", "battle axe.png");
    row("leading blank", "s", " axe.pov", " axe.png");
    row("double quotes", "s", "the \"axe\".pov", "the \"axe\".png");
    row("single quotes", "s", "it's.pov", "it's.png");
    // This and the next rows hold characters that a shell would act on. A picture under exactly
    // the same name shows that nothing interpreted them.
    row("semicolon", "s", "a;b.pov", "a;b.png");
    row("dollar", "s", "$HOME$(id).pov", "$HOME$(id).png");
    row("parentheses", "s", "axe (2).pov", "axe (2).png");
    row("backtick", "s", "`id`.pov", "`id`.png");
    row("ampersand and bar", "s", "a&b|c.pov", "a&b|c.png");
    row("leading dash", "s", "-W1.pov", "-W1.png");
    row("leading plus", "s", "+W1.pov", "+W1.png");
    row("non-ascii", "s", u"Äxt ünd 斧.pov"_s, u"Äxt ünd 斧.png"_s);
    row("everything", u"\"Ä\" & 'b' $(c)"_s, u"-\"x\" 'y' ;$()`&| ü.pov"_s,
        u"-\"x\" 'y' ;$()`&| ü.png"_s);
    // This name has the form of a setting in a povray INI file, yet must be taken as a scene.
    row("ini-like", "s", "Input_File_Name=x.pov", "Input_File_Name=x.png");
    row("hash and percent", "s", "#1 %d.pov", "#1 %d.png");
    row("backslash", "s", "back\\slash.pov", "back\\slash.png");
    row("tab", "s", "a\tb.pov", "a\tb.png");
    row("text file", "s", "axe.txt", "axe.png");
    row("no extension", "s", "axe", "axe.png");
}

void RendererTest::awkwardNamesGetTheirPictures() {
    QFETCH(QString, folder);
    QFETCH(QString, scene);
    QFETCH(QString, picture);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folder));
    const QString place = dir.filePath(folder);
    QVERIFY(writeFile(QDir(place).filePath(scene), kScene));

    // Goes the full way from path to command line to process, so quoting on one side and parsing
    // on the other are tested together.
    const auto result = torvek::startOutsideProgram(
        torvek::rendererCommandLine(QDir(place).filePath(scene).toStdString()));
    QVERIFY2(result.ok(), result.error().c_str());
    // Not waited for: the picture turns up when povray is done.
    QTRY_VERIFY_WITH_TIMEOUT(isPicture(QDir(place).filePath(picture)), 60000);
    // Two files are the scene and its picture. A leftover or a second picture under a misread name
    // would raise the count, and hidden files count too.
    QCOMPARE(QDir(place).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void RendererTest::renderWindowStaysUntilClosed_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("pictureBeforeClosing");

    // povray writes a picture it was given a name for when it is done; one
    // it writes to its standard output, when it ends.
    QTest::newRow("name povray reads") << "axe.pov" << true;
    QTest::newRow("name povray cannot read") << u"äxe.pov"_s << false;
}

void RendererTest::renderWindowStaysUntilClosed() {
    QFETCH(QString, scene);
    QFETCH(bool, pictureBeforeClosing);
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty()) {
        QSKIP("needs Xvfb and xdotool");
    }
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(scene), kScene));
    const QString picture = dir.filePath(QFileInfo(scene).completeBaseName() + ".png");
    // Declared after the temporary folder and so destroyed before it, also when a failing check
    // leaves the function early.
    XServer x;
    QVERIFY(x.start());
    // Must come before the start, since povray gets its display from the inherited environment.
    qputenv("DISPLAY", x.display());
    const auto result =
        torvek::startOutsideProgram(torvek::rendererCommandLine(dir.filePath(scene).toStdString()));
    QVERIFY2(result.ok(), result.error().c_str());

    QTRY_COMPARE_WITH_TIMEOUT(povraysIn(dir.path()).size(), 1, 30000);
    // Should the process have gone already, this gives 0, which povraysIn cannot return, so the
    // comparison below fails instead of matching by chance.
    const qint64 pid = povraysIn(dir.path()).value(0);
    // A picture that should appear can be polled for, but one that should be absent cannot, so the
    // second row gives povray three seconds to render and then checks that it still waits.
    if (pictureBeforeClosing)
        QTRY_VERIFY_WITH_TIMEOUT(isPicture(picture), 60000);
    else
        QTest::qWait(3000);
    QCOMPARE(povraysIn(dir.path()), QList<qint64>{pid});  // held open
    QCOMPARE(isPicture(picture), pictureBeforeClosing);

    // The user closes the window with a click (povray may not listen yet
    // right after the picture is written).
    bool clicked = false;
    // Up to 40 rounds with half a second between them allow at least 20 seconds for povray to
    // react. One successful click in any round is enough, as later rounds may find no window.
    for (int i = 0; i < 40 && !povraysIn(dir.path()).isEmpty(); ++i) {
        clicked |= clickRenderWindows();
        QTest::qWait(500);
    }
    qunsetenv("DISPLAY");
    QVERIFY(clicked);
    QVERIFY(povraysIn(dir.path()).isEmpty());
    // In the row using standard output the picture is complete only once povray has ended, so this
    // check must follow the closing.
    QTRY_VERIFY_WITH_TIMEOUT(isPicture(picture), 20000);
}

// Starts povray directly from the launch's arguments, so that its exit code and error output can
// be checked.
void RendererTest::includeFolderWithAwkwardNameIsSearched() {
    QTemporaryDir dir;
    const QString includes = dir.filePath("inc with blanks; $(x) & 'q' (1)");
    QVERIFY(QDir().mkpath(includes));
    QVERIFY(writeFile(includes + "/probe.inc", "#declare ProbeColour = rgb <0, 1, 0>;\n"));
    const QString scene = dir.filePath("probe.pov");
    // The include file lies in a subfolder while povray works in the scene's folder, so only the
    // library path can lead to it. Without ProbeColour the scene would not parse and the exit code
    // would not be 0.
    QVERIFY(writeFile(
        scene, kScene + "#include \"probe.inc\"\nplane { y, -1 pigment { ProbeColour } }\n"));

    const torvek::PovrayLaunch launch = torvek::povrayLaunch(scene, includes, false);
    QCOMPARE(launch.error, QString());
    QProcess povray;
    povray.setProgram(QStandardPaths::findExecutable("povray"));
    povray.setArguments(launch.arguments);
    povray.setWorkingDirectory(launch.workingDirectory);
    povray.start();
    QVERIFY(povray.waitForFinished(60000));
    // On failure the last 2000 bytes of povray's messages are shown, where the parse error stands.
    QVERIFY2(povray.exitCode() == 0, povray.readAllStandardError().right(2000).constData());
    QVERIFY(isPicture(launch.outputPicture));
}

void RendererTest::includeFolderPovrayCannotReadIsRefused() {
    // A scene with such a name can go through standard input, but an include folder has to be
    // named in an argument. The launch must therefore report an error that quotes the folder.
    for (const QString& folder : {u"/opt/ä"_s, u"/opt/\"x\""_s, u"/opt/a\\s"_s}) {
        const torvek::PovrayLaunch launch = torvek::povrayLaunch("/s/axe.pov", folder, false);
        QVERIFY(launch.error.contains(folder));
    }
}

// The scenes name "jewels.inc", which Torvek brings along.
void RendererTest::ourIncludeFolderIsOnTheLibraryPath() {
    const QString includes = torvek::povrayIncludeFolder();
    QVERIFY(!includes.isEmpty());
    if (!QFileInfo::exists(includes + "/jewels.inc"))
        QSKIP("jewels.inc is not in the include folder yet");
    QTemporaryDir dir;
    const QString scene = dir.filePath("jewel.pov");
    QVERIFY(writeFile(scene, kScene + "#include \"jewels.inc\"\n"));
    // Unlike the test with the awkward folder, this one uses the normal start, so the include
    // folder has to be added along that path.
    const auto result =
        torvek::startOutsideProgram(torvek::rendererCommandLine(scene.toStdString()));
    QVERIFY2(result.ok(), result.error().c_str());
    QTRY_VERIFY_WITH_TIMEOUT(isPicture(dir.filePath("jewel.png")), 60000);
}

void RendererTest::otherCommandLinesFail_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::newRow("empty") << "";
    QTest::newRow("another program") << "notepad.exe C:\\axe.pov";
    // The constants are turned into strings by pointer and length, so no terminating null is
    // relied on.
    QTest::newRow("renderer without a scene") << QString::fromUtf8(
        torvek::kRendererCommandPrefix.data(), torvek::kRendererCommandPrefix.size());
    QTest::newRow("renderer without its switch")
        << QString::fromUtf8(torvek::kRendererProgram.data(), torvek::kRendererProgram.size()) +
               " /tmp/axe.pov";
    QTest::newRow("shell command") << "sh -c 'touch /tmp/torvek-must-not-exist'";
}

void RendererTest::otherCommandLinesFail() {
    QFETCH(QString, commandLine);
    const auto result = torvek::startOutsideProgram(commandLine.toStdString());
    QVERIFY(!result.ok());
    // The refused command line must come back unchanged in the message; the empty row expects a
    // pair of quotes with nothing between them.
    QCOMPARE(message(result), "Could not start \"" + commandLine +
                                  "\": on this system only the POV-Ray renderer can be started.");
}

void RendererTest::missingSceneFails() {
    QTemporaryDir dir;
    const QString scene = dir.filePath("gone.pov");
    // The folder exists and only the file is absent. The error must come from the call itself, not
    // from a povray that fails later.
    const auto result =
        torvek::startOutsideProgram(torvek::rendererCommandLine(scene.toStdString()));
    QVERIFY(!result.ok());
    QCOMPARE(message(result), "Could not render " + scene + ": there is no such file.");
}

void RendererTest::missingPovrayFails() {
    QTemporaryDir dir;
    const QString scene = dir.filePath("axe.pov");
    QVERIFY(writeFile(scene, kScene));
    const QByteArray path = qgetenv("PATH");
    // The temporary folder holds just the scene, so a search along PATH finds no povray. PATH is
    // put back before the checks, because a failing check returns at once.
    qputenv("PATH", dir.path().toUtf8());
    const auto result =
        torvek::startOutsideProgram(torvek::rendererCommandLine(scene.toStdString()));
    qputenv("PATH", path);
    QVERIFY(!result.ok());
    QVERIFY2(message(result).contains("POV-Ray 3.7 (the program povray) is not installed"),
             qPrintable(message(result)));
    QVERIFY(!QFileInfo::exists(dir.filePath("axe.png")));
}

// The main function creates no GUI application, so the test program itself needs no display. The
// moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RendererTest)
#include "RendererTest.moc"
