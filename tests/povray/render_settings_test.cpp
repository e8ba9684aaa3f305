// The size and quality of the renders Torvek starts, and POV-Ray's standard
// include folders on their command line: the options and the kept settings
// as tables, the arguments a stand-in povray gets, and real renders of the
// program's own axe with Debian's povray, small so that they stay quick.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include "AxeDesign.h"
#include "PovrayIncludePaths.h"
#include "PovrayLaunch.h"
#include "RenderJobs.h"
#include "RenderSettings.h"
#include "RendererCommand.h"
#include "SceneGenerator.h"
#include "ScopedEnv.h"
#include "TestFiles.h"

using torvek::RenderQuality;
using torvek::RenderSettings;

Q_DECLARE_METATYPE(torvek::RenderSettings)

using torvek::testing::fileBytes;
using torvek::testing::writeFile;

namespace {

RenderSettings chosen(QSize size, RenderQuality quality) {
    RenderSettings settings;
    settings.povrayOwn = false;
    settings.size = size;
    settings.quality = quality;
    return settings;
}

// The program's single-blade axe on its black background.
QByteArray axeScene() {
    torvek::AxeDesign design;
    design.bladeType = torvek::BladeType::Single;
    return QByteArray::fromStdString(*torvek::SceneGenerator::composeScene(design));
}

// One render through the program's render start, followed to its end.
struct Render {
    torvek::RenderJobs jobs;
    std::vector<torvek::RenderFailure> failures;
    bool done = false;

    Render() {
        jobs.setFailureHandler([this](const torvek::RenderFailure& f) { failures.push_back(f); });
        QObject::connect(&jobs, &torvek::RenderJobs::finished, [this] { done = true; });
    }
    bool run(const QString& scene, const RenderSettings& settings) {
        const auto started =
            torvek::startRenderer(torvek::rendererCommandLine(scene.toStdString()), jobs, settings);
        if (!started.ok()) qWarning("%s", started.error().c_str());
        return started.ok() && QTest::qWaitFor([this] { return done; }, 120000);
    }
    QString failureText() const {
        QStringList lines;
        for (const auto& f : failures)
            for (const auto& line : f.lines) lines << QString::fromStdString(line);
        return lines.join('\n');
    }
};

// How abruptly the axe meets the background: the mean grey of the axe's
// outermost pixels, those beside a pixel of the pure black background. A
// sharp edge goes from black to the axe's full colour at once; an
// antialiased one passes through the blends of the two.
double silhouetteStep(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const auto at = [&](int x, int y) { return grey.constScanLine(y)[x]; };
    double sum = 0;
    int count = 0;
    for (int y = 1; y + 1 < grey.height(); ++y) {
        for (int x = 1; x + 1 < grey.width(); ++x) {
            if (at(x, y) == 0) continue;
            if (at(x - 1, y) && at(x + 1, y) && at(x, y - 1) && at(x, y + 1)) continue;
            sum += at(x, y);
            ++count;
        }
    }
    return count ? sum / count : 0;
}

}  // namespace

class RenderSettingsTest : public QObject {
    Q_OBJECT

    QString povray;

private Q_SLOTS:
    void initTestCase();
    void init();
    void options_data();
    void options();
    void keptSettings_data();
    void keptSettings();
    void iniLibraryPaths_data();
    void iniLibraryPaths();
    void firstIniFileDecides();
    void iniFilesInPovraysOrder();
    void povrayGetsTheChosenOptions_data();
    void povrayGetsTheChosenOptions();
    void highIsSmootherThanDraft();
    void povrayIniBesideTheScene_data();
    void povrayIniBesideTheScene();
};

void RenderSettingsTest::initTestCase() { povray = QStandardPaths::findExecutable("povray"); }

// No render window (it would wait for a click), no INI file of the
// environment's choosing.
void RenderSettingsTest::init() {
    qunsetenv("DISPLAY");
    qunsetenv("POVINI");
}

