// The live preview's renderer with the real povray: the picture's size and
// framing, what a failed render says, newer renders ending older ones, and
// renders that never end.

#include <optional>
#include <string>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "PovrayLaunch.h"
#include "PovrayPreviewRenderer.h"

using torvek::PovrayPreviewRenderer;
using torvek::PreviewPicture;

namespace {

// In milliseconds, for QProcess and qWaitFor alike. It is a ceiling, not a delay: both return as
// soon as their condition holds.
constexpr int kTimeout = 20000;

const std::string kScene =
    "#version 3.7;\n"
    "#include \"colors.inc\"\n"
    "camera { location <0, 0, -4> look_at 0 }\n"
    "light_source { <2, 4, -3> color White }\n"
    "sphere { <-1.2, 0, 0>, 0.8 pigment { color Red } }\n"
    "sphere { <1.2, 0, 0>, 0.8 pigment { color Blue } }\n"
    "box { <-0.3, -1, -0.3>, <0.3, 1, 0.3> pigment { checker Green, Yellow scale 0.2 } }\n";

// Starts a render and records its outcome.
struct Outcome {
    // Stays empty until the renderer calls back, which is how the tests tell a render that said
    // nothing from one that failed.
    std::optional<PreviewPicture> picture;
    bool starting = false;
    bool calledInsideStart = false;

    void start(PovrayPreviewRenderer& renderer, std::string scene, int width, int height) {
        starting = true;
        // The callback holds a pointer to this Outcome, so the Outcome must stay where it is for
        // as long as a call can still come.
        renderer.start(std::move(scene), width, height, [this](const PreviewPicture& p) {
            // The flag is true only while renderer.start() is still running, so a copy taken here
            // tells a call made inside start() from one made later.
            calledInsideStart = starting;
            picture = p;
        });
        starting = false;
    }
    bool wait() {
        // qWaitFor runs the event loop, which lets the callback arrive. The result is false when
        // the time runs out.
        return QTest::qWaitFor([this] { return picture.has_value(); }, kTimeout);
    }
    QImage image() const {
        // Needs a picture, so call it only after wait() returned true. One common format lets
        // images be compared by their pixels.
        return picture->image.convertToFormat(QImage::Format_RGB32);
    }
};

}  // namespace

class PreviewRendererTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A skip in initTestCase skips every test of the class.
        if (QStandardPaths::findExecutable("povray").isEmpty())
            QSKIP("povray (POV-Ray 3.7) is not installed");
    }

    // The picture is the middle of the 4:3 picture povray renders at the
    // same height.
    void pictureIsTheMiddleOfTheFourThirdsRender() {
        QTemporaryDir folder;
        QFile scene(folder.filePath("whole.pov"));
        QVERIFY(scene.open(QIODevice::WriteOnly));
        scene.write(kScene.data(), qint64(kScene.size()));
        // Closing writes out the buffered text before povray reads the file.
        scene.close();
        QProcess povray;
        povray.setWorkingDirectory(folder.path());
        // The scene and picture names are relative, so they depend on the working directory set
        // above. The +L folder is where povray finds colors.inc.
        povray.start("povray",
                     {"-D", "+A", "+FN", "+W80", "+H60", "+L" + torvek::povrayIncludeFolder(),
                      "+Iwhole.pov", "+Owhole.png"});
        QVERIFY(povray.waitForFinished(kTimeout) && povray.exitCode() == 0);
        const QImage whole =
            QImage(folder.filePath("whole.png")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(whole.size(), QSize(80, 60));

        PovrayPreviewRenderer renderer;
        Outcome outcome;
        outcome.start(renderer, kScene, 30, 60);
        QVERIFY(outcome.wait());
        QVERIFY2(outcome.picture->ok(), outcome.picture->error.c_str());
        QVERIFY(!outcome.calledInsideStart);
        const QImage picture = outcome.image();
        QCOMPARE(picture.size(), QSize(30, 60));
        // At height 60 the 4:3 picture is 80 wide. A middle part 30 wide leaves (80 - 30) / 2 = 25
        // columns on either side, so the copy starts at column 25.
        QCOMPARE(picture, whole.copy(25, 0, 30, 60));
    }

    void failedRenderSaysWhereAndQuotesTheLine() {
        PovrayPreviewRenderer renderer;
        Outcome outcome;
        // Chrome_Metl is declared nowhere, so parsing fails on the appended line.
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

    void newerRenderEndsTheOlder() {
        PovrayPreviewRenderer renderer;
        Outcome older, newer;
        older.start(renderer, kScene, 40, 40);
        // Runs the event loop for a moment, so that the older render can get under way before it
        // is replaced.
        QTest::qWait(100);
        newer.start(renderer, kScene + "background { color White }\n", 40, 40);
        QVERIFY(newer.wait());
        QVERIFY(newer.picture->ok());
        // Polled, since the renderer may still be busy when the newer picture arrives. Only once
        // it is idle does the older render's silence count.
        QTRY_VERIFY(!renderer.busy());
        QVERIFY(!older.picture.has_value());
        // The scene alone leaves its background black, so a white corner shows that the picture
        // comes from the newer scene.
        QCOMPARE(newer.image().pixel(0, 0), qRgb(255, 255, 255));
    }

    void cancelledRenderTellsNothing() {
        PovrayPreviewRenderer renderer;
        Outcome outcome;
        outcome.start(renderer, kScene, 40, 40);
        renderer.cancel();
        QTRY_VERIFY(!renderer.busy());
        // Gives a late callback the chance to arrive, which the next check would then catch.
        QTest::qWait(200);
        QVERIFY(!outcome.picture.has_value());
    }

    void renderThatNeverEndsIsStopped() {
        PovrayPreviewRenderer renderer;
        renderer.setTimeLimit(500);
        Outcome outcome;
        // The empty loop keeps povray in the parser, so only the 500 ms limit set above can end
        // the render.
        outcome.start(renderer, kScene + "#while (true) #end\n", 20, 20);
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.picture->ok());
        QVERIFY2(outcome.picture->error.find("took more than 0.5 seconds") != std::string::npos,
                 outcome.picture->error.c_str());
        QVERIFY(!renderer.busy());
    }

    void withoutPovrayEveryRenderFailsWithTheReason() {
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toLocal8Bit());
        PovrayPreviewRenderer renderer;
        // PATH is put back before the first check, because a failing QVERIFY leaves the function
        // at once. It also means that the missing program has to be noticed in the constructor.
        qputenv("PATH", path);
        const std::string reason = renderer.unavailableReason();
        QVERIFY(reason.find("povray") != std::string::npos);
        Outcome outcome;
        outcome.start(renderer, kScene, 20, 20);
        QVERIFY(outcome.wait());
        // Even a failure known beforehand is told after start() has returned, as with a real
        // render.
        QVERIFY(!outcome.calledInsideStart);
        QCOMPARE(outcome.picture->error, reason);
    }
};

QTEST_GUILESS_MAIN(PreviewRendererTest)
#include "PreviewRendererTest.moc"
