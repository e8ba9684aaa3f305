// A file dropped on the window opens as File > Open would open it, typed
// work asked about first; anything else dropped opens nothing. The drags
// are delivered as Qt delivers them: to the control under the point that
// takes drops, else to the window. First with a recording host, then with
// the real one and a real file.

#include <Qsci/qsciscintilla.h>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "host/QtHostServices.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestFiles.h"
#include "ui/torvek.h"

using torvek::testing::FakeHost;

using torvek::testing::fileBytes;
using torvek::testing::writeFile;

namespace {

// How far a drag got. The defaults describe one that nothing took; drag() fills in the fields as
// it goes, so a drag refused on entering or moving keeps accepted false and the action at
// IgnoreAction.
struct Delivery {
    bool offered = false;  // a control or the window took the drag at all
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Finds the deepest child under the point, or the window itself where there is none, then climbs
// to the nearest ancestor that takes drops. The climb ends at the window at the latest, whether or
// not that takes drops, so the result is not null and drag() still has to ask acceptDrops().
QWidget* dropTarget(QWidget* window, QPoint at) {
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    while (!target->acceptDrops() && !target->isWindow()) target = target->parentWidget();
    return target;
}

// Enters, moves and, when the move was taken, drops at `at`.
Delivery drag(QWidget* window, QPoint at, const QMimeData& data, Qt::DropActions actions) {
    Delivery delivery;
    QWidget* target = dropTarget(window, at);
    if (!target->acceptDrops()) return delivery;
    delivery.offered = true;
    // The events carry positions in the target's own coordinates, while `at` is in the window's.
    const QPoint local = target->mapFrom(window, at);
    QDragEnterEvent enter(local, actions, &data, Qt::LeftButton, Qt::NoModifier);
    // Qt passes the move and the drop on to the widget that accepted the enter event, so the three
    // must be sent in this order. sendEvent returns after the handlers have run, which is why the
    // answer can be read at once; work they queued for later has not run yet.
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return delivery;
    QDragMoveEvent move(local, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return delivery;
    QDropEvent drop(QPointF(local), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    delivery.accepted = drop.isAccepted();
    // Read after the handlers, so it is the action they settled on, which is what a drag source
    // acts upon.
    delivery.action = drop.dropAction();
    return delivery;
}

// The middle of a control, in the window's coordinates.
QPoint middleOf(QWidget* window, const char* name) {
    auto* control = window->findChild<QWidget*>(QLatin1String(name));
    // A wrong name ends the whole run here, rather than failing one row with a null pointer.
    if (!control) qFatal("no control %s", name);
    // Aims at the text field inside the box. A box that is not editable has no line edit and would
    // give null, so only editable boxes may be named.
    if (auto* box = qobject_cast<QComboBox*>(control)) control = box->lineEdit();
    return control->mapTo(window, control->rect().center());
}

// The caller keeps the data: the drag events only point to it, so it has to outlive the call of
// drag(). The paths must be absolute to make proper file URLs.
std::unique_ptr<QMimeData> files(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    // File managers send the names as text too.
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

// The names of the host's calls in order. Comparing the whole list shows both that the expected
// calls came and that no other did.
QStringList opsOf(const FakeHost& host) {
    QStringList ops;
    for (const auto& call : host.calls) ops << QString::fromStdString(call.op);
    return ops;
}

}  // namespace

class FileDropTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<torvek::torvek> window;
    // Belongs to the window, as `real` does; valid only from the opening of the window until
    // cleanup resets it.
    FakeHost* fake = nullptr;
    torvek::QtHostServices* real = nullptr;

    // The space in the name makes the URL differ from the path (%20), so a path taken from the URL
    // without decoding would not match.
    QString scene() const { return dir->filePath(QStringLiteral("dropped axe.pov")); }

    void openWithFakeHost() {
        // The factory hands the host over to the window and keeps a bare pointer, through which
        // the test sets answers and reads the calls.
        window = std::make_unique<torvek::torvek>([this](const torvek::HostControls&) {
            auto host = std::make_unique<FakeHost>();
            fake = host.get();
            return host;
        });
        // drag() finds its target by position, so the controls must be laid out and visible before
        // a test starts.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void openWithRealHost() {
        window = std::make_unique<torvek::torvek>([this](const torvek::HostControls& controls) {
            // The real host works on the window's own editor and button, so what it loads can be
            // read from the editor on the screen.
            auto host = std::make_unique<torvek::QtHostServices>(
                controls.sceneEditor, controls.pictureButton, controls.window);
            real = host.get();
            return host;
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private Q_SLOTS:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(writeFile(scene(), "// dropped\r\n"));
    }
    void cleanup() {
        // The window and its host go before the folder, so neither outlives the files it has open;
        // the two pointers would dangle after this.
        window.reset();
        fake = nullptr;
        real = nullptr;
        dir.reset();
    }

    void fileDroppedAnywhereOpens_data() {
        QTest::addColumn<QByteArray>("control");
        QTest::newRow("picture button") << QByteArray("pictureButton");
        QTest::newRow("editor") << QByteArray("sceneEditor");
        QTest::newRow("blade texture box") << QByteArray("bladeTextureBox");
        QTest::newRow("haft length field") << QByteArray("haftLengthField");
        QTest::newRow("blade type label") << QByteArray("bladeTypeLabel");
        QTest::newRow("design frame") << QByteArray("designFrame");
    }

    // Taken as a copy whatever the source proposes, so that the file stays
    // where it is; opened once the drop is over.
    void fileDroppedAnywhereOpens() {
        QFETCH(QByteArray, control);
        openWithFakeHost();
        const auto data = files({scene()});
        const Delivery delivery = drag(window.get(), middleOf(window.get(), control.constData()),
                                       *data, Qt::MoveAction | Qt::CopyAction);
        QVERIFY(delivery.accepted);
        QCOMPARE(delivery.action, Qt::CopyAction);
        // The exact list also shows that without typed changes no question is asked.
        QTRY_COMPARE(opsOf(*fake), QStringList{"loadEditorFile"});
        QCOMPARE(QString::fromStdString(fake->calls[0].text), scene());
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek dropped axe.pov"));
    }

    // A file manager may name this machine: file://localhost/... is the
    // same file, which Qt alone would read as the network path
    // //localhost/...
    void localhostAddressOpensTheFile() {
        openWithFakeHost();
        auto data = std::make_unique<QMimeData>();
        data->setUrls(
            {QUrl::fromEncoded("file://localhost" +
                               QUrl::fromLocalFile(scene()).path(QUrl::FullyEncoded).toLatin1())});
        QVERIFY(drag(window.get(), middleOf(window.get(), "pictureButton"), *data, Qt::CopyAction)
                    .accepted);
        QTRY_COMPARE(opsOf(*fake), QStringList{"loadEditorFile"});
        QCOMPARE(QString::fromStdString(fake->calls[0].text), scene());
    }

    void typedWorkIsAskedAboutFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("caption");
        // The enum travels as an int, a type QFETCH knows without registration, and is cast back
        // when the answer is queued.
        QTest::newRow("cancel") << int(torvek::TypedChangesAnswer::Cancel)
                                << QStringList{"askAboutTypedChanges"} << "Torvek";
        QTest::newRow("discard") << int(torvek::TypedChangesAnswer::Discard)
                                 << QStringList{"askAboutTypedChanges", "loadEditorFile"}
                                 << "Torvek dropped axe.pov";
    }

    void typedWorkIsAskedAboutFirst() {
        QFETCH(int, answer);
        QFETCH(QStringList, calls);
        QFETCH(QString, caption);
        openWithFakeHost();
        fake->typedChanges = true;
        fake->typedChangesAnswers.push_back(static_cast<torvek::TypedChangesAnswer>(answer));
        const auto data = files({scene()});
        QVERIFY(drag(window.get(), middleOf(window.get(), "sceneEditor"), *data, Qt::CopyAction)
                    .accepted);
        QTRY_COMPARE(opsOf(*fake), calls);
        QCOMPARE(window->windowTitle(), caption);
    }

    void otherDropsOpenNothing_data() {
        QTest::addColumn<QByteArray>("what");
        QTest::addColumn<QByteArray>("control");
        for (const char* control : {"pictureButton", "sceneEditor"}) {
            for (const char* what : {"text", "web address", "two files", "folder", "move only",
                                     "NUL in the address", "another host's file",
                                     "another host's file, not UTF-8", "address without a folder"})
                QTest::newRow(QByteArray(what) + " on " + control)
                    << QByteArray(what) << QByteArray(control);
        }
    }

    // The editor may take text as text, as it always has; nothing is opened.
    void otherDropsOpenNothing() {
        QFETCH(QByteArray, what);
        QFETCH(QByteArray, control);
        openWithFakeHost();
        std::unique_ptr<QMimeData> data;
        Qt::DropActions actions = Qt::CopyAction;
        if (what == "text") {
            data = std::make_unique<QMimeData>();
            data->setText(QStringLiteral("light_source"));
        } else if (what == "web address") {
            data = std::make_unique<QMimeData>();
            data->setUrls({QUrl(QStringLiteral("https://www.povray.org/axe.pov"))});
        } else if (what == "two files") {
            data = files({scene(), dir->filePath(QStringLiteral("other.pov"))});
        } else if (what == "folder") {
            data = files({dir->path()});
        } else if (what == "NUL in the address") {
            // Cut at the NUL, it would name the scene that is there.
            data = std::make_unique<QMimeData>();
            data->setUrls(
                {QUrl::fromEncoded(QUrl::fromLocalFile(scene()).toEncoded() + "%00.png")});
        } else if (what == "address without a folder") {
            // It would name a file in whatever folder Torvek is in.
            data = std::make_unique<QMimeData>();
            data->setData(QStringLiteral("text/uri-list"), "file:axe.pov\r\n");
        } else if (what.startsWith("another host's file")) {
            // Qt would make //otherhost/... of it, a path on a network mount.
            QByteArray address = "file://otherhost" +
                                 QUrl::fromLocalFile(scene()).path(QUrl::FullyEncoded).toLatin1();
            if (what.endsWith("not UTF-8")) address += "%E9";
            data = std::make_unique<QMimeData>();
            data->setUrls({QUrl::fromEncoded(address)});
        } else {
            data = files({scene()});
            actions = Qt::MoveAction;
        }
        const Delivery delivery =
            drag(window.get(), middleOf(window.get(), control.constData()), *data, actions);
        if (control == "pictureButton") QVERIFY(!delivery.accepted);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(opsOf(*fake), QStringList{});
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek"));
    }

    // The real host: the file's bytes, CRLF and all, are the editor's.
    void droppedFileIsInTheEditorByteForByte() {
        openWithRealHost();
        const auto data = files({scene()});
        QVERIFY(drag(window.get(), middleOf(window.get(), "pictureButton"), *data, Qt::CopyAction)
                    .accepted);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Torvek dropped axe.pov"));
        QCOMPARE(real->editorFilePath(), scene().toStdString());
        const QString copy = dir->filePath(QStringLiteral("copy.pov"));
        QVERIFY(real->saveEditorFile(copy.toStdString()).ok());
        QCOMPARE(fileBytes(copy), QByteArray("// dropped\r\n"));
    }

    // A name that is no UTF-8 (Latin-1 here) is opened by its bytes; the
    // caption shows U+FFFD in their place.
    void fileWhoseNameIsNoUtf8Opens() {
        openWithRealHost();
        const QByteArray name = QFile::encodeName(dir->path()) + "/axe-\xe4.pov";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "// Latin-1\n", 11), ssize_t(11));
        ::close(fd);
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromEncoded("file://" + name.toPercentEncoding("/"))});
        QVERIFY(drag(window.get(), middleOf(window.get(), "pictureButton"), *data, Qt::CopyAction)
                    .accepted);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral(u"Torvek axe-\ufffd.pov"));
        QCOMPARE(QByteArray::fromStdString(real->editorFilePath()), name);
        auto* editor = window->findChild<QsciScintilla*>(QStringLiteral("sceneEditor"));
        QCOMPARE(editor->text(), QStringLiteral("// Latin-1\n"));
        // QTemporaryDir removes by Unicode names, which miss it.
        QCOMPARE(::unlink(name.constData()), 0);
    }

    // The real host with typed text: its question comes before the file,
    // and Discard lets the file in.
    void realQuestionComesFirst() {
        openWithRealHost();
        auto* editor = window->findChild<QsciScintilla*>(QStringLiteral("sceneEditor"));
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("typed"));
        QStringList seen;
        QTimer watcher;
        watcher.setInterval(5);
        connect(&watcher, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            seen << box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("&Discard")) button->click();
            }
        });
        watcher.start();
        const auto data = files({scene()});
        QVERIFY(drag(window.get(), middleOf(window.get(), "sceneEditor"), *data, Qt::CopyAction)
                    .accepted);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Torvek dropped axe.pov"));
        QCOMPARE(
            seen,
            QStringList{QStringLiteral("The scene holds changes you typed that are not saved.")});
        QCOMPARE(editor->text(), QStringLiteral("// dropped\r\n"));
    }
};

QTEST_MAIN(FileDropTest)
#include "file_drop_test.moc"