void RenderSettingsTest::options_data() {
    QTest::addColumn<RenderSettings>("settings");
    QTest::addColumn<QStringList>("options");
    RenderSettings own;
    own.size = QSize(3200, 2400);
    own.quality = RenderQuality::High;
    QTest::newRow("POV-Ray's own, whatever else is chosen") << own << QStringList{};
    QTest::newRow("640x480 draft")
        << chosen({640, 480}, RenderQuality::Draft) << QStringList{"+W640", "+H480", "-A"};
    QTest::newRow("800x600 normal")
        << chosen({800, 600}, RenderQuality::Normal) << QStringList{"+W800", "+H600", "+A0.3"};
    QTest::newRow("1600x1200 high") << chosen({1600, 1200}, RenderQuality::High)
                                    << QStringList{"+W1600", "+H1200", "+A0.1", "+R3"};
    QTest::newRow("3200x2400 high") << chosen({3200, 2400}, RenderQuality::High)
                                    << QStringList{"+W3200", "+H2400", "+A0.1", "+R3"};
}

void RenderSettingsTest::options() {
    QFETCH(RenderSettings, settings);
    QFETCH(QStringList, options);
    QCOMPARE(torvek::renderOptions(settings), options);
}

void RenderSettingsTest::keptSettings_data() {
    QTest::addColumn<QString>("file");  // the settings file's [render] group
    QTest::addColumn<RenderSettings>("settings");
    QTest::newRow("first start: POV-Ray's own") << "" << RenderSettings{};
    QTest::newRow("chosen") << "povrayOwn=false\nsize=1024x768\nquality=high\n"
                            << chosen({1024, 768}, RenderQuality::High);
    QTest::newRow("own, with a size kept for later")
        << "povrayOwn=true\nsize=2048x1536\nquality=draft\n"
        << RenderSettings{true, QSize(2048, 1536), RenderQuality::Draft};
    // A hand-edited file: a size that would stretch the axe, a quality that
    // is none.
    QTest::newRow("size not offered") << "povrayOwn=false\nsize=1920x1080\nquality=high\n"
                                      << chosen({800, 600}, RenderQuality::High);
    QTest::newRow("quality not offered") << "povrayOwn=false\nsize=640x480\nquality=ultra\n"
                                         << chosen({640, 480}, RenderQuality::Normal);
}

// Read from a settings file as written; written back, read the same.
void RenderSettingsTest::keptSettings() {
    QFETCH(QString, file);
    QFETCH(RenderSettings, settings);
    QTemporaryDir dir;
    const QString path = dir.filePath("torvek.conf");
    QVERIFY(writeFile(path, "[render]\n" + file.toUtf8()));
    {
        const QSettings store(path, QSettings::IniFormat);
        QCOMPARE(torvek::loadRenderSettings(store), settings);
    }
    const QString again = dir.filePath("again.conf");
    {
        QSettings store(again, QSettings::IniFormat);
        torvek::saveRenderSettings(store, settings);
    }
    const QSettings store(again, QSettings::IniFormat);
    QCOMPARE(torvek::loadRenderSettings(store), settings);
}

void RenderSettingsTest::iniLibraryPaths_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("Debian's") << QByteArray(
                                     "; POV-Ray's defaults\nWidth = 800\nHeight = 600\n"
                                     "Library_Path=\"/usr/share/povray-3.7\"\nLibrary_Path=\"/usr/"
                                     "share/povray-3.7/ini\"\n"
                                     "Library_Path=\"/usr/share/povray-3.7/"
                                     "include\"\nOutput_File_Type=N8  ;; (+/-Ftype)\n")
                              << QStringList{"/usr/share/povray-3.7", "/usr/share/povray-3.7/ini",
                                             "/usr/share/povray-3.7/include"};
    QTest::newRow("any case, blanks, no quotes, comments, CRLF")
        << QByteArray("library_path = /opt/inc ; mine\r\nLIBRARY_PATH=\"/opt/a;b\"\r\n")
        << QStringList{"/opt/inc", "/opt/a;b"};
    QTest::newRow("as a switch") << QByteArray("+L/opt/inc\n+L\"/opt/more\"\n")
                                 << QStringList{"/opt/inc", "/opt/more"};
    QTest::newRow("commented out and relative")
        << QByteArray(";Library_Path=/opt/old\nLibrary_Path=include\nLibrary_Path=/opt/new\n")
        << QStringList{"/opt/new"};
    QTest::newRow("not in a section")
        << QByteArray("Library_Path=/opt/inc\n[Slow]\nLibrary_Path=/opt/slow\nAntialias=On\n")
        << QStringList{"/opt/inc"};
    QTest::newRow("none") << QByteArray("Width=320\nHeight=240\n") << QStringList{};
}

