// The live preview of the real window with the real Qt host and the real
// povray: what the picture button shows as the design changes, with the
// preview on and off, a design POV-Ray cannot render, quick changes, and the
// choice kept from one run to the next.

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "LivePreview.h"
#include "PovrayPreviewRenderer.h"
#include "QtHostServices.h"
#include "SceneGenerator.h"
#include "torvek.h"

namespace {

constexpr int kRenderTimeout = 20000;

std::unique_ptr<torvek::torvek> makeWindow() {
    return std::make_unique<torvek::torvek>(
        [](const torvek::HostControls& controls) {
            return std::make_unique<torvek::QtHostServices>(controls.sceneEditor, controls.pictureButton,
                                                            controls.window);
        },
        std::make_unique<torvek::PovrayPreviewRenderer>());
}

// This process's povray children, those that run and, with `ended`, only
// those that have ended but are not reaped yet.
QList<qint64> povrayChildren(bool ended = false) {
    QList<qint64> found;
    const QByteArray self = QByteArray::number(qint64(getpid()));
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0) continue;
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (comm) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const auto close = line.lastIndexOf(')');
        const auto open = line.indexOf('(');
        if (open < 0 || close < 0 || line.mid(open + 1, close - open - 1) != "povray") continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self && (!ended || rest[0] == "Z")) {
            found << pid.toLongLong();
        }
    }
    return found;
}

// Pixels only: the picture's scale is checked apart.
QImage imageOf(const QPixmap& pixmap) {
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    return image;
}

bool isGrey(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) return false;
        }
    }
    return true;
}

}  // namespace

class LivePreviewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<torvek::torvek> window;

    template <class Widget = QWidget>
    Widget* control(const char* name) const {
        auto* widget = window->findChild<Widget*>(QLatin1String(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QPushButton* button() const { return control<QPushButton>("Command1"); }
    QAction* toggle() const { return control<QAction>("mnupreview"); }

    // The picture on the button, in device pixels.
    QImage picture() const {
        const QIcon icon = button()->icon();
        if (icon.isNull()) return {};
        return imageOf(icon.pixmap(button()->iconSize(), button()->devicePixelRatioF()));
    }
    qint64 pictureKey() const { return button()->icon().cacheKey(); }

    void open() {
        window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void setBladeTexture(const QString& text) {
        QLineEdit* edit = control<QComboBox>("cbobladetex")->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Waits until a new picture is on the button.
    void waitForPicture(qint64 before) {
        QTRY_VERIFY_WITH_TIMEOUT(pictureKey() != before, kRenderTimeout);
    }
    // Waits until nothing is gathered or rendered any more.
    void waitUntilIdle() {
        for (int quiet = 0; quiet < 2;) {
            QTest::qWait(torvek::LivePreview::kGatherMilliseconds + 50);
            quiet = povrayChildren().isEmpty() ? quiet + 1 : 0;
        }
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
    void init() { QSettings().clear(); }
    void cleanup() {
        window.reset();
        QSettings().clear();
    }

    void offAtFirstStart() {
        open();
        QVERIFY(toggle()->isEnabled());
        QVERIFY(!toggle()->isChecked());
        QTest::mouseClick(control("Option1"), Qt::LeftButton);
        QTest::qWait(torvek::LivePreview::kGatherMilliseconds + 100);
        QVERIFY(povrayChildren().isEmpty());
        QCOMPARE(picture(), imageOf(QPixmap(":/pictures/1blade.png")));
    }

    // Sharp on any screen: the picture has the button's size in device
    // pixels (the test also runs with QT_SCALE_FACTOR=2).
    void previewFillsTheButtonInDevicePixels() {
        open();
        QTest::mouseClick(control("Option1"), Qt::LeftButton);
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
        QTest::mouseClick(control("Option1"), Qt::LeftButton);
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
        QTest::mouseClick(control("Option2"), Qt::LeftButton);
        waitForPicture(pictureKey());
        const QImage good = picture();
        setBladeTexture("Chrome_Metl");
        QTRY_VERIFY_WITH_TIMEOUT(!button()->toolTip().isEmpty(), kRenderTimeout);
        QVERIFY(button()->toolTip().contains("Chrome_Metl"));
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
        QTest::mouseClick(control("Option1"), Qt::LeftButton);
        toggle()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!button()->toolTip().isEmpty(), kRenderTimeout);
        QCOMPARE(picture(), imageOf(QPixmap(":/pictures/1blade.png")));
    }

    void quickChangesRunOnePovrayAndEndOnTheLast() {
        open();
        toggle()->trigger();
        QTest::mouseClick(control("Option1"), Qt::LeftButton);
        waitForPicture(pictureKey());
        int most = 0;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout,
                [&] { most = std::max(most, int(povrayChildren().size())); });
        sampler.start(10);
        const char* names[] = {"Gold_Metal",   "Brass_Metal", "Copper_Metal", "Silver_Metal",
                               "Chrome_Metal", "Gold_Metal",  "Brass_Metal",  "Copper_Metal",
                               "Silver_Metal", "Gold_Metal"};
        for (int i = 0; i < 10; ++i) {
            setBladeTexture(names[i]);
            // Some changes come quicker than the gathering, some let a
            // render start that the next change ends.
            QTest::qWait(i % 2 == 0 ? 20 : torvek::LivePreview::kGatherMilliseconds + 60);
        }
        waitUntilIdle();
        sampler.stop();
        QVERIFY2(most == 1, qPrintable(QString("povray processes at once: %1").arg(most)));
        QCOMPARE(window->readDesign().bladeTexture, std::string("Gold_Metal"));
        QCOMPARE(picture(), renderedAlone());
    }

    // A render of the single blade that ends just before "Double Blade" is
    // clicked, and is read after it, never shows: the double blade's picture
    // stays until its own preview comes.
    void lateRenderOfTheOtherBladeIsDropped() {
        open();
        toggle()->trigger();
        QTest::mouseClick(control("Option1"), Qt::LeftButton);
        waitForPicture(pictureKey());
        setBladeTexture("Gold_Metal");
        QTRY_VERIFY_WITH_TIMEOUT(povrayChildren().size() == 1, kRenderTimeout);
        // Without the event loop the ended povray is not reaped yet.
        QDeadlineTimer deadline(kRenderTimeout);
        while (povrayChildren(true).isEmpty() && !deadline.hasExpired()) usleep(20000);
        QVERIFY(!deadline.hasExpired());
        control<QRadioButton>("Option2")->click();
        const QImage fixed = imageOf(QPixmap(":/pictures/2blade.png"));
        QCOMPARE(picture(), fixed);
        QImage seen;
        QVERIFY(QTest::qWaitFor(
            [&] {
                seen = picture();
                return seen != fixed;
            },
            kRenderTimeout));
        QCOMPARE(seen, renderedAlone());
    }

    void offShowsTheFixedPictureAgain_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("single") << "Option1"
                                << ":/pictures/1blade.png";
        QTest::newRow("double") << "Option2"
                                << ":/pictures/2blade.png";
        QTest::newRow("no blade type") << ""
                                       << "";
    }
    void offShowsTheFixedPictureAgain() {
        QFETCH(QString, option);
        QFETCH(QString, fixed);
        open();
        toggle()->trigger();
        if (!option.isEmpty()) {
            QTest::mouseClick(control(option.toLatin1().constData()), Qt::LeftButton);
            waitForPicture(pictureKey());
            setBladeTexture("Chrome_Metl");
            QTRY_VERIFY_WITH_TIMEOUT(!button()->toolTip().isEmpty(), kRenderTimeout);
        } else {
            QTest::qWait(torvek::LivePreview::kGatherMilliseconds + 100);
            QVERIFY(povrayChildren().isEmpty());
        }
        toggle()->trigger();
        QVERIFY(!toggle()->isChecked());
        if (fixed.isEmpty()) {
            QVERIFY(button()->icon().isNull());
        } else {
            const QPixmap expected(fixed);
            QCOMPARE(picture(), imageOf(expected));
            QCOMPARE(button()->iconSize(), expected.deviceIndependentSize().toSize());
        }
        QVERIFY(button()->toolTip().isEmpty());
        QVERIFY(!button()->accessibleDescription().contains("POV-Ray cannot"));
        QTRY_VERIFY(povrayChildren().isEmpty());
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

    void quittingEndsTheRenderAndRemovesItsFiles() {
        open();
        toggle()->trigger();
        QTest::mouseClick(control("Option1"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(povrayChildren().size() == 1, kRenderTimeout);
        const QString folder =
            QFileInfo("/proc/" + QString::number(povrayChildren().front()) + "/cwd")
                .symLinkTarget();
        QVERIFY(QFileInfo(folder).fileName().startsWith("torvek-preview-"));
        QVERIFY(QFileInfo::exists(folder + "/preview.pov"));
        window.reset();
        QVERIFY(povrayChildren().isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
    }

    void withoutPovrayTheEntryIsDisabled() {
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toLocal8Bit());
        QSettings().setValue("view/livePreview", true);
        open();
        qputenv("PATH", path);
        QVERIFY(!toggle()->isEnabled());
        QVERIFY(!toggle()->isChecked());
        QVERIFY2(toggle()->toolTip().contains("povray"), qPrintable(toggle()->toolTip()));
        QTest::mouseClick(control("Option1"), Qt::LeftButton);
        QTest::qWait(torvek::LivePreview::kGatherMilliseconds + 100);
        QVERIFY(povrayChildren().isEmpty());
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
