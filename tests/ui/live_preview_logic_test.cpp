// The live preview of the real window and the real Qt host over a scripted
// renderer: when it gets the renderer ready, what it renders and when, what
// the picture button shows as outcomes come (late ones too), turning it
// off, and the choice kept from one run to the next. No povray runs here;
// the tests say when each render is done.

#include <memory>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include "scene/SceneGenerator.h"
#include "tests/support/FakePreviewRenderer.h"
#include "tests/ui/PreviewWindowTest.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

using namespace torvek::testing;
using Record = FakePreviewRenderer::Record;

namespace {

QImage filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace

class LivePreviewLogicTest : public PreviewWindowTest {
    Q_OBJECT

private:
    std::shared_ptr<Record> record;

    QSize pictureSize() const { return button()->size() * button()->devicePixelRatioF(); }

    QImage fixedPicture(int blades) const {
        return imageOf(QPixmap(QStringLiteral(":/pictures/%1blade.png").arg(blades)));
    }

    void startTest() override { record = std::make_shared<Record>(); }
    std::unique_ptr<torvek::torvek> makeWindow() override {
        return std::make_unique<torvek::torvek>(&torvek::makeProgramHost,
                                                std::make_unique<FakePreviewRenderer>(record));
    }
    // The preview on and the window shown: the renderer got ready.
    void openWithPreview() {
        open();
        toggle()->trigger();
        QCOMPARE(record->ops(), std::vector<std::string>{"prepare"});
    }
    // The single blade chosen, then the preview turned on: its render
    // starts at once, and the next change comes after a quiet moment.
    void openWithBladeAndPreview() {
        open();
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        toggle()->trigger();
        QCOMPARE(record->ops(), (std::vector<std::string>{"prepare", "start"}));
    }
    std::string sceneNow() const {
        return torvek::SceneGenerator::composeScene(window->readDesign()).value_or("");
    }

private Q_SLOTS:
    void offAtFirstStart() {
        open();
        QVERIFY(toggle()->isEnabled());
        QVERIFY(!toggle()->isChecked());
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        setBladeTexture("Gold_Metal");
        QVERIFY(record->calls.empty());
        QCOMPARE(picture(), fixedPicture(1));
    }

    // Nothing of the preview's before the first frame: kept on from the
    // last run, the renderer gets ready once the window is on the screen.
    void readyOnlyAfterTheFirstFrame() {
        QSettings().setValue("view/livePreview", true);
        build();
        QVERIFY(toggle()->isChecked());
        QCoreApplication::sendPostedEvents();
        QVERIFY(record->calls.empty());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(record->ops(), std::vector<std::string>{"prepare"});
        QCOMPARE(QSize(record->calls[0].width, record->calls[0].height), pictureSize());
        // No blade type yet: nothing to render.
        QVERIFY(record->renders.empty());
    }

    // Turned on later, the renderer gets ready at once; off, it is
    // cancelled and hears nothing more.
    void onAndOffPrepareAndCancel() {
        open();
        QVERIFY(record->calls.empty());
        toggle()->trigger();
        QCOMPARE(record->ops(), std::vector<std::string>{"prepare"});
        toggle()->trigger();
        QCOMPARE(record->ops(), (std::vector<std::string>{"prepare", "cancel"}));
        QTest::mouseClick(control("doubleBladeOption"), Qt::LeftButton);
        QCOMPARE(record->ops(), (std::vector<std::string>{"prepare", "cancel"}));
    }

    // A click renders at once, the design's scene at the button's size in
    // device pixels; the picture comes on the button when it is done.
    void clickRendersAtOnce() {
        openWithPreview();
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        QCOMPARE(record->renders.size(), std::size_t(1));
        QCOMPARE(record->renders[0].scene, sceneNow());
        QCOMPARE(QSize(record->renders[0].width, record->renders[0].height), pictureSize());
        QCOMPARE(picture(), fixedPicture(1));
        const QImage red = filled(pictureSize(), Qt::red);
        QVERIFY(record->finish(0, red));
        QCOMPARE(picture(), red);
        QCOMPARE(button()->iconSize(), button()->size());
        QVERIFY(button()->toolTip().isEmpty());
    }

    // Typing: the first letter renders at once, the rest are gathered until
    // the typing pauses, and the render ends on the last text. Each start
    // ends the render before it.
    void quickChangesEndOnTheLast() {
        openWithBladeAndPreview();
        QVERIFY(record->finish(0, filled(pictureSize(), Qt::red)));
        setBladeTexture("Gold_Metal");
        QCOMPARE(record->renders.size(), std::size_t(2));
        QVERIFY(record->renders[1].scene.find("texture{G}") != std::string::npos);
        QTRY_COMPARE(record->renders.size(), std::size_t(3));
        QCOMPARE(record->renders[2].scene, sceneNow());
        QVERIFY(record->renders[2].scene.find("texture{Gold_Metal}") != std::string::npos);
        QVERIFY(record->renders[1].ended);
        QCOMPARE(record->count("cancel"), 0);
        const QImage gold = filled(pictureSize(), Qt::yellow);
        QVERIFY(record->finish(2, gold));
        QCOMPARE(picture(), gold);
    }

    // The same scene again renders nothing anew: a second click on the
    // chosen blade keeps its preview.
    void secondClickKeepsThePreview() {
        openWithPreview();
        QTest::mouseClick(control("doubleBladeOption"), Qt::LeftButton);
        const QImage blue = filled(pictureSize(), Qt::blue);
        QVERIFY(record->finish(0, blue));
        QTest::mouseClick(control("doubleBladeOption"), Qt::LeftButton);
        // Once the clicks are no longer gathered, nothing more was rendered.
        const auto* gather = control<QTimer>("livePreviewGather");
        QTRY_VERIFY(!gather->isActive());
        QCOMPARE(record->renders.size(), std::size_t(1));
        QCOMPARE(picture(), blue);
    }

