// View > Render Settings in the window as the program ships it: the entry
// after the live preview's, the dialog and what it keeps, and every render
// the window starts (Render and the picture button) taking the kept choice,
// as a stand-in povray on the PATH sees its arguments.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "povray/settings/RenderSettings.h"
#include "tests/support/FileDialogHand.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"
#include "ui/ProgramWindow.h"
#include "ui/RenderSettingsDialog.h"
#include "ui/torvek.h"

using torvek::RenderQuality;
using torvek::RenderSettings;

using torvek::testing::fileBytes;
using torvek::testing::writeFile;

namespace {

RenderSettings chosen(QSize size, RenderQuality quality) {
    return RenderSettings{false, size, quality};
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

class RenderSettingsWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir settingsDir;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<torvek::torvek> window;
    QTimer* watcher = nullptr;
    QString saveAs;                                               // the save dialog's file
    std::function<void(torvek::RenderSettingsDialog&)> onDialog;  // answers the dialog

    QAction* action(const char* name) const {
        auto* found = window->findChild<QAction*>(QLatin1String(name));
        if (!found) qFatal("no action %s", name);
        return found;
    }

    // Answers each modal window once: the settings dialog as onDialog says,
    // the questions with Yes, the save dialog with saveAs, any other box
    // (an error) with its first button.
    void answerDialogs() {
        watcher = new QTimer(this);
        watcher->setInterval(5);
        connect(watcher, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->property("answered").toBool()) return;
            modal->setProperty("answered", true);
            if (auto* dialog = qobject_cast<torvek::RenderSettingsDialog*>(modal)) {
                onDialog(*dialog);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                (yes ? yes : box->buttons().front())->click();
            } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                torvek::testing::typeFileName(files, QFileInfo(saveAs).fileName(),
                                              QFileInfo(saveAs).absolutePath());
                // Not from here: a question it asks would wait for this
                // watcher to answer.
                QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
            }
        });
        watcher->start();
    }

    // A povray that writes down its arguments, a line each and "--" after
    // them, and gives a small picture.
    void installStandIn() {
        QVERIFY(QDir(dir->path()).mkdir("bin"));
        QVERIFY(QImage(4, 3, QImage::Format_RGB32).save(dir->filePath("bin/picture.png")));
        const QString stand = dir->filePath("bin/povray");
        QVERIFY(writeFile(stand,
                          "#!/bin/sh\n"
                          "here=$(dirname \"$0\")\n"
                          "printf '%s\\n' \"$@\" -- >> \"$here/arguments\"\n"
                          "for a; do case \"$a\" in +O*) o=${a#+O}; o=${o#\\\"}; o=${o%\\\"};; "
                          "esac; done\n"
                          "cp \"$here/picture.png\" \"$o\"\n"));
        QVERIFY(
            QFile::setPermissions(stand, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The arguments of each povray run so far.
    QList<QStringList> runs() const {
        QList<QStringList> all{{}};
        for (const QString& line :
             QString::fromUtf8(fileBytes(dir->filePath("bin/arguments"))).split('\n')) {
            if (line == "--")
                all << QStringList{};
            else if (!line.isEmpty())
                all.back() << line;
        }
        all.removeLast();
        return all;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        // The program's own settings file, in a folder of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QCoreApplication::setOrganizationName("Torvek");
        QCoreApplication::setApplicationName("torvek");
    }
    void init() {
        QSettings().clear();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        window = torvek::makeProgramWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() {
        delete watcher;
        watcher = nullptr;
        window.reset();
        dir.reset();
        QSettings().clear();
    }

    // After the live preview's entry, so that no menu, key or entry of
    // before moves.
    void entryFollowsTheLivePreview() {
        auto* view = window->findChild<QMenu*>("viewMenu");
        QCOMPARE(view->actions(),
                 (QList<QAction*>{action("livePreviewAction"), action("renderSettingsAction"),
                                  action("rendersAction")}));
        QAction* item = action("renderSettingsAction");
        QCOMPARE(item->text(), QStringLiteral("Render &Settings..."));
        QVERIFY(!item->isCheckable());
        QVERIFY(item->isEnabled());
        QVERIFY(item->shortcut().isEmpty());
    }

    // First start: POV-Ray's own, size and quality greyed but set to
    // Debian's 800x600 and Normal; OK keeps what was chosen, Cancel nothing.
    void dialogKeepsTheChoice() {
        RenderSettings shown;
        bool greyed = false;
        onDialog = [&](torvek::RenderSettingsDialog& dialog) {
            shown = dialog.settings();
            auto* own = dialog.findChild<QCheckBox*>("povrayOwn");
            auto* size = dialog.findChild<QComboBox*>("renderSize");
            auto* quality = dialog.findChild<QComboBox*>("renderQuality");
            greyed = !size->isEnabled() && !quality->isEnabled();
            own->click();
            size->setCurrentIndex(size->findText("1600 x 1200"));
            quality->setCurrentIndex(2);
            QVERIFY(size->isEnabled() && quality->isEnabled());
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        };
        answerDialogs();
        action("renderSettingsAction")->trigger();
        QCOMPARE(shown, RenderSettings{});
        QVERIFY(greyed);
        QCOMPARE(torvek::loadRenderSettings(), chosen({1600, 1200}, RenderQuality::High));

        onDialog = [&](torvek::RenderSettingsDialog& dialog) {
            shown = dialog.settings();
            dialog.findChild<QCheckBox*>("povrayOwn")->click();
            dialog.reject();
        };
        action("renderSettingsAction")->trigger();
        QCOMPARE(shown, chosen({1600, 1200}, RenderQuality::High));
        QCOMPARE(torvek::loadRenderSettings(), chosen({1600, 1200}, RenderQuality::High));
    }

    // The offered sizes, all 4:3, and the qualities, each named for a
    // screen reader.
    void dialogOffersOnlyTheCamerasShape() {
        torvek::RenderSettingsDialog dialog(RenderSettings{}, window.get());
        auto* size = dialog.findChild<QComboBox*>("renderSize");
        QStringList sizes;
        for (int i = 0; i < size->count(); ++i) sizes << size->itemText(i);
        QCOMPARE(sizes, (QStringList{"640 x 480", "800 x 600", "1024 x 768", "1600 x 1200",
                                     "2048 x 1536", "3200 x 2400"}));
        auto* quality = dialog.findChild<QComboBox*>("renderQuality");
        QCOMPARE(quality->count(), 3);
        QVERIFY(quality->itemText(0).startsWith("Draft"));
        QVERIFY(quality->itemText(1).startsWith("Normal"));
        QVERIFY(quality->itemText(2).startsWith("High"));
        QCOMPARE(accessibleName(dialog.findChild<QCheckBox*>("povrayOwn")),
                 QStringLiteral("Use POV-Ray's own settings"));
        QCOMPARE(accessibleName(size), QStringLiteral("Size"));
        QCOMPARE(accessibleName(quality), QStringLiteral("Quality"));
    }

    // Render and the picture button both start povray with the kept
    // choice; POV-Ray's own passes no size and no antialiasing.
    void everyRenderTakesTheKeptChoice() {
        installStandIn();
        const torvek::testing::ScopedEnv path("PATH",
                                              torvek::testing::pathWith(dir->filePath("bin")));
        qunsetenv("DISPLAY");
        answerDialogs();

        torvek::saveRenderSettings(chosen({1024, 768}, RenderQuality::High));
        saveAs = dir->filePath("rendered.pov");
        action("renderAction")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 30000);

        QTest::mouseClick(window->findChild<QWidget*>("singleBladeOption"), Qt::LeftButton);
        saveAs = dir->filePath("generated.pov");
        QTest::mouseClick(window->findChild<QPushButton*>("pictureButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 2, 30000);

        torvek::saveRenderSettings(RenderSettings{});
        saveAs = dir->filePath("own.pov");
        action("renderAction")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 3, 30000);

        const QStringList chosenOptions{"+W1024", "+H768", "+A0.1", "+R3"};
        const QList<QStringList> all = runs();
        for (int run : {0, 1}) {
            const QStringList& arguments = all[run];
            QCOMPARE(arguments.mid(arguments.size() - 5, 4), chosenOptions);
        }
        for (const QString& argument : all[2]) {
            for (const char* option : {"+W", "+H", "+A", "-A", "+R"})
                QVERIFY2(!argument.startsWith(option), qPrintable(all[2].join(' ')));
        }
        QTRY_VERIFY(QFile::exists(dir->filePath("generated.png")));
    }
};

QTEST_MAIN(RenderSettingsWindowTest)
#include "render_settings_dialog_test.moc"
