// The window over the real Qt host and real files: File > Open moves no
// design control, even for a scene Torvek wrote; File > Design from Scene
// then puts that scene's design on them, and refuses, saying so, any other
// text; File > New; File > Open Recent with files gone, turned into a folder or a FIFO,
// and a name that is no UTF-8; Help > About Torvek's texts, with stand-in
// POV-Rays that answer, never answer or cannot start.

#include <Qsci/qsciglobal.h>
#include <Qsci/qsciscintilla.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "host/QtHostServices.h"
#include "scene/SceneGenerator.h"
#include "tests/support/FakePreviewRenderer.h"
#include "tests/support/FileDialogHand.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WhenModal.h"
#include "ui/AboutBox.h"
#include "ui/RecentScenes.h"
#include "ui/torvek.h"

using torvek::AxeDesign;
using torvek::BladeType;
using torvek::testing::FakePreviewRenderer;
using torvek::testing::writeFile;

Q_DECLARE_METATYPE(torvek::AxeDesign)

namespace {

QByteArray sceneOf(const AxeDesign& design) {
    return QByteArray::fromStdString(*torvek::SceneGenerator::composeScene(design));
}

AxeDesign design(BladeType blade, bool gem, const char* bladeTexture, const char* back,
                 const char* haft, const char* gemTexture) {
    AxeDesign d;
    d.bladeType = blade;
    d.gemOnTop = gem;
    d.bladeTexture = bladeTexture;
    d.backColor = back;
    d.haftTexture = haft;
    d.gemTexture = gemTexture;
    return d;
}

QByteArray withCrLf(QByteArray text) { return text.replace("\n", "\r\n"); }

}  // namespace

class DesignFromSceneTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir settingsDir;
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<FakePreviewRenderer::Record> record;
    std::unique_ptr<torvek::torvek> window;

    template <class Widget = QWidget>
    Widget* control(const char* name) const {
        auto* widget = window->findChild<Widget*>(QLatin1String(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QsciScintilla* editor() const { return control<QsciScintilla>("sceneEditor"); }
    QString path(const char* name) const { return dir->filePath(QLatin1String(name)); }
    QByteArray name(const char* file) const { return QFile::encodeName(path(file)); }
    void open(const QByteArray& fileName) { window->openSceneFile(fileName); }

    // The haft length shown, which no scene holds.
    void setHaftLength(int whole, int tenths) {
        control<QScrollBar>("haftWholeBar")->setValue(whole);
        control<QScrollBar>("haftTenthsBar")->setValue(tenths);
    }
    QString haftLength() const { return control<QLineEdit>("haftLengthField")->text(); }
    bool pictureShown() const { return !control<QPushButton>("pictureButton")->icon().isNull(); }

    QMenu* recentMenu() {
        auto* menu = control<QMenu>("recentMenu");
        Q_EMIT menu->aboutToShow();
        return menu;
    }
    QList<QAction*> recentEntries() {
        QList<QAction*> entries;
        for (QAction* entry : recentMenu()->actions())
            if (entry->objectName().startsWith(QLatin1String("recentScene"))) entries << entry;
        return entries;
    }

    // The window, with the live preview on over a renderer that records
    // what it is given.
    void build() {
        QSettings().setValue("view/livePreview", true);
        record = std::make_shared<FakePreviewRenderer::Record>();
        window = std::make_unique<torvek::torvek>(
            [](const torvek::HostControls& c) {
                return std::make_unique<torvek::QtHostServices>(c.sceneEditor, c.pictureButton,
                                                                c.window);
            },
            std::make_unique<FakePreviewRenderer>(record));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QCoreApplication::setOrganizationName("Torvek");
        QCoreApplication::setApplicationName("torvek");
    }
    void init() {
        QSettings().clear();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        build();
    }
    void cleanup() {
        window.reset();
        dir.reset();
        QSettings().clear();
    }

    void torvekScenesOpenIntoTheirDesign_data() {
        QTest::addColumn<AxeDesign>("opened");
        QTest::addColumn<bool>("crlf");
        QTest::newRow("double, gem, typed names")
            << design(BladeType::Double, true, "My_Steel", "Gold", " T_Wood12 ", "Rübe") << false;
        QTest::newRow("single, no gem, listed names")
            << design(BladeType::Single, false, "Brushed_Aluminum", "White", " T_Wood3 ", "Ruby")
            << false;
        QTest::newRow("single, gem, CR LF line ends")
            << design(BladeType::Single, true, "Rust", "Blue", "T_Wood1", "Diamond") << true;
    }
    void torvekScenesOpenIntoTheirDesign() {
        QFETCH(AxeDesign, opened);
        QFETCH(bool, crlf);
        const QByteArray bytes = crlf ? withCrLf(sceneOf(opened)) : sceneOf(opened);
        QVERIFY(writeFile(path("axe.pov"), bytes));
        setHaftLength(5, 3);
        control<QComboBox>("backColourBox")->setEditText("Typed colour");
        const AxeDesign before = window->readDesign();
        // File > Open loads the scene and moves no control.
        open(name("axe.pov"));
        QCOMPARE(editor()->text().toUtf8(), bytes);
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek axe.pov"));
        QCOMPARE(window->readDesign(), before);
        QVERIFY(!pictureShown());
        // File > Design from Scene puts its design there, as clicks would.
        const std::size_t rendersBefore = record->renders.size();
        control<QAction>("designFromSceneAction")->trigger();
        QCOMPARE(window->readDesign(), opened);
        QCOMPARE(control<QComboBox>("gemTextureBox")->isVisible(), opened.gemOnTop);
        QVERIFY(pictureShown());
        QCOMPARE(haftLength(), QStringLiteral("5.3"));
        // The editor and the caption stay as they are.
        QCOMPARE(editor()->text().toUtf8(), bytes);
        QVERIFY(!editor()->isModified());
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek axe.pov"));
        // The live preview renders the design, once the changes it gathers
        // pause.
        QTRY_VERIFY(record->renders.size() > rendersBefore &&
                    QByteArray::fromStdString(record->renders.back().scene) == sceneOf(opened));
    }

    // What the user typed into the editor counts as it would be saved: a
    // scene of Torvek's typed in (here put there as a paste would) works
    // too, with no file behind it.
    void aSceneInTheEditorWithoutAFile() {
        const AxeDesign typed =
            design(BladeType::Double, true, "Gold_Metal", "Red", " T_Wood2 ", "Topaz");
        editor()->setText(QString::fromUtf8(sceneOf(typed)));
        QVERIFY(editor()->isModified());
        control<QAction>("designFromSceneAction")->trigger();
        QCOMPARE(window->readDesign(), typed);
        QVERIFY(editor()->isModified());
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek"));
    }

    void otherTextsMoveNoControl_data() {
        const QByteArray scene =
            sceneOf(design(BladeType::Double, true, "Gold_Metal", "Red", " T_Wood2 ", "Topaz"));
        QTest::addColumn<QByteArray>("bytes");
        QByteArray changed = scene;
        changed[changed.size() / 2] = changed[changed.size() / 2] == 'x' ? 'y' : 'x';
        QTest::newRow("one character changed") << changed;
        QTest::newRow("a line added") << QByteArray("// mine\n" + scene);
        QTest::newRow("another program's scene")
            << QByteArray("#include \"colors.inc\"\nsphere { 0, 1 pigment { Red } }\n");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" + scene);
        QTest::newRow("empty") << QByteArray();
    }
    void otherTextsMoveNoControl() {
        QFETCH(QByteArray, bytes);
        control<QComboBox>("backColourBox")->setEditText("Typed colour");
        const AxeDesign before = window->readDesign();
        QVERIFY(writeFile(path("other.pov"), bytes));
        open(name("other.pov"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek other.pov"));
        QString said;
        QString title;
        torvek::testing::whenModal<QMessageBox>([&](QMessageBox* box) {
            said = box->text();
            title = box->windowTitle();
            box->accept();
        });
        control<QAction>("designFromSceneAction")->trigger();
        QCOMPARE(said, QStringLiteral("The scene in the editor is not one Torvek wrote as it "
                                      "stands: the design controls stay as they are."));
        QCOMPARE(title, QStringLiteral("Design from Scene"));
        QCOMPARE(window->readDesign(), before);
        QVERIFY(!pictureShown());
        // The editor keeps the text (a byte-order mark is the file's, not
        // the editor's).
        QCOMPARE(editor()->text().toUtf8(),
                 bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    }

    void newStartsAgain() {
        const AxeDesign opened =
            design(BladeType::Double, true, "Gold_Metal", "Red", " T_Wood2 ", "Topaz");
        QVERIFY(writeFile(path("axe.pov"), sceneOf(opened)));
        open(name("axe.pov"));
        control<QAction>("designFromSceneAction")->trigger();
        setHaftLength(4, 2);
        QCOMPARE(window->readDesign(), opened);
        QAction* newAction = control<QAction>("newAction");
        QCOMPARE(newAction->shortcut(), QKeySequence(QKeySequence::New));
        QVERIFY(!newAction->statusTip().isEmpty());
        newAction->trigger();
        QCOMPARE(window->readDesign(), AxeDesign{});
        QVERIFY(!control<QRadioButton>("singleBladeOption")->isChecked());
        QVERIFY(!control<QRadioButton>("doubleBladeOption")->isChecked());
        QVERIFY(control<QRadioButton>("gemNoOption")->isChecked());
        QVERIFY(!control<QComboBox>("gemTextureBox")->isVisible());
        QCOMPARE(control<QComboBox>("bladeTextureBox")->currentIndex(), -1);
        QVERIFY(!pictureShown());
        QCOMPARE(haftLength(), QString());
        QCOMPARE(control<QScrollBar>("haftWholeBar")->value(), 0);
        QVERIFY(editor()->text().isEmpty());
        QVERIFY(!editor()->isModified());
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek"));
        // New names no file: the recent scenes stay as they were.
        QCOMPARE(torvek::RecentScenes::keptScenes(), QList<QByteArray>{name("axe.pov")});
    }

    void recentScenesNewestFirstAndKept() {
        for (int i = 0; i < 12; ++i) {
            const QByteArray file = QByteArray("scene&") + QByteArray::number(i) + ".pov";
            QVERIFY(writeFile(path(file.constData()), "sphere{0,1}\n"));
            open(name(file.constData()));
        }
        QList<QAction*> entries = recentEntries();
        QCOMPARE(entries.size(), torvek::RecentScenes::kKept);
        QCOMPARE(entries.first()->text(), QStringLiteral("&1 scene&&11.pov"));
        QCOMPARE(entries.first()->toolTip(), path("scene&11.pov"));
        QCOMPARE(entries.last()->text(), QStringLiteral("&0 scene&&2.pov"));
        // Opening one again brings it to the top, once.
        open(name("scene&5.pov"));
        entries = recentEntries();
        QCOMPARE(entries.first()->toolTip(), path("scene&5.pov"));
        QCOMPARE(entries.size(), torvek::RecentScenes::kKept);
        // Kept in the settings, for the next run.
        QCOMPARE(torvek::RecentScenes::keptScenes().first(), name("scene&5.pov"));
        window.reset();
        build();
        QCOMPARE(recentEntries().size(), torvek::RecentScenes::kKept);
        // Picking one opens it, as File > Open does.
        recentEntries()[3]->trigger();
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek scene&9.pov"));
        // Clear empties it and greys itself.
        QAction* clear = control<QAction>("clearRecentScenes");
        QVERIFY(clear->isEnabled());
        clear->trigger();
        QVERIFY(recentEntries().isEmpty());
        QVERIFY(!control<QAction>("clearRecentScenes")->isEnabled());
        QVERIFY(torvek::RecentScenes::keptScenes().isEmpty());
    }

    void savedScenesAreRecentToo() {
        editor()->setText("sphere{0,1}\n");
        QTimer hand;
        connect(&hand, &QTimer::timeout, this, [this, &hand] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                hand.stop();
                torvek::testing::chooseFile(dialog, QStringLiteral("saved.pov"), dir->path());
            }
        });
        hand.start(10);
        control<QAction>("saveAction")->trigger();
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek saved.pov"));
        QCOMPARE(torvek::RecentScenes::keptScenes().first(), name("saved.pov"));
    }

    void goneFoldersAndFifosAreGreyedAndNeverBlock() {
        for (const char* file : {"gone.pov", "folder.pov", "fifo.pov", "plain.pov"}) {
            QVERIFY(writeFile(path(file), "sphere{0,1}\n"));
            open(name(file));
        }
        QVERIFY(QFile::remove(path("gone.pov")));
        QVERIFY(QFile::remove(path("folder.pov")));
        QVERIFY(QDir(dir->path()).mkdir("folder.pov"));
        QVERIFY(QFile::remove(path("fifo.pov")));
        QCOMPARE(::mkfifo(name("fifo.pov").constData(), 0600), 0);
        const QList<QAction*> entries = recentEntries();
        QCOMPARE(entries.size(), 4);
        QStringList states;
        for (QAction* entry : entries)
            states << entry->toolTip().remove(dir->path() + "/") +
                          (entry->isEnabled() ? " enabled" : " greyed");
        QCOMPARE(states, (QStringList{"plain.pov enabled", "fifo.pov (no longer there) greyed",
                                      "folder.pov (no longer there) greyed",
                                      "gone.pov (no longer there) greyed"}));
        // Picked all the same (it turned into a FIFO after the menu was
        // shown): refused at once with a message, and the editor keeps its
        // text. A blocking open would hang here.
        open(name("plain.pov"));
        QTimer closer;
        connect(&closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        closer.start(10);
        entries[1]->trigger();
        closer.stop();
        QCOMPARE(editor()->text(), QStringLiteral("sphere{0,1}\n"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek plain.pov"));
    }

    void aNameThatIsNoUtf8OpensUnderItsOwnBytes() {
        const QByteArray raw = QFile::encodeName(dir->path()) + "/caf\xE9.pov";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "latin\n", 6), ssize_t(6));
        ::close(fd);
        open(raw);
        QCOMPARE(torvek::RecentScenes::keptScenes().first(), raw);
        QVERIFY(writeFile(path("other.pov"), "other\n"));
        open(name("other.pov"));
        const QList<QAction*> entries = recentEntries();
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries[1]->isEnabled());
        QVERIFY(entries[1]->text().contains(QChar(0xFFFD)));
        entries[1]->trigger();
        QCOMPARE(editor()->text(), QStringLiteral("latin\n"));
        QCOMPARE(torvek::RecentScenes::keptScenes().first(), raw);
    }

    void aboutBoxTells_data() {
        QTest::addColumn<QString>("script");  // the stand-in POV-Ray, empty for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("answers") << "#!/bin/sh\necho 'povray: cannot open the user configuration "
                                    "file' >&2\necho 'POV-Ray 3.7.0.10.unofficial'\necho\n"
                                 << "POV-Ray 3.7.0.10.unofficial (%1)";
        QTest::newRow("answers as the Windows engine does")
            << "#!/bin/sh\necho 'This is an example of a minimal console build.'\necho\n"
               "echo 'Persistence of Vision Raytracer(tm) 3.7.0.10.unofficial.mingw.win64.'\n"
               "echo 'Failed to parse command-line option'\nexit 1\n"
            << "POV-Ray 3.7.0.10.unofficial.mingw.win64 (%1)";
        QTest::newRow("answers nothing of use") << "#!/bin/sh\necho 'usage: povray'\nexit 1\n"
                                                << "POV-Ray: %1 did not tell its version.";
        QTest::newRow("cannot start") << "not a program"
                                      << "POV-Ray: %1 could not be started: ";
        QTest::newRow("none") << ""
                              << "POV-Ray: not found, so Torvek cannot render.";
    }
    void aboutBoxTells() {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QString program;
        if (!script.isEmpty()) {
            program = path("povray");
            QVERIFY(writeFile(program, script.toUtf8()));
            if (script.startsWith("#!"))
                QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        }
        torvek::AboutBox box(program, window.get());
        QSignalSpy answered(&box, &torvek::AboutBox::povrayAnswered);
        box.show();
        if (!program.isEmpty()) {
            QVERIFY(box.povrayText().contains("asking"));
            QVERIFY(answered.wait(20000));
        }
        QVERIFY2(box.povrayText().startsWith(expected.arg(program)), qPrintable(box.povrayText()));
        const QString versions = box.findChild<QLabel*>("aboutVersions")->text();
        QVERIFY(versions.contains(QStringLiteral("Qt ") + qVersion()));
        QVERIFY(versions.contains(QStringLiteral("QScintilla " QSCINTILLA_VERSION_STR)));
        QVERIFY(QRegularExpression("^Torvek \\d+\\.\\d+\\.\\d+$")
                    .match(box.findChild<QLabel*>("aboutTitle")->text())
                    .hasMatch());
        const QString licences = box.findChild<QLabel*>("aboutLicences")->text();
        QVERIFY(licences.contains("MIT License"));
        QVERIFY(licences.contains("GNU Affero General Public License, version 3 or later"));
        QVERIFY(licences.contains("source"));
        QVERIFY(licences.contains("povray"));
    }

    // A POV-Ray that never answers: the box is there at once, says it is
    // asking, and after the limit (shortened here) says that no version
    // came, its process ended.
    void aboutBoxNeverWaitsOnASilentPovray() {
        const QString program = path("povray");
        QVERIFY(writeFile(program, "#!/bin/sh\nexec sleep 1000\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        torvek::AboutBox box(program, window.get());
        QSignalSpy answered(&box, &torvek::AboutBox::povrayAnswered);
        box.show();
        QVERIFY(box.povrayText().contains("asking"));
        auto* limit = box.findChild<QTimer*>("povrayAnswerLimit");
        QVERIFY(limit && limit->isActive());
        QCOMPARE(limit->interval(), torvek::AboutBox::kAnswerMilliseconds);
        limit->start(50);
        QVERIFY(answered.wait(20000));
        QCOMPARE(box.povrayText(),
                 QStringLiteral("POV-Ray: %1 did not tell its version.").arg(program));
        auto* process = box.findChild<QProcess*>();
        if (process)
            QVERIFY(process->state() == QProcess::NotRunning || process->waitForFinished(5000));
    }

    // The real POV-Ray of this machine, as it reports itself.
    void aboutBoxAsksTheRealPovray() {
        const QString povray = QStandardPaths::findExecutable("povray");
        if (povray.isEmpty()) QSKIP("povray is not installed");
        torvek::AboutBox box(povray, window.get());
        QSignalSpy answered(&box, &torvek::AboutBox::povrayAnswered);
        QVERIFY(answered.wait(20000));
        QVERIFY2(box.povrayText().startsWith("POV-Ray 3.7"), qPrintable(box.povrayText()));
    }

    void helpMenuEntriesSayWhatTheyDo() {
        for (const char* entry : {"aboutAction", "aboutQtAction", "newAction", "recentAction",
                                  "designFromSceneAction"}) {
            QVERIFY2(!control<QAction>(entry)->statusTip().isEmpty(), entry);
        }
        // A screen reader reads each entry by what it does.
        const auto namesIn = [](QMenu* menu) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(menu);
            QStringList names;
            for (int i = 0; read && i < read->childCount(); ++i)
                names << read->child(i)->text(QAccessible::Name);
            return names;
        };
        QCOMPARE(namesIn(control<QMenu>("fileMenu")),
                 (QStringList{"New", "Open", "Open Recent", "Save", "Design from Scene", "Exit"}));
        QCOMPARE(namesIn(control<QMenu>("helpMenu")), (QStringList{"About Torvek", "About Qt"}));
        control<QAction>("aboutAction")->trigger();
        auto* box = window->findChild<torvek::AboutBox*>();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("About Torvek"));
        box->close();
    }
};

QTEST_MAIN(DesignFromSceneTest)
#include "design_from_scene_test.moc"