void RenderSettingsTest::iniLibraryPaths() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, folders);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("povray.ini"), ini));
    QCOMPARE(torvek::iniLibraryPaths(dir.filePath("povray.ini")), folders);
}

// As POV-Ray does: the first INI file there is, and no other; Debian's
// folder where that gives none. Folders that are not there, or that povray
// could not read on its command line, are left out.
void RenderSettingsTest::firstIniFileDecides() {
    QTemporaryDir dir;
    QDir root(dir.path());
    for (const char* folder : {"user inc", "system inc", "fallback", "ä"})
        QVERIFY(root.mkdir(folder));
    const QString user = dir.filePath("user.ini");
    const QString system = dir.filePath("system.ini");
    const QString empty = dir.filePath("empty.ini");
    QVERIFY(writeFile(user, ("Library_Path=" + dir.filePath("user inc") + "\nLibrary_Path=" +
                             dir.filePath("gone") + "\nLibrary_Path=" + dir.filePath("ä") +
                             "\nLibrary_Path=" + dir.filePath("user inc") + "\n")
                                .toUtf8()));
    QVERIFY(writeFile(system, ("Library_Path=" + dir.filePath("system inc") + "\n").toUtf8()));
    QVERIFY(writeFile(empty, "Width=320\n"));
    const QString fallback = dir.filePath("fallback");
    const QString missing = dir.filePath("missing.ini");

    using torvek::povrayStandardIncludeFolders;
    QCOMPARE(povrayStandardIncludeFolders({missing, user, system}, fallback),
             QStringList{dir.filePath("user inc")});
    QCOMPARE(povrayStandardIncludeFolders({missing, system}, fallback),
             QStringList{dir.filePath("system inc")});
    QCOMPARE(povrayStandardIncludeFolders({empty, system}, fallback), QStringList{fallback});
    QCOMPARE(povrayStandardIncludeFolders({missing}, fallback), QStringList{fallback});
    QCOMPARE(povrayStandardIncludeFolders({missing}, dir.filePath("gone")), QStringList{});
}

void RenderSettingsTest::iniFilesInPovraysOrder() {
    const QString user = QDir::homePath() + "/.povray/3.7/povray.ini";
    QCOMPARE(torvek::povrayIniFiles(), (QStringList{user, "/etc/povray/3.7/povray.ini"}));
    qputenv("POVINI", "/opt/my.ini");
    QCOMPARE(torvek::povrayIniFiles(),
             (QStringList{"/opt/my.ini", user, "/etc/povray/3.7/povray.ini"}));
}

void RenderSettingsTest::povrayGetsTheChosenOptions_data() {
    QTest::addColumn<RenderSettings>("settings");
    QTest::addColumn<QStringList>("options");  // those of the settings, at the end
    QTest::newRow("POV-Ray's own") << RenderSettings{} << QStringList{};
    QTest::newRow("1024x768 high") << chosen({1024, 768}, RenderQuality::High)
                                   << QStringList{"+W1024", "+H768", "+A0.1", "+R3"};
}

