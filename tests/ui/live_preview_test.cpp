// The live preview of the real window with the real Qt host and the real
// povray, for what only povray shows: the pictures themselves, POV-Ray's
// message for a design it cannot render, and the povray processes as the
// window starts and quits. When the preview renders and what the button
// shows as outcomes come is tested over a scripted renderer
// (live_preview_logic_test.cpp).

#include <memory>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "povray/preview/PovrayPreviewRenderer.h"
#include "povray/preview/PreviewPlace.h"
#include "scene/SceneGenerator.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestProcesses.h"
#include "tests/ui/PreviewWindowTest.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

using namespace torvek::testing;

namespace {

constexpr int kRenderTimeout = 20000;

}  // namespace

class LivePreviewTest : public PreviewWindowTest {
    Q_OBJECT

private:
    torvek::PovrayPreviewRenderer* renderer = nullptr;
    std::optional<torvek::PreviewEngine> engine;  // the one found, unless set

    qint64 pictureKey() const { return button()->icon().cacheKey(); }

    // The window as the program builds it; `renderer` is its preview's.
    std::unique_ptr<torvek::torvek> makeWindow() override {
        auto preview = engine ? std::make_unique<torvek::PovrayPreviewRenderer>(*engine)
                              : std::make_unique<torvek::PovrayPreviewRenderer>();
        renderer = preview.get();
        return std::make_unique<torvek::torvek>(&torvek::makeProgramHost, std::move(preview));
    }
    // Waits until a new picture is on the button.
    void waitForPicture(qint64 before) {
        QTRY_VERIFY_WITH_TIMEOUT(pictureKey() != before, kRenderTimeout);
    }
    // The preview a renderer of its own gives for the window's design now.
    QImage renderedAlone() {
        torvek::PovrayPreviewRenderer renderer;
        const auto scene = torvek::SceneGenerator::composeScene(window->readDesign());
        const qreal ratio = button()->devicePixelRatioF();
        QImage image;
        bool done = false;
        renderer.start(*scene, qRound(button()->width() * ratio),
                       qRound(button()->height() * ratio),
                       [&](const torvek::PreviewPicture& outcome) {
                           image = outcome.image;
                           done = true;
                       });
        if (!QTest::qWaitFor([&] { return done; }, kRenderTimeout)) return {};
        return imageOf(QPixmap::fromImage(image));
    }

private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable("povray").isEmpty())
            QSKIP("povray (POV-Ray 3.7) is not installed");
    }

    // Off: no povray runs, and no folder is made.
    void offAtFirstStart() {
        open();
        QVERIFY(toggle()->isEnabled());
        QVERIFY(!toggle()->isChecked());
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        QVERIFY(renderer->processIds().empty());
        QVERIFY(renderer->folderPath().isEmpty());
        QVERIFY(childrenNamed("povray").isEmpty());
        QCOMPARE(picture(), imageOf(QPixmap(":/pictures/1blade.png")));
    }

    // On from the last run: the window comes up without a povray, and one
    // waits for the first change once the first frame is on the screen.
    void povrayWaitsOnlyAfterTheFirstFrame() {
        QSettings().setValue("view/livePreview", true);
        build();
        QCoreApplication::sendPostedEvents();
        QVERIFY(renderer->processIds().empty());
        QVERIFY(childrenNamed("povray").isEmpty());
        open();
        QTRY_VERIFY_WITH_TIMEOUT(renderer->waitingProcessId() != 0, kRenderTimeout);
        QCOMPARE(renderer->processIds().size(), std::size_t(1));
    }

    // Sharp on any screen: the picture has the button's size in device
    // pixels (the test also runs with QT_SCALE_FACTOR=2).
    void previewFillsTheButtonInDevicePixels() {
        open();
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        const qint64 fixed = pictureKey();
        toggle()->trigger();
        waitForPicture(fixed);
        const qreal ratio = button()->devicePixelRatioF();
        QCOMPARE(picture().size(), button()->size() * ratio);
        QCOMPARE(button()->iconSize(), button()->size());
        QVERIFY(picture() != imageOf(QPixmap(":/pictures/1blade.png")));
        QCOMPARE(picture(), renderedAlone());
        QVERIFY(button()->toolTip().isEmpty());
    }

    void texturesLookDifferent() {
        open();
        toggle()->trigger();
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        waitForPicture(pictureKey());
        QCOMPARE(window->readDesign().bladeTexture, std::string("Chrome_Metal"));
        const QImage chrome = picture();
        const qint64 before = pictureKey();
        setBladeTexture("Gold_Metal");
        waitForPicture(before);
        const QImage gold = picture();
        QCOMPARE(gold.size(), chrome.size());
        QVERIFY(gold != chrome);
    }

    void mistypedNameKeepsTheLastPreview() {
        open();
        const QString ownDescription = button()->accessibleDescription();
        toggle()->trigger();
        QTest::mouseClick(control("doubleBladeOption"), Qt::LeftButton);
        waitForPicture(pictureKey());
        const QImage good = picture();
        setBladeTexture("Chrome_Metl");
        // The first letter is rendered at once, and fails too (a name POV-Ray
        // does not know either); the whole name follows once the typing
        // pauses.
        QTRY_VERIFY_WITH_TIMEOUT(button()->toolTip().contains("Chrome_Metl"), kRenderTimeout);
        const QString description = button()->accessibleDescription();
        QVERIFY2(description.startsWith(ownDescription) && description.contains("Parse Error") &&
                     description.contains("line "),
                 qPrintable(description));
        const QImage marked = picture();
        QCOMPARE(marked.size(), good.size());
        QVERIFY(marked != good);
        QVERIFY(isGrey(marked));
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // Mended: a fresh picture, no mark, no message.
        setBladeTexture("Chrome_Metal");
        QTRY_VERIFY_WITH_TIMEOUT(button()->toolTip().isEmpty(), kRenderTimeout);
        QCOMPARE(button()->accessibleDescription(), ownDescription);
        QCOMPARE(picture(), good);
    }

    // A design with a bad name before any preview came: the fixed picture
    // stays, and the message says why no preview comes.
    void mistypedNameBeforeAnyPreview() {
        open();
        setBladeTexture("Chrome_Metl");
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        toggle()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!button()->toolTip().isEmpty(), kRenderTimeout);
        QCOMPARE(picture(), imageOf(QPixmap(":/pictures/1blade.png")));
    }

    // Quitting ends every preview povray, the rendering one and the one
    // waiting, and removes the preview's folder.
    void quittingEndsEveryPovrayAndRemovesTheFolder() {
        open();
        toggle()->trigger();
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(renderer->processIds().size() == 2, kRenderTimeout);
        const std::vector<qint64> ids = renderer->processIds();
        const QString folder = renderer->folderPath();
        QVERIFY(QFileInfo(folder).fileName().startsWith("torvek-preview-"));
        QVERIFY(QFileInfo(folder).isDir());
        window.reset();
        for (const qint64 pid : ids) QVERIFY(processGone(pid));
        QVERIFY(childrenNamed("povray").isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Without the engine the entry is greyed, its tooltip names what is
    // missing as the lookup says it, and nothing starts.
    void withoutPovrayTheEntryIsDisabled() {
        engine = torvek::findPreviewEngine();
        engine->program.clear();
        engine->unavailable = "Torvek's POV-Ray engine (/usr/libexec/torvek/povray) is missing.";
        const auto found = qScopeGuard([this] { engine.reset(); });
        QSettings().setValue("view/livePreview", true);
        open();
        QVERIFY(!toggle()->isEnabled());
        QVERIFY(!toggle()->isChecked());
        QCOMPARE(toggle()->toolTip(), engine->unavailable);
        QTest::mouseClick(control("singleBladeOption"), Qt::LeftButton);
        QVERIFY(renderer->processIds().empty());
        QVERIFY(childrenNamed("povray").isEmpty());
    }
};

// The settings go to a folder of the test's own, as the program names them.
int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Torvek");
    QCoreApplication::setApplicationName("torvek");
    LivePreviewTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "live_preview_test.moc"
