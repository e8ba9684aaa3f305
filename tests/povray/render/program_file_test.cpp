// Where the program finds its render keeper and its POV-Ray include
// folder: in its build tree only while it runs from there; a copy of the
// program elsewhere (as a package's program is, built in a temporary
// folder that another user could make again) finds them beside itself or
// not at all, and says that the keeper is missing.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/SavedScene.h"
#include "povray/interface/RendererCommand.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/render/RenderJobs.h"
#include "tests/support/TestFiles.h"

using torvek::testing::writeFile;

namespace {

// What the program at `program` finds: its include folder, then what a
// render start says (of `scene`, when given, as Render starts it).
QStringList probe(const QString& program, const QString& scene = {}) {
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TORVEK_PROGRAM_FILE_PROBE", scene.isEmpty() ? "1" : scene);
    run.setProcessEnvironment(environment);
    run.start(program, QStringList{});
    if (!run.waitForFinished(30000)) return {"<did not end>"};
    return QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Whether nobody but this user and root can write to `folder` or any
// folder above it.
bool ownedPlace(const QString& folder) {
    for (QString at = QDir::cleanPath(folder);; at = QFileInfo(at).path()) {
        struct stat status {};
        if (::stat(QFile::encodeName(at).constData(), &status) != 0) return false;
        if ((status.st_uid != ::geteuid() && status.st_uid != 0) ||
            (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;
        if (at == "/") return true;
    }
}

// A copy of this program at `to`, with the build's POV-Ray engine beside it
// where an installed one has it, when the build has one (the render then
// goes on to its other files).
bool copyProgram(const QString& to) {
    constexpr auto exe = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) ||
        !QFile::copy(QCoreApplication::applicationFilePath(), to) || !QFile::setPermissions(to, exe))
        return false;
    const QString engine = QStringLiteral(TORVEK_POVRAY_ENGINE_FILE);
    if (engine.isEmpty()) return true;
    const QString beside = QDir::cleanPath(QFileInfo(to).absolutePath() + "/" +
                                           QStringLiteral(TORVEK_POVRAY_ENGINE_INSTALL_PATH));
    return QDir().mkpath(QFileInfo(beside).absolutePath()) && QFile::copy(engine, beside) &&
           QFile::setPermissions(beside, exe);
}

}  // namespace

class ProgramFileTest : public QObject {
    Q_OBJECT

private slots:
    void inTheBuildTreeItsFilesAreFound() {
        const QStringList said = probe(QCoreApplication::applicationFilePath());
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[0], QString(TORVEK_SOURCE_DIR "/resources/povray"));
        QVERIFY2(!said[1].contains("missing"), qPrintable(said[1]));
    }

