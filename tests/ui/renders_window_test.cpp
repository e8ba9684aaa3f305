// View > Renders fed with scripted renders: its rows through each state,
// the times, the busy bar, the buttons (Open and Show in Folder recorded
// by a stand-in URL handler), what a screen reader hears, and the kept
// choice of opening by itself. The renders themselves, with the real
// povray, are renders_window_xvfb_test.cpp's.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "povray/render/PlacedPicturePosix.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WhenModal.h"
#include "ui/RenderRow.h"
#include "ui/RendersWindow.h"
#include "ui/torvek.h"

using torvek::RenderEnd;
using torvek::RenderRow;
using torvek::RenderStart;
using torvek::RendersWindow;

namespace {

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The picture at `path` as a render that put it there holds it: its
// folder's descriptor, its name's bytes and its identity now.
std::shared_ptr<const torvek::PlacedPicture> placed(const QByteArray& path) {
    const auto slash = path.lastIndexOf('/');
    torvek::UniqueFd folder(::open(path.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!folder || ::lstat(path.constData(), &status) != 0)
        qFatal("no picture %s", path.constData());
    return torvek::placedPicture(std::move(folder), path.mid(slash + 1).toStdString(),
                                 status.st_dev, status.st_ino);
}
std::shared_ptr<const torvek::PlacedPicture> placed(const QString& path) {
    return placed(QFile::encodeName(path));
}
RenderEnd succeeded(const QString& picture) {
    return {RenderEnd::Outcome::Succeeded, {}, placed(picture)};
}

// A PNG chunk's check sum (CRC-32 of its type and data).
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The URLs the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

class RendersWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<QWidget> main;
    RendersWindow* renders = nullptr;
    UrlRecorder urls;
    int cancels = 0;

    RenderStart render(int id, const QString& scene, bool followed = true) {
        RenderStart start;
        start.id = id;
        start.scenePath = dir.filePath(scene).toStdString();
        start.picturePath =
            dir.filePath(QFileInfo(scene).completeBaseName() + ".png").toStdString();
        start.width = 1600;
        start.height = 1200;
        start.quality = "High (antialiasing 0.1, depth 3)";
        start.followed = followed;
        if (followed) start.cancel = [this] { ++cancels; };
        return start;
    }
    QList<RenderRow*> rows() const { return renders->findChildren<RenderRow*>(); }
    RenderRow* onlyRow() const {
        const auto all = rows();
        return all.size() == 1 ? all.front() : nullptr;
    }
    template <typename T>
    static T* part(RenderRow* row, const char* name) {
        auto* found = row->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no %s", name);
        return found;
    }
    static QString status(RenderRow* row) { return part<QLabel>(row, "renderStatus")->text(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QDesktopServices::setUrlHandler("file", &urls, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }
    void init() {
        QSettings().clear();
        urls.opened.clear();
        cancels = 0;
        main = std::make_unique<QWidget>();
        renders = new RendersWindow(main.get());
    }
    void cleanup() { main.reset(); }

    void startedRenderShowsItsRowAndOpensTheWindow() {
        QVERIFY(!renders->isVisible());
        renders->renderStarted(render(1, "axe.pov"));
        QVERIFY(renders->isVisible());
        // The user goes on in the main window.
        QVERIFY(renders->testAttribute(Qt::WA_ShowWithoutActivating));
        RenderRow* row = onlyRow();
        QVERIFY(row);
        QCOMPARE(part<QLabel>(row, "renderScene")->text(), "axe.pov");
        QCOMPARE(part<QLabel>(row, "renderSettings")->text(),
                 "1600 x 1200, High (antialiasing 0.1, depth 3)");
        QVERIFY(status(row).startsWith("0:00 elapsed"));
        QVERIFY(part<QPushButton>(row, "renderCancel")->isVisible());
        QVERIFY(!part<QPushButton>(row, "renderOpen")->isVisible());
        QVERIFY(!renders->findChild<QLabel*>("noRenders")->isVisible());
    }

    void povraysOwnSettingsAreSaid() {
        RenderStart start = render(1, "axe.pov");
        start.width = start.height = 0;
        start.quality.clear();
        renders->renderStarted(start);
        QCOMPARE(part<QLabel>(onlyRow(), "renderSettings")->text(), "POV-Ray's own settings");
    }

    // Off, the window stays closed, and the choice is kept for the next start.
    void openingByItselfCanBeTurnedOff() {
        auto* box = renders->findChild<QCheckBox*>("openRendersBox");
        QVERIFY(box->isChecked());
        box->click();
        QCOMPARE(QSettings().value("view/openRenders").toBool(), false);
        renders->renderStarted(render(1, "axe.pov"));
        QVERIFY(!renders->isVisible());
        QCOMPARE(rows().size(), 1);

        QWidget again;
        auto* next = new RendersWindow(&again);
        QVERIFY(!next->findChild<QCheckBox*>("openRendersBox")->isChecked());
        next->renderStarted(render(1, "axe.pov"));
        QVERIFY(!next->isVisible());
    }

    // Busy until POV-Ray counts pixels, then its count; the times follow.
    void progressFillsTheBar() {
        renders->renderStarted(render(1, "axe.pov"));
        auto* bar = part<QProgressBar>(onlyRow(), "renderProgress");
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(accessibleName(bar), "Progress of axe.pov");
        renders->renderProgressed(1, {480000, 1920000});
        QCOMPARE(bar->maximum(), 1000);
        QCOMPARE(bar->value(), 250);
        renders->renderProgressed(1, {960000, 1920000});
        QCOMPARE(bar->value(), 500);
        // The estimate comes once the pace has been seen for a second.
        QTRY_VERIFY_WITH_TIMEOUT(status(onlyRow()).contains(" left"), 5000);
        QVERIFY(status(onlyRow()).contains("elapsed, about "));
    }

    void cancelEndsTheRender() {
        renders->renderStarted(render(1, "axe.pov"));
        RenderRow* row = onlyRow();
        auto* cancel = part<QPushButton>(row, "renderCancel");
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(cancels, 1);
        QVERIFY(!cancel->isEnabled());
        QCOMPARE(status(row), "Cancelling...");
        renders->renderEnded(1, {RenderEnd::Outcome::Cancelled, {}, nullptr});
        QCOMPARE(status(row), "Cancelled");
        QVERIFY(!cancel->isVisible());
        QVERIFY(!part<QProgressBar>(row, "renderProgress")->isVisible());
        QCOMPARE(row->state(), RenderRow::State::Cancelled);
    }

    // Done: its thumbnail, its size, its time, and the desktop opens it.
    void finishedRenderShowsAndOpensItsPicture_data() {
        QTest::addColumn<bool>("placedEarly");  // while povray's window still shows it
        QTest::newRow("ended") << false;
        QTest::newRow("placed while povray shows it") << true;
    }
    void finishedRenderShowsAndOpensItsPicture() {
        QFETCH(bool, placedEarly);
        const QString picture = dir.filePath("done.png");
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        renders->renderStarted(render(1, "done.pov"));
        renders->renderProgressed(1, {76800, 76800});
        if (placedEarly)
            renders->renderPlaced(1, placed(picture));
        else
            renders->renderEnded(1, succeeded(picture));
        RenderRow* row = onlyRow();
        QCOMPARE(row->state(), RenderRow::State::Done);
        QTRY_VERIFY(!part<QLabel>(row, "renderThumbnail")->pixmap().isNull());
        const QPixmap thumbnail = part<QLabel>(row, "renderThumbnail")->pixmap();
        QCOMPARE(thumbnail.size(), QSize(96, 72));
        QCOMPARE(thumbnail.toImage().pixelColor(48, 36), QColor(Qt::red));
        QVERIFY(status(row).startsWith("Done: 320 x 240 in 0:0"));
        // The end after an early placement changes nothing.
        renders->renderEnded(1, succeeded(picture));
        QCOMPARE(row->state(), RenderRow::State::Done);

        QTest::mouseClick(part<QPushButton>(row, "renderOpen"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(row, "renderShowFolder"), Qt::LeftButton);
        QCOMPARE(urls.opened,
                 (QList<QUrl>{QUrl::fromLocalFile(picture), QUrl::fromLocalFile(dir.path())}));
    }

    // What is gone since the render is said in a box, and the desktop is
    // asked for nothing: the picture (alone, or with its folder) for Open,
    // the folder for Show in Folder.
    void goneSinceTheRenderIsSaid_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<QString>("text");
        const QString picture = QString("Could not open %1: the picture is no longer there.")
                                    .arg(QDir::toNativeSeparators(dir.filePath("gone/axe.png")));
        QTest::newRow("Open, the picture gone") << "renderOpen" << false << picture;
        QTest::newRow("Open, its folder gone") << "renderOpen" << true << picture;
        QTest::newRow("Show in Folder, the folder gone")
            << "renderShowFolder" << true
            << QString("Could not show %1: the folder is no longer there.")
                   .arg(QDir::toNativeSeparators(dir.filePath("gone")));
    }
    void goneSinceTheRenderIsSaid() {
        QFETCH(QString, button);
        QFETCH(bool, folderGone);
        QFETCH(QString, text);
        QVERIFY(QDir(dir.path()).mkpath("gone"));
        const QString picture = dir.filePath("gone/axe.png");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::black);
        QVERIFY(image.save(picture));
        RenderStart start = render(1, "gone/axe.pov");
        start.picturePath = picture.toStdString();
        renders->renderStarted(start);
        renders->renderEnded(1, succeeded(picture));
        RenderRow* row = onlyRow();
        QCOMPARE(row->state(), RenderRow::State::Done);
        QTRY_VERIFY(status(row).startsWith("Done: "));
        QVERIFY(QFile::remove(picture));
        if (folderGone) QVERIFY(QDir(dir.path()).rmdir("gone"));

        QString title, said;
        torvek::testing::whenModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            said = box->text();
            box->accept();
        });
        QTest::mouseClick(part<QPushButton>(row, button.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(title, "Torvek Error");
        QCOMPARE(said, text);
        QVERIFY(urls.opened.isEmpty());
    }

    // However long a scene's name, the row fits the window: its buttons stay
    // in sight, and the whole name is in the tooltip.
    void longNameKeepsTheButtonsInSight() {
        const QString scene = QString(200, QChar('w')) + ".pov";
        renders->renderStarted(render(1, scene));
        QVERIFY(QTest::qWaitForWindowExposed(renders));
        RenderRow* row = onlyRow();
        auto* list = renders->findChild<QScrollArea*>("renderList");
        QVERIFY(list);
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        auto* cancel = part<QPushButton>(row, "renderCancel");
        const QRect inList(cancel->mapTo(list->viewport(), QPoint(0, 0)), cancel->size());
        QVERIFY2(list->viewport()->rect().contains(inList),
                 qPrintable(QString("Cancel at %1,%2 %3x%4 in a list %5 wide")
                                .arg(inList.x())
                                .arg(inList.y())
                                .arg(inList.width())
                                .arg(inList.height())
                                .arg(list->viewport()->width())));
        QCOMPARE(part<QLabel>(row, "renderScene")->text(), scene);
        QCOMPARE(part<QLabel>(row, "renderScene")->toolTip(), dir.filePath(scene));
    }

    void unreadablePictureSaysSo() {
        QVERIFY(torvek::testing::writeFile(dir.filePath("broken.png"), "no PNG at all"));
        renders->renderStarted(render(1, "broken.pov"));
        renders->renderEnded(1, succeeded(dir.filePath("broken.png")));
        RenderRow* row = onlyRow();
        QTRY_VERIFY(status(row).startsWith("Done in 0:00, but"));
        QVERIFY2(status(row).startsWith("Done in 0:00, but the picture cannot be read: "),
                 qPrintable(status(row)));
        QCOMPARE(part<QLabel>(row, "renderThumbnail")->text(), "No picture");
        QVERIFY(part<QPushButton>(row, "renderOpen")->isVisible());
    }

    // Whatever takes the placed picture's name since is never read, nor
    // handed to the viewer: a FIFO (which a blocking open would wait on
    // for good), a link to a picture, another picture renamed over it.
    // The window's thread answers a queued call meanwhile.
    void replacedPictureIsNeverRead_data() {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to a picture") << "link";
        QTest::newRow("another picture") << "picture";
    }
    void replacedPictureIsNeverRead() {
        QFETCH(QString, replacement);
        const QString picture = dir.filePath("swapped.png");
        const QString other = dir.filePath("other.png");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        image.fill(Qt::blue);
        QVERIFY(image.save(other));
        const auto held = placed(picture);
        // Renamed aside, as another user would, rather than removed: a
        // file removed may leave its inode number to the next one made.
        QVERIFY(QFile::rename(picture, dir.filePath("aside.png")));
        if (replacement == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(picture).constData(), 0600) == 0);
        else if (replacement == "link")
            QVERIFY(QFile::link(other, picture));
        else
            QVERIFY(QFile::copy(other, picture));
        renders->renderStarted(render(1, "swapped.pov"));
        renders->renderEnded(1, {RenderEnd::Outcome::Succeeded, {}, held});
        RenderRow* row = onlyRow();
        bool answered = false;
        QMetaObject::invokeMethod(
            renders, [&answered] { answered = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(answered);
        QTRY_VERIFY(status(row).contains(", but"));
        QCOMPARE(status(row),
                 "Done in 0:00, but the picture cannot be read: another file has taken its place");
        QString said;
        torvek::testing::whenModal<QMessageBox>([&](QMessageBox* box) {
            said = box->text();
            box->accept();
        });
        QTest::mouseClick(part<QPushButton>(row, "renderOpen"), Qt::LeftButton);
        QCOMPARE(said,
                 "Could not open " + picture + ": another file has taken the picture's place.");
        QVERIFY(urls.opened.isEmpty());
        QVERIFY(QFile::remove(picture));
        QVERIFY(QFile::remove(dir.filePath("aside.png")));
    }

    // A picture that claims far more pixels than a thumbnail needs is not
    // decoded: its size is said instead.
    void hugeClaimedPictureIsNotDecoded() {
        // A PNG's signature and a header claiming 30000 x 30000, RGB.
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        QByteArray header("IHDR", 4);
        for (int side = 0; side < 2; ++side) header += QByteArray::fromHex("00007530");
        header += QByteArray::fromHex("0802000000");
        png += QByteArray::fromHex("0000000d") + header;
        const quint32 crc = crc32(header);
        for (int shift = 24; shift >= 0; shift -= 8) png += char((crc >> shift) & 0xff);
        // Some of its first row, which reading the header needs to see.
        const QByteArray data = "IDAT" + qCompress(QByteArray(1000, '\0')).mid(4);
        for (int shift = 24; shift >= 0; shift -= 8)
            png += char(((data.size() - 4) >> shift) & 0xff);
        png += data;
        const quint32 dataCrc = crc32(data);
        for (int shift = 24; shift >= 0; shift -= 8) png += char((dataCrc >> shift) & 0xff);
        png += QByteArray::fromHex("0000000049454e44ae426082");
        const QString picture = dir.filePath("huge.png");
        QVERIFY(torvek::testing::writeFile(picture, png));
        renders->renderStarted(render(1, "huge.pov"));
        renders->renderEnded(1, succeeded(picture));
        RenderRow* row = onlyRow();
        QTRY_VERIFY(status(row).contains(", but"));
        QCOMPARE(status(row),
                 "Done in 0:00, but the picture cannot be read: its 30000 x 30000 pixels are more "
                 "than a thumbnail is made from");
    }

    // A folder moved since the render, with another in its old place that
    // holds a FIFO under the picture's name: the row shows the picture from
    // the moved folder, and Open and Show in Folder name it where it is now.
    void movedFolderIsFollowed() {
        QVERIFY(QDir(dir.path()).mkpath("before"));
        const QString picture = dir.filePath("before/axe.png");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const auto held = placed(picture);
        QVERIFY(QDir(dir.path()).rename("before", "after"));
        QVERIFY(QDir(dir.path()).mkpath("before"));
        QVERIFY(::mkfifo(QFile::encodeName(picture).constData(), 0600) == 0);
        RenderStart start = render(1, "before/axe.pov");
        start.picturePath = picture.toStdString();
        renders->renderStarted(start);
        renders->renderEnded(1, {RenderEnd::Outcome::Succeeded, {}, held});
        RenderRow* row = onlyRow();
        QTRY_VERIFY(status(row).startsWith("Done: 40 x 30"));
        QTest::mouseClick(part<QPushButton>(row, "renderOpen"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(row, "renderShowFolder"), Qt::LeftButton);
        QCOMPARE(urls.opened, (QList<QUrl>{QUrl::fromLocalFile(dir.filePath("after/axe.png")),
                                           QUrl::fromLocalFile(dir.filePath("after"))}));
        QVERIFY(QFile::remove(picture));
        QVERIFY(QDir(dir.path()).rmdir("before"));
    }

    // A picture whose name is not UTF-8 is read and opened by its own bytes.
    void nameThatIsNotUtf8IsKept() {
        const QByteArray picture = QFile::encodeName(dir.path()) + "/caf\xe9.png";
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
            FILE* file = std::fopen(picture.constData(), "wb");
            QVERIFY(file);
            QCOMPARE(std::fwrite(bytes.constData(), 1, bytes.size(), file), size_t(bytes.size()));
            std::fclose(file);
        }
        RenderStart start = render(1, "cafe.pov");
        start.picturePath = picture.toStdString();
        renders->renderStarted(start);
        renders->renderEnded(1, {RenderEnd::Outcome::Succeeded, {}, placed(picture)});
        RenderRow* row = onlyRow();
        QTRY_VERIFY(status(row).startsWith("Done: 40 x 30"));
        QTest::mouseClick(part<QPushButton>(row, "renderOpen"), Qt::LeftButton);
        QCOMPARE(urls.opened.size(), 1);
        QCOMPARE(urls.opened.front().toEncoded(),
                 "file://" + QFile::encodeName(dir.path()) + "/caf%E9.png");
        QVERIFY(std::remove(picture.constData()) == 0);
    }

    void failedRenderShowsItsFirstLine() {
        renders->renderStarted(render(1, "typo.pov"));
        const std::string line = "File 'typo.pov' line 6: Parse Error: No matching } in 'pigment'";
        renders->renderEnded(1, {RenderEnd::Outcome::Failed, line, nullptr});
        RenderRow* row = onlyRow();
        QCOMPARE(status(row), "Failed: " + QString::fromStdString(line));
        QCOMPARE(row->state(), RenderRow::State::Failed);
        QVERIFY(!part<QPushButton>(row, "renderOpen")->isVisible());
    }

    // POV-Ray for Windows tells nothing back: no bar, no cancel, and the
    // row says where the render is.
    void renderShownElsewhereSaysSo() {
        renders->renderStarted(render(1, "axe.pov", false));
        RenderRow* row = onlyRow();
        QCOMPARE(status(row), "POV-Ray for Windows shows this render in its own window.");
        QVERIFY(!part<QProgressBar>(row, "renderProgress")->isVisible());
        QVERIFY(!part<QPushButton>(row, "renderCancel")->isVisible());
    }

    // Ten at once: ten rows, newest first, each cancelled on its own.
    void tenRendersAllShowAndCancel() {
        for (int id = 1; id <= 10; ++id)
            renders->renderStarted(render(id, QStringLiteral("axe%1.pov").arg(id)));
        renders->showWindow();
        const QList<RenderRow*> all = rows();
        QCOMPARE(all.size(), 10);
        for (RenderRow* row : all) {
            QTest::mouseClick(part<QPushButton>(row, "renderCancel"), Qt::LeftButton);
        }
        QCOMPARE(cancels, 10);
        for (int id = 1; id <= 10; ++id)
            renders->renderEnded(id, {RenderEnd::Outcome::Cancelled, {}, nullptr});
        for (RenderRow* row : all) QCOMPARE(status(row), "Cancelled");
        // Laid out newest first, once the layout has run.
        const auto topToBottom = [&all] {
            QList<RenderRow*> ordered = all;
            std::sort(ordered.begin(), ordered.end(),
                      [](RenderRow* a, RenderRow* b) { return a->y() < b->y(); });
            QStringList names;
            for (RenderRow* row : ordered) names << part<QLabel>(row, "renderScene")->text();
            return names;
        };
        QTRY_COMPARE(topToBottom().front(), "axe10.pov");
        QCOMPARE(topToBottom().back(), "axe1.pov");
    }

    // Renders it never saw start, and news after a render's end, change nothing.
    void strayNewsIsIgnored() {
        renders->renderProgressed(7, {1, 2});
        renders->renderEnded(7, {RenderEnd::Outcome::Failed, "x", nullptr});
        QVERIFY(rows().isEmpty());
        renders->renderStarted(render(1, "axe.pov"));
        renders->renderEnded(1, {RenderEnd::Outcome::Cancelled, {}, nullptr});
        renders->renderProgressed(1, {1, 2});
        QCOMPARE(status(onlyRow()), "Cancelled");
    }

    void durations_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0:00";
        QTest::newRow("under a second") << qint64(999) << "0:00";
        QTest::newRow("seconds") << qint64(7500) << "0:07";
        QTest::newRow("minutes") << qint64(754000) << "12:34";
        QTest::newRow("an hour less a second") << qint64(3599000) << "59:59";
        QTest::newRow("hours") << qint64(3723000) << "1:02:03";
    }
    void durations() {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(RenderRow::durationText(milliseconds), text);
    }

    // View > Renders, Alt+V, R: the window in front, with the focus.
    void viewMenuOpensTheWindow() {
        torvek::testing::FakeHost* host = nullptr;
        torvek::torvek window([&host](const torvek::HostControls& controls) {
            auto made = std::make_unique<torvek::testing::FakeHost>();
            host = made.get();
            // The window hands its list of renders to the host factory.
            if (!controls.renderWatcher) qFatal("no render watcher");
            return made;
        });
        window.show();
        auto* entry = window.findChild<QAction*>("rendersAction");
        QVERIFY(entry);
        QCOMPARE(entry->text(), "&Renders");
        QVERIFY(window.findChild<QMenu*>("viewMenu")->actions().contains(entry));
        auto* list = window.findChild<RendersWindow*>("rendersWindow");
        QVERIFY(list && !list->isVisible());
        entry->trigger();
        QVERIFY(list->isVisible());
        QVERIFY(!list->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(!list->isModal());
        QCOMPARE(list->windowTitle(), "Renders");
        (void)host;
    }
};

// The settings go to a folder of the test's own, as the program names them.
int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Torvek");
    QCoreApplication::setApplicationName("torvek");
    RendersWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "renders_window_test.moc"