    // A render of the single blade that comes late, after "Double Blade"
    // was clicked, never shows: the double blade's fixed picture stays until
    // its own preview comes.
    void lateRenderOfTheOtherBladeIsDropped() {
        openWithBladeAndPreview();
        QVERIFY(record->finish(0, filled(pictureSize(), Qt::red)));
        control<QComboBox>("bladeTextureBox")->setEditText("Gold_Metal");
        QCOMPARE(record->renders.size(), std::size_t(2));
        control<QRadioButton>("doubleBladeOption")->click();
        QCOMPARE(picture(), fixedPicture(2));
        // The gathered double blade is not started yet: the single blade's
        // render is still the running one, and its outcome comes now.
        QCOMPARE(record->renders.size(), std::size_t(2));
        QVERIFY(record->finish(1, filled(pictureSize(), Qt::yellow)));
        QCOMPARE(picture(), fixedPicture(2));
        QVERIFY(button()->toolTip().isEmpty());
        QTRY_COMPARE(record->renders.size(), std::size_t(3));
        QCOMPARE(record->renders[2].scene, sceneNow());
        const QImage blue = filled(pictureSize(), Qt::blue);
        QVERIFY(record->finish(2, blue));
        QCOMPARE(picture(), blue);
    }

    // A failure keeps the last good preview, greyed, and the tooltip shows
    // the message as it is (markup characters and line breaks included).
    void failureKeepsTheLastPreviewGreyed() {
        openWithPreview();
        const QString ownDescription = button()->accessibleDescription();
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        const QImage red = filled(pictureSize(), Qt::red);
        QVERIFY(record->finish(0, red));
        setBladeTexture("Chrome_Metl");
        QTRY_VERIFY(record->rendering() && record->renders.back().scene == sceneNow());
        const std::string error =
            "File 'preview.pov' line 8: Parse Error: <b>x</b> & y\nLine 8: a<b";
        QVERIFY(record->finishLast({}, error));
        QTextDocument shown;
        shown.setHtml(button()->toolTip());
        QCOMPARE(shown.toPlainText(),
                 QString("This preview is out of date: POV-Ray cannot render the design.\n") +
                     QString::fromStdString(error));
        QVERIFY(button()->accessibleDescription().startsWith(ownDescription + ". "));
        QVERIFY(isGrey(picture()));
        QCOMPARE(picture().size(), red.size());

        // Mended: the new picture, no mark, no message.
        setBladeTexture("Chrome_Metal");
        QTRY_VERIFY(record->rendering() && record->renders.back().scene == sceneNow());
        QVERIFY(record->finishLast(red));
        QVERIFY(button()->toolTip().isEmpty());
        QCOMPARE(button()->accessibleDescription(), ownDescription);
        QCOMPARE(picture(), red);
    }

    void offShowsTheFixedPictureAgain_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("blades");
        QTest::newRow("single") << "singleBladeOption" << 1;
        QTest::newRow("double") << "doubleBladeOption" << 2;
        QTest::newRow("no blade type") << "" << 0;
    }
    void offShowsTheFixedPictureAgain() {
        QFETCH(QString, option);
        QFETCH(int, blades);
        openWithPreview();
        if (!option.isEmpty()) {
            QTest::mouseClick(control(option.toLatin1().constData()), Qt::LeftButton);
            QVERIFY(record->finish(0, filled(pictureSize(), Qt::red)));
            // A render still running, with a message on the button.
            setBladeTexture("Chrome_Metl");
            QTRY_VERIFY(record->rendering() && record->renders.back().scene == sceneNow());
            QVERIFY(record->finishLast({}, "Parse Error"));
            setBladeTexture("Chrome_Metal");
            QVERIFY(record->rendering());
        }
        toggle()->trigger();
        QVERIFY(!toggle()->isChecked());
        QCOMPARE(record->calls.back().op, std::string("cancel"));
        QVERIFY(!record->rendering());
        if (blades == 0) {
            QVERIFY(button()->icon().isNull());
        } else {
            const QPixmap expected(QStringLiteral(":/pictures/%1blade.png").arg(blades));
            QCOMPARE(picture(), imageOf(expected));
            QCOMPARE(button()->iconSize(), expected.deviceIndependentSize().toSize());
        }
        QVERIFY(button()->toolTip().isEmpty());
        QVERIFY(!button()->accessibleDescription().contains("POV-Ray cannot"));
    }

    void choiceIsKeptAcrossARestart() {
        open();
        QVERIFY(!toggle()->isChecked());
        toggle()->trigger();
        window.reset();
        // On disk, where the next run reads it.
        QFile file(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("Torvek/torvek.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("livePreview=true"));
        open();
        QVERIFY(toggle()->isChecked());
        toggle()->trigger();
        window.reset();
        open();
        QVERIFY(!toggle()->isChecked());
    }
    // A renderer that cannot render: the entry is greyed and says why, also
    // when the preview was on in the last run, and the renderer hears
    // nothing.
    void unavailableRendererDisablesTheEntry() {
        record->unavailable = "The live preview needs POV-Ray 3.7 (the program povray).";
        QSettings().setValue("view/livePreview", true);
        open();
        QVERIFY(!toggle()->isEnabled());
        QVERIFY(!toggle()->isChecked());
        QCOMPARE(toggle()->toolTip(), QString::fromStdString(record->unavailable));
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        QVERIFY(record->calls.empty());
    }
};

// The settings go to a folder of the test's own, as the program names them.
int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Torvek");
    QCoreApplication::setApplicationName("torvek");
    LivePreviewLogicTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "live_preview_logic_test.moc"