    // The build tree's keeper and include folder are there, and still not
    // taken.
    void aCopyElsewhereNeverLooksInTheBuildTree() {
        QVERIFY(QFileInfo(TORVEK_SOURCE_DIR "/resources/povray").isDir());
        QTemporaryDir elsewhere;
        const QString program = elsewhere.filePath("bin/torvek");
        QVERIFY(copyProgram(program));
        const QStringList said = probe(program);
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[0], QString("<none>"));
        QCOMPARE(said[1], QString("Could not render /nowhere/axe.pov: Torvek's render keeper "
                                  "(torvek-render-keeper) is missing."));
    }

    void anInstalledCopyFindsItsFilesBesideItself() {
        // Under a folder that nobody else can write to, all the way up.
        QTemporaryDir prefix(QDir::home().filePath("torvek-program-file-XXXXXX"));
        QVERIFY(ownedPlace(prefix.path()));
        const QString program = prefix.filePath("bin/torvek");
        QVERIFY(copyProgram(program));
        const QString keeper = QDir::cleanPath(prefix.filePath("bin/" TORVEK_KEEPER_INSTALL_PATH));
        const QString includes =
            QDir::cleanPath(prefix.filePath("bin/" TORVEK_POVRAY_INSTALL_RELDIR));
        QVERIFY(QDir().mkpath(includes));
        QVERIFY(QDir().mkpath(QFileInfo(keeper).absolutePath()));
        QVERIFY(writeFile(keeper, "#!/bin/sh\nexit 0\n"));
        QVERIFY(QFile::setPermissions(keeper, QFile::ReadOwner | QFile::ExeOwner));
        const QStringList said = probe(program);
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[0], includes);
        QVERIFY2(!said[1].contains("missing"), qPrintable(said[1]));
    }

    // Under a folder others can write to, what lies beside a copy could be
    // another user's: it is not used, and the message says so.
    void aCopyUnderASharedFolderTrustsNothingBesideIt_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("writable by all") << "0777";
        QTest::newRow("writable by the group") << "0775";
        QTest::newRow("sticky, as /tmp") << "1777";
    }
    void aCopyUnderASharedFolderTrustsNothingBesideIt() {
        QFETCH(QString, mode);
        // The shared folder in a place of the user's own, so that it is the
        // first one on the way that others can change.
        QTemporaryDir home(QDir::home().filePath("torvek-program-file-XXXXXX"));
        QVERIFY(ownedPlace(home.path()));
        const QString shared = home.filePath("shared");
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), mode.toUInt(nullptr, 8)) == 0);
        const QString program = shared + "/bin/torvek";
        QVERIFY(copyProgram(program));
        const QString keeper = QDir::cleanPath(shared + "/bin/" TORVEK_KEEPER_INSTALL_PATH);
        const QString includes = QDir::cleanPath(shared + "/bin/" TORVEK_POVRAY_INSTALL_RELDIR);
        QVERIFY(QDir().mkpath(includes));
        QVERIFY(QDir().mkpath(QFileInfo(keeper).absolutePath()));
        QVERIFY(writeFile(keeper, "#!/bin/sh\nexit 0\n"));
        QVERIFY(QFile::setPermissions(keeper, QFile::ReadOwner | QFile::ExeOwner));
        const QStringList said = probe(program);
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[0], QString("<none>"));
        QCOMPARE(said[1],
                 "Could not render /nowhere/axe.pov: Torvek's render keeper "
                 "(torvek-render-keeper) is missing. The one at " +
                     keeper + " is not used: others can change " + shared + ".");
    }

    // Beside a copy in a place of the user's own, the include folder is
    // taken only when each file in it (and in folders inside it) is the
    // user's or root's and nobody else can write to it: otherwise POV-Ray
    // would run another user's jewels.inc. A render says why it was not.
    void aCopysIncludeFolderHoldsOnlyFilesOthersCannotChange_data() {
        QTest::addColumn<QString>("file");  // in the include folder
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("theirs");
        QTest::addColumn<bool>("link");  // a link to a file in /tmp
        QTest::addColumn<bool>("refused");
        QTest::newRow("own files") << "jewels.inc"
                                   << "0644" << false << false << false;
        QTest::newRow("another user's file") << "jewels.inc"
                                             << "0644" << true << false << true;
        QTest::newRow("writable by the group") << "jewels.inc"
                                               << "0664" << false << false << true;
        QTest::newRow("writable by all") << "jewels.inc"
                                         << "0646" << false << false << true;
        QTest::newRow("another user's file in a folder inside") << "more/gems.inc"
                                                                << "0644" << true << false << true;
        QTest::newRow("a link to a file in /tmp") << "jewels.inc"
                                                  << "0644" << false << true << true;
    }
    void aCopysIncludeFolderHoldsOnlyFilesOthersCannotChange() {
        QFETCH(QString, file);
        QFETCH(QString, mode);
        QFETCH(bool, theirs);
        QFETCH(bool, link);
        QFETCH(bool, refused);
        if (theirs && ::geteuid() != 0) QSKIP("needs root to give a file to another user");
        QTemporaryDir prefix(QDir::home().filePath("torvek-program-file-XXXXXX"));
        QVERIFY(ownedPlace(prefix.path()));
        const QString program = prefix.filePath("bin/torvek");
        QVERIFY(copyProgram(program));
        const QString includes =
            QDir::cleanPath(prefix.filePath("bin/" TORVEK_POVRAY_INSTALL_RELDIR));
        const QString path = includes + "/" + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QTemporaryDir elsewhere;  // in /tmp, which others can write to
        if (link) {
            QVERIFY(writeFile(elsewhere.filePath("jewels.inc"), "// gems\n"));
            QVERIFY(QFile::link(elsewhere.filePath("jewels.inc"), path));
        } else {
            QVERIFY(writeFile(path, "// gems\n"));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode.toUInt(nullptr, 8)) == 0);
            if (theirs) QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        }
        const QString scene = prefix.filePath("axe.pov");
        QVERIFY(writeFile(scene, "sphere { 0, 1 }\n"));

        const QStringList said = probe(program, scene);
        QCOMPARE(said.size(), 2);
        if (!refused) {
            QCOMPARE(said[0], includes);
            QVERIFY2(!said[1].contains("include folder"), qPrintable(said[1]));
            return;
        }
        QCOMPARE(said[0], QString("<none>"));
        QCOMPARE(said[1], "Could not render " + scene +
                              ": Torvek's POV-Ray include folder is missing. The one at " +
                              includes + " is not used: others can change " +
                              (link ? QString("/tmp") : path) + ".");
    }
};

// The probe: what this copy of the program finds.
static int runProbe(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString includes = torvek::povrayIncludeFolder();
    std::printf("%s\n", includes.isEmpty() ? "<none>" : qPrintable(includes));
    torvek::RenderJobs jobs;
    const QByteArray toRender = qgetenv("TORVEK_PROGRAM_FILE_PROBE");
    if (toRender != "1") {
        const torvek::HostResult result =
            torvek::startRenderer(torvek::rendererCommandLine(toRender.toStdString()), jobs);
        std::printf("%s\n", result.ok() ? "started" : result.error().c_str());
        return 0;
    }
    torvek::PovrayLaunch launch;
    launch.workingDirectory = "/nowhere";
    const torvek::SavedScene scene;
    const torvek::HostResult result = jobs.start("/bin/false", launch, "/nowhere/axe.pov", scene);
    std::printf("%s\n", result.ok() ? "started" : result.error().c_str());
    return 0;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("TORVEK_PROGRAM_FILE_PROBE")) return runProbe(argc, argv);
    QCoreApplication app(argc, argv);
    ProgramFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "program_file_test.moc"
