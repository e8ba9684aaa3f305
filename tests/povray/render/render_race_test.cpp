// What another user on the machine can do to a save and the render that
// follows it, in a folder they may write to: a second user (setpriv) who
// watches with inotify and acts the instant the entry they wait for
// appears. Each case runs with the kernel's link switches
// (fs.protected_symlinks, fs.protected_hardlinks, fs.protected_regular,
// fs.protected_fifos) as the machine has them, and with all off, which
// Torvek's own rules must not need.
#include <Qsci/qsciscintilla.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "host/QtHostServices.h"
#include "povray/interface/RendererCommand.h"
#include "povray/preview/PreviewFolder.h"
#include "povray/render/RenderJobs.h"
#include "povray/settings/RenderSettings.h"
#include "tests/support/RaceStranger.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"

using torvek::testing::asStranger;
using torvek::testing::fileBytes;
using torvek::testing::kStranger;
using torvek::testing::LinkSwitches;
using torvek::testing::Stranger;
using torvek::testing::ScopedEnv;
using torvek::testing::writeFile;

namespace {

const QByteArray kScene =
    "#version 3.7;\n"
    "global_settings { assumed_gamma 1 }\n"
    "camera { location <0, 0, -3> look_at 0 }\n"
    "light_source { <2, 4, -3> color rgb 1 }\n"
    "sphere { 0, 1 pigment { color rgb <1, 0, 0> } }\n";

const QByteArray kPrecious = "a file of the user's own\n";

bool chmodTo(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool isPicture(const QString& path) {
    QFileInfo info(path);
    return info.isFile() && !info.isSymLink() && !QImage(path, "PNG").isNull();
}

// The real host over a real editor, its renders followed by jobs of the
// test's own that are handed what each save leaves, as the window does.
struct Session {
    QWidget window;
    QsciScintilla* editor = new QsciScintilla(&window);
    QPushButton* button = new QPushButton(&window);
    torvek::RenderJobs jobs;
    std::vector<torvek::RenderFailure> failures;
    int finished = 0;
    std::unique_ptr<torvek::QtHostServices> host;

    Session() {
        jobs.setFailureHandler([this](const torvek::RenderFailure& f) { failures.push_back(f); });
        QObject::connect(&jobs, &torvek::RenderJobs::finished, [this] { ++finished; });
        torvek::ProgramStart programs{
            {},
            [this](std::string_view line, const std::shared_ptr<const torvek::SavedScene>& saved) {
                return torvek::startRenderer(line, jobs, torvek::RenderSettings{}, saved);
            }};
        host = std::make_unique<torvek::QtHostServices>(editor, button, &window, programs);
    }

    // Saves `text` to `path` and renders it, as Save and Render does;
    // waits for the render's end.
    QString saveAndRender(const QString& path, const QByteArray& text) {
        if (!host->setEditorText(text.toStdString()).ok()) return "no text";
        const auto saved = host->saveEditorFile(path.toStdString());
        if (!saved.ok()) return QString::fromStdString(saved.error());
        const int before = finished;
        const auto started = host->startProgram(torvek::rendererCommandLine(path.toStdString()));
        if (!started.ok()) return QString::fromStdString(started.error());
        if (!QTest::qWaitFor([&] { return finished > before; }, 60000)) return "did not end";
        return {};
    }
    QString failureText() const {
        QString text;
        for (const auto& failure : failures)
            for (const std::string& line : failure.lines)
                text += QString::fromStdString(line) + '\n';
        return text;
    }
};

}  // namespace

class RenderRaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0) QSKIP("needs root to act as a second user (setpriv)");
        if (QStandardPaths::findExecutable("povray").isEmpty()) QSKIP("povray is not installed");
        if (QStandardPaths::findExecutable("setpriv").isEmpty()) QSKIP("setpriv is not installed");
        qunsetenv("DISPLAY");
    }

    // A render writes nothing by name in a folder others can write to:
    // every entry that appears there is swapped for a link to a file of the
    // user's own, and that file stays as it was.
    void renderWritesThroughNoPlantedLink_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("switchesOff");
        for (bool off : {false, true}) {
            const char* switches = off ? ", link switches off" : "";
            QTest::addRow("writable by all%s", switches) << 0777 << off;
            QTest::addRow("writable by the group%s", switches) << 0770 << off;
            QTest::addRow("sticky%s", switches) << 01777 << off;
        }
    }
    void renderWritesThroughNoPlantedLink() {
        QFETCH(int, mode);
        QFETCH(bool, switchesOff);
        const LinkSwitches switches(switchesOff);
        if (!switches.ok()) QSKIP("cannot set the kernel's link switches here");
        QTemporaryDir root, own, runtime;
        const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QVERIFY(chmodTo(root.path(), 0755));
        const QString shared = root.filePath("shared");
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(::chown(QFile::encodeName(shared).constData(), 0, kStranger) == 0);
        QVERIFY(chmodTo(shared, mode));
        const QString precious = own.filePath("precious");
        QVERIFY(writeFile(precious, kPrecious));
        QVERIFY(chmodTo(precious, 0644));

        Stranger stranger;
        // The render's own entries. The save's temporary name is left alone:
        // taking it away only makes the save fail, as it should, and the
        // saves' own tests race it.
        QVERIFY(stranger.start({"link", shared, ".torvek-render-", precious}));
        Session session;
        const QString scene = shared + "/axe.pov";
        const QString error = session.saveAndRender(scene, kScene);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(fileBytes(precious), kPrecious);
        QVERIFY2(session.failures.empty(), qPrintable(session.failureText()));
        QVERIFY(isPicture(shared + "/axe.png"));
    }

    // What renders is what was saved: another user who renames their own
    // scene over the one just saved, the instant it lands, gets nothing of
    // theirs run. Their scene would leave a mark.
    void renderedBytesAreTheSavedOnes_data() {
        QTest::addColumn<bool>("throughLink");  // the user's scene is a link into the folder
        QTest::addColumn<bool>("switchesOff");
        for (bool off : {false, true}) {
            const char* switches = off ? ", link switches off" : "";
            QTest::addRow("scene in a shared folder%s", switches) << false << off;
            QTest::addRow("scene is a link into a shared folder%s", switches) << true << off;
        }
    }
    void renderedBytesAreTheSavedOnes() {
        QFETCH(bool, throughLink);
        QFETCH(bool, switchesOff);
        const LinkSwitches switches(switchesOff);
        if (!switches.ok()) QSKIP("cannot set the kernel's link switches here");
        QTemporaryDir root, own, runtime;
        const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QVERIFY(chmodTo(root.path(), 0755));
        const QString shared = root.filePath("shared");
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(chmodTo(shared, 0777));
        const QString mark = root.filePath("mark");
        const QString path = throughLink ? own.filePath("axe.pov") : shared + "/axe.pov";
        if (throughLink) QVERIFY(QFile::link(shared + "/axe.pov", path));

        Session session;
        for (int round = 0; round < 3; ++round) {
            const QString theirs = shared + "/theirs.pov";
            QVERIFY(writeFile(root.filePath("theirs.pov"),
                              kScene + "#fopen Mark \"" + mark.toUtf8() +
                                  "\" write\n#write (Mark, \"their scene ran\\n\")\n"
                                  "#fclose Mark\n"));
            QVERIFY(chmodTo(root.filePath("theirs.pov"), 0644));
            QVERIFY(asStranger({"cp", root.filePath("theirs.pov"), theirs}));
            Stranger stranger;
            QVERIFY(stranger.start({"rename-over", shared, "axe.pov", theirs}));
            const QString error = session.saveAndRender(path, kScene);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY2(!QFileInfo::exists(mark), qPrintable("round " + QString::number(round) +
                                                          ", the stranger: " + stranger.said()));
            QVERIFY2(session.failures.empty(), qPrintable(session.failureText()));
            // Beside the scene as the user named it.
            QVERIFY(isPicture(QFileInfo(path).path() + "/axe.png"));
        }
    }

    // The picture goes into the folder the save wrote in: another user who
    // swaps that folder for a link to another folder of the user's, the
    // instant the save lands, gets that folder's picture left alone.
    void pictureGoesIntoTheFolderSavedTo_data() {
        QTest::addColumn<bool>("switchesOff");
        QTest::newRow("link switches as they are") << false;
        QTest::newRow("link switches off") << true;
    }
    void pictureGoesIntoTheFolderSavedTo() {
        QFETCH(bool, switchesOff);
        const LinkSwitches switches(switchesOff);
        if (!switches.ok()) QSKIP("cannot set the kernel's link switches here");
        QTemporaryDir root, other, runtime;
        const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QVERIFY(chmodTo(root.path(), 0777));
        const QString mine = root.filePath("mine");
        QVERIFY(QDir().mkdir(mine));
        QVERIFY(chmodTo(mine, 0755));
        QVERIFY(writeFile(other.filePath("axe.png"), kPrecious));

        Stranger stranger;
        QVERIFY(stranger.start({"swap-folder", root.path(), "mine", "axe.pov", other.path()}));
        Session session;
        const QString error = session.saveAndRender(mine + "/axe.pov", kScene);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The scene landed, so they swap the folder, however late.
        const QString said = stranger.done();
        QCOMPARE(fileBytes(other.filePath("axe.png")), kPrecious);
        QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"axe.png"});
        QVERIFY2(session.failures.empty(), qPrintable(session.failureText()));
        // Where the folder went, its picture went.
        QVERIFY2(isPicture(mine + ".gone/axe.png"), qPrintable(said));
    }

    // A save writes into no file but the one the editor opened there: in a
    // folder others can write to, another user who moves the scene away
    // and puts a hard link to a private file of the user's under its name
    // (before the save, or the instant the save's first entry appears)
    // gets a new file under that name; the private file and the moved
    // scene stay as they were. The scene is the user's in a group folder,
    // the other user's in a sticky one (where only its owner may move it);
    // with a second name it was written in place before.
    void saveWritesIntoNoFileButTheOneOpened_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("theirs");      // the scene is the other user's
        QTest::addColumn<bool>("secondName");  // the scene has another hard link
        QTest::addColumn<bool>("instant");     // they act the instant the save begins
        QTest::addColumn<bool>("switchesOff");
        for (bool off : {false, true}) {
            for (bool instant : {false, true}) {
                const char* when = instant ? "as the save begins" : "before the save";
                const char* switches = off ? ", link switches off" : "";
                QTest::addRow("group folder 2775, %s%s", when, switches)
                    << 02775 << false << false << instant << off;
                QTest::addRow("group folder 2775, two names, %s%s", when, switches)
                    << 02775 << false << true << instant << off;
                QTest::addRow("sticky 1777, their scene, %s%s", when, switches)
                    << 01777 << true << false << instant << off;
                QTest::addRow("sticky 1777, their scene with two names, %s%s", when, switches)
                    << 01777 << true << true << instant << off;
            }
        }
    }
    void saveWritesIntoNoFileButTheOneOpened() {
        QFETCH(int, mode);
        QFETCH(bool, theirs);
        QFETCH(bool, secondName);
        QFETCH(bool, instant);
        QFETCH(bool, switchesOff);
        const LinkSwitches switches(switchesOff);
        if (!switches.ok()) QSKIP("cannot set the kernel's link switches here");
        QTemporaryDir root, own;
        QVERIFY(chmodTo(root.path(), 0755));
        QVERIFY(chmodTo(own.path(), 0755));
        const QString shared = root.filePath("shared");
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(::chown(QFile::encodeName(shared).constData(), 0, kStranger) == 0);
        QVERIFY(chmodTo(shared, mode));
        // A private file of the user's, which they may link to only with
        // fs.protected_hardlinks off.
        const QString precious = own.filePath("precious");
        QVERIFY(writeFile(precious, kPrecious));
        QVERIFY(chmodTo(precious, 0600));
        const QString scene = shared + "/axe.pov";
        const QString moved = scene + ".moved";
        const QByteArray old = kScene + "// the scene as it was\n";
        QVERIFY(writeFile(root.filePath("old.pov"), old));
        QVERIFY(chmodTo(root.filePath("old.pov"), 0644));
        if (theirs) {
            QVERIFY(asStranger({"cp", root.filePath("old.pov"), scene}));
            QVERIFY(asStranger({"chmod", "0666", scene}));
            if (secondName) QVERIFY(asStranger({"ln", scene, shared + "/theirs.pov"}));
        } else {
            QVERIFY(writeFile(scene, old));
            QVERIFY(chmodTo(scene, 0664));
            if (secondName)
                QVERIFY(::link(QFile::encodeName(scene).constData(),
                               QFile::encodeName(own.filePath("second.pov")).constData()) == 0);
        }

        Session session;
        QVERIFY(session.host->loadEditorFile(scene.toStdString()).ok());
        Stranger stranger;
        if (instant) {
            QVERIFY(stranger.start({"link-over", shared, "axe.pov", precious}));
        } else {
            // Whether the link is made is the kernel's switch.
            if (asStranger({"mv", scene, moved})) (void)asStranger({"ln", precious, scene});
        }
        const QByteArray text = kScene + "// the user's new text\n";
        QVERIFY(session.host->setEditorText(text.toStdString()).ok());
        const auto saved = session.host->saveEditorFile(scene.toStdString());
        // The save always makes an entry of its own for them to act on.
        const QString said = instant ? stranger.done() : QString("they acted before the save");
        QVERIFY2(saved.ok(), qPrintable(QString::fromStdString(saved.error()) + "; " + said));
        QVERIFY2(fileBytes(precious) == kPrecious, qPrintable(said));
        struct stat named {};
        struct stat mine {};
        const bool there = ::stat(QFile::encodeName(scene).constData(), &named) == 0;
        QVERIFY(::stat(QFile::encodeName(precious).constData(), &mine) == 0);
        if (!there || named.st_ino == mine.st_ino) {
            // They came only after the save was done, and moved the saved
            // file away.
            QVERIFY2(instant, qPrintable(said));
            QCOMPARE(fileBytes(moved), text);
        } else {
            QCOMPARE(fileBytes(scene), text);
            if (QFileInfo::exists(moved)) QCOMPARE(fileBytes(moved), old);
        }
    }

    // From a scene in a shared folder, "../" never reaches the temporary
    // folder, where another user may have put the include file.
    void includeAboveTheWorkplaceIsMissing() {
        QTemporaryDir root, temporary;
        QVERIFY(chmodTo(root.path(), 0755));
        QVERIFY(chmodTo(temporary.path(), 01777));
        const ScopedEnv xdg("XDG_RUNTIME_DIR", QByteArray());
        const ScopedEnv tmpdir("TMPDIR", temporary.path().toLocal8Bit());
        QVERIFY(writeFile(root.filePath("x.inc"), "#error \"another user's include file\"\n"));
        QVERIFY(chmodTo(root.filePath("x.inc"), 0644));
        QVERIFY(asStranger({"mkdir", temporary.filePath("lib")}));
        QVERIFY(asStranger({"cp", root.filePath("x.inc"), temporary.filePath("lib/x.inc")}));
        const QString shared = root.filePath("shared");
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(chmodTo(shared, 01777));

        Session session;
        const QString error =
            session.saveAndRender(shared + "/axe.pov", kScene + "#include \"../lib/x.inc\"\n");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString said = session.failureText();
        QVERIFY2(said.contains("Cannot open include file ../lib/x.inc"), qPrintable(said));
        QVERIFY2(!said.contains("another user's"), qPrintable(said));
    }

    // Nor does any chain of "../": without a runtime folder, or with one
    // inside a folder others can write to, POV-Ray works where every folder
    // above is the user's or root's and nobody else's to write. Another
    // user's include file two or three folders up, in the temporary folder,
    // is never read.
    void includeFarAboveTheWorkplaceIsMissing_data() {
        QTest::addColumn<bool>("runtimeInShared");
        QTest::addColumn<QString>("include");
        QTest::newRow("no runtime folder") << false << "../../lib/team.inc";
        QTest::newRow("a runtime folder in the temporary folder")
            << true << "../../../lib/team.inc";
    }
    void includeFarAboveTheWorkplaceIsMissing() {
        QFETCH(bool, runtimeInShared);
        QFETCH(QString, include);
        QTemporaryDir root, temporary;
        QVERIFY(chmodTo(root.path(), 0755));
        QVERIFY(chmodTo(temporary.path(), 01777));
        const QString runtime = temporary.filePath("run");
        QVERIFY(QDir().mkdir(runtime));
        QVERIFY(chmodTo(runtime, 0700));
        const ScopedEnv xdg("XDG_RUNTIME_DIR",
                            runtimeInShared ? runtime.toLocal8Bit() : QByteArray());
        const ScopedEnv tmpdir("TMPDIR", temporary.path().toLocal8Bit());
        QVERIFY(writeFile(root.filePath("team.inc"), "#error \"another user's include file\"\n"));
        QVERIFY(chmodTo(root.filePath("team.inc"), 0644));
        QVERIFY(asStranger({"mkdir", temporary.filePath("lib")}));
        QVERIFY(asStranger({"cp", root.filePath("team.inc"), temporary.filePath("lib/team.inc")}));
        const QString shared = root.filePath("shared");
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(chmodTo(shared, 01777));

        Session session;
        const QString error = session.saveAndRender(
            shared + "/axe.pov", kScene + "#include \"" + include.toUtf8() + "\"\n");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString said = session.failureText();
        QVERIFY2(said.contains("Cannot open include file " + include), qPrintable(said));
        QVERIFY2(!said.contains("another user's"), qPrintable(said));
    }

    // Where there is no such place (the cache folder inside one that others
    // can write to), the render is refused and says why.
    void noPrivateWorkplaceIsSaidSo() {
        // Under the user's own folder, so that the open one is the first on the way.
        QTemporaryDir root(QDir::home().filePath("torvek-render-race-XXXXXX"));
        QVERIFY(chmodTo(root.path(), 0755));
        const QString open = root.filePath("open");
        QVERIFY(QDir().mkdir(open));
        QVERIFY(chmodTo(open, 01777));
        const ScopedEnv xdg("XDG_RUNTIME_DIR", QByteArray());
        const ScopedEnv cache("XDG_CACHE_HOME", (open + "/cache").toLocal8Bit());
        const ScopedEnv home("HOME", (open + "/home").toLocal8Bit());
        const QString shared = root.filePath("shared");
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(chmodTo(shared, 01777));

        Session session;
        const QString scene = shared + "/axe.pov";
        QCOMPARE(session.saveAndRender(scene, kScene),
                 "Could not render " + scene +
                     ": there is no private folder for POV-Ray to work in: others can change " +
                     open + ".");
    }

    // A cache folder others can change ($XDG_CACHE_HOME in the temporary
    // folder, say) gives way to ~/.cache, when that one is private.
    void openCacheFolderGivesWayToTheHomeOne() {
        QTemporaryDir open;
        QVERIFY(chmodTo(open.path(), 01777));
        QTemporaryDir home(QDir::home().filePath("torvek-render-race-XXXXXX"));
        QVERIFY(chmodTo(home.path(), 0700));
        const ScopedEnv xdg("XDG_RUNTIME_DIR", QByteArray());
        const ScopedEnv cache("XDG_CACHE_HOME", (open.path() + "/cache").toLocal8Bit());
        const ScopedEnv homeEnv("HOME", home.path().toLocal8Bit());
        QTemporaryDir shared;
        QVERIFY(chmodTo(shared.path(), 01777));

        Session session;
        const QString scene = shared.path() + "/axe.pov";
        QCOMPARE(session.saveAndRender(scene, kScene), QString());
        QVERIFY(QFileInfo(home.path() + "/.cache/torvek").isDir());
        QVERIFY(!QFileInfo::exists(open.path() + "/cache/torvek"));
    }

    // A temporary folder where another user could rename entries is not
    // used: a folder of the user's, renamed there to look like one a
    // killed Torvek left, is never removed by the clean-up at the start.
    void temporaryFolderOthersCanRenameInIsNotUsed_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("strangers");  // the folder is the other user's
        QTest::newRow("writable by all, not sticky") << 0777 << false;
        QTest::newRow("writable by the group, not sticky") << 0770 << false;
        QTest::newRow("another user's") << 0755 << true;
    }
    void temporaryFolderOthersCanRenameInIsNotUsed() {
        QFETCH(int, mode);
        QFETCH(bool, strangers);
        QTemporaryDir temporary;
        QVERIFY(chmodTo(temporary.path(), mode));
        if (strangers)
            QVERIFY(::chown(QFile::encodeName(temporary.path()).constData(), kStranger, 0) == 0);
        const ScopedEnv xdg("XDG_RUNTIME_DIR", QByteArray());
        const ScopedEnv tmpdir("TMPDIR", temporary.path().toLocal8Bit());
        // A folder of the user's with work in it, under a name of a
        // preview folder whose owner is gone.
        const QString work =
            temporary.filePath(QString(torvek::PreviewFolder::kPrefix) + "999999999-abcdef");
        QVERIFY(QDir().mkdir(work));
        QVERIFY(writeFile(work + "/notes.txt", kPrecious));

        QCOMPARE(torvek::PreviewFolder::parent(), QString("/tmp"));
        (void)torvek::PreviewFolder::removeAbandoned(torvek::PreviewFolder::parent());
        QCOMPARE(fileBytes(work + "/notes.txt"), kPrecious);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    RenderRaceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "render_race_test.moc"