// A stand-in povray writes down its arguments: Torvek's own include folder,
// then the standard ones, then the chosen options; with POV-Ray's own
// settings no size, no antialiasing.
void RenderSettingsTest::povrayGetsTheChosenOptions() {
    QFETCH(RenderSettings, settings);
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("bin"));
    const QString stand = dir.filePath("bin/povray");
    QVERIFY(
        writeFile(stand, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"));
    QVERIFY(QFile::setPermissions(stand, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const torvek::testing::ScopedEnv path("PATH", torvek::testing::pathWith(dir.filePath("bin")));
    const QString scene = dir.filePath("axe.pov");
    QVERIFY(writeFile(scene, axeScene()));

    Render render;
    QVERIFY(render.run(scene, settings));
    QStringList arguments = QString::fromUtf8(fileBytes(dir.filePath("bin/arguments"))).split('\n');
    arguments.removeAll(QString());
    QStringList expected{"-D", "-P", "+FN", "+L\"" + torvek::povrayIncludeFolder() + "\"",
                         "+I/dev/stdin"};
    for (const QString& folder : torvek::povrayStandardIncludeFolders())
        expected << "+L\"" + folder + "\"";
    expected << options;
    QVERIFY(!arguments.isEmpty());
    QVERIFY(arguments.takeLast().startsWith("+O\"./.torvek-render-"));
    QCOMPARE(arguments, expected);
}

// The program's axe at 640x480: both are 640x480 (4:3, as the camera is),
// and High's edges pass through the blends of axe and background where
// Draft's jump.
void RenderSettingsTest::highIsSmootherThanDraft() {
    if (povray.isEmpty()) QSKIP("povray is not installed");
    QTemporaryDir dir;
    double step[2] = {};
    const RenderQuality qualities[2] = {RenderQuality::Draft, RenderQuality::High};
    for (int i = 0; i < 2; ++i) {
        const QString scene = dir.filePath(i == 0 ? "draft.pov" : "high.pov");
        QVERIFY(writeFile(scene, axeScene()));
        Render render;
        QVERIFY(render.run(scene, chosen({640, 480}, qualities[i])));
        QVERIFY2(render.failures.empty(), qPrintable(render.failureText()));
        const QImage picture(QDir(dir.path()).filePath(torvek::povrayPictureName(scene)));
        QCOMPARE(picture.size(), QSize(640, 480));
        step[i] = silhouetteStep(picture);
    }
    qInfo("axe's edge: %.1f grey levels at once in Draft, %.1f in High", step[0], step[1]);
    QVERIFY(step[0] > 0);
    QVERIFY2(step[1] < 0.9 * step[0],
             qPrintable(QString("Draft %1, High %2").arg(step[0]).arg(step[1])));
}

void RenderSettingsTest::povrayIniBesideTheScene_data() {
    QTest::addColumn<RenderSettings>("settings");
    QTest::addColumn<QSize>("size");
    QTest::newRow("POV-Ray's own: the INI file rules") << RenderSettings{} << QSize(320, 240);
    QTest::newRow("chosen: the choice rules")
        << chosen({640, 480}, RenderQuality::Draft) << QSize(640, 480);
}

// POV-Ray reads the povray.ini beside the scene instead of the system's,
// and with it would lose the system's library paths ("colors.inc" not
// found); Torvek's command line brings them along.
void RenderSettingsTest::povrayIniBesideTheScene() {
    QFETCH(RenderSettings, settings);
    QFETCH(QSize, size);
    if (povray.isEmpty()) QSKIP("povray is not installed");
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("povray.ini"), "Width=320\nHeight=240\n"));
    const QString scene = dir.filePath("axe.pov");
    QVERIFY(writeFile(scene, axeScene()));
    Render render;
    QVERIFY(render.run(scene, settings));
    QVERIFY2(render.failures.empty(), qPrintable(render.failureText()));
    QCOMPARE(QImage(dir.filePath("axe.png")).size(), size);
}

QTEST_GUILESS_MAIN(RenderSettingsTest)
#include "render_settings_test.moc"
