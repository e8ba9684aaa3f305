// The program in the user's language: which translation the system's
// languages choose, damaged files passed over, and the window, the
// commands' boxes and the render settings in German and French.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "commands/Commands.h"
#include "commands/RenderReport.h"
#include "host/QtHostServices.h"
#include "tests/support/FakeHost.h"
#include "tests/support/WhenModal.h"
#include "ui/RenderSettingsDialog.h"
#include "ui/Translations.h"
#include "ui/torvek.h"

using torvek::Translations;
using torvek::testing::FakeHost;
using torvek::testing::whenModal;

namespace {

// TORVEK_QM_DIR has to be defined by the build as a string literal, since QStringLiteral takes
// nothing else. The folder holds torvek_de.qm, which the damaged-file rows also read to make their
// broken copies.
const QString kBuilt = QStringLiteral(TORVEK_QM_DIR);

// Qt's own German texts come in a separate file that an installation may lack. Checks on Qt's
// texts, such as "&Ja", depend on this; those on Torvek's own texts run either way.
bool qtHasGerman() {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                         QStringLiteral("/qtbase_de.qm"));
}

// Copies taken while the box is open, so a test can compare them after the box is gone. The
// buttons are appended, so each Box serves for one message box only.
struct Box {
    QString title, text;
    QStringList buttons;
};

// Records the next message box and answers it with a key; once it is
// closed, waits for the box after it, if any.
void answerBox(Box* seen, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               std::function<void()> next = {}) {
    // The lambda runs later and writes through the pointer, so the Box must outlive the wait. Call
    // this before the code that opens the box, as that code does not go on until the box is
    // closed.
    whenModal<QMessageBox>([seen, key, modifiers, next](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        for (QAbstractButton* button : box->buttons()) seen->buttons << button->text();
        // An access key clicks its button a moment later, as a user sees it.
        if (next) QObject::connect(box, &QDialog::finished, next);
        // The key goes to the focused control if there is one, as typing would. next is connected
        // before this line because a key such as Return may close the box within this very call.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key, modifiers);
    });
}

// The letters after "&" in the texts, lower case.
QStringList accessKeys(const QStringList& texts) {
    // Lower case makes "&Datei" and "Ai&de" both give "d", so a clash shows whatever the case of
    // the letters.
    QStringList keys;
    for (const QString& text : texts) {
        const qsizetype at = text.indexOf(u'&');
        // indexOf gives -1 for a text without "&", and a "&" at the very end has no letter after
        // it; neither adds a key. For "Ai&de", at is 2 and mid(3, 1) gives "d".
        if (at >= 0 && at + 1 < text.size()) keys << text.mid(at + 1, 1).toLower();
    }
    return keys;
}

// Separators normally have an empty text; it stays in this list, but accessKeys drops it.
QStringList actionTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions) texts << action->text();
    return texts;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for its
// namesake. An installed Translations changes the texts of the whole application, so each test
// keeps its own as a local object, whose end puts the English texts back before the next test.
class TranslationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void languageChosen_data() {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("question");
        const QString german = QStringLiteral("Möchten Sie speichern?");
        const QString french = QStringLiteral("Voulez-vous enregistrer ?");
        const QString english = QStringLiteral("Do you want to Save?");
        QTest::newRow("German") << QStringList{"de"} << "de" << german;
        QTest::newRow("German of Germany") << QStringList{"de-DE", "de"} << "de" << german;
        // The region is dropped when it has no file: de-CH falls back to de.
        QTest::newRow("Swiss German, no file of its own") << QStringList{"de-CH"} << "de" << german;
        QTest::newRow("French of Canada") << QStringList{"fr-CA"} << "fr" << french;
        QTest::newRow("locale name") << QStringList{"fr_FR.UTF-8"} << "fr" << french;
        // A language without a translation is skipped and the next one tried, so sv leads on to
        // fr.
        QTest::newRow("untranslated first") << QStringList{"sv", "fr"} << "fr" << french;
        QTest::newRow("untranslated only") << QStringList{"sv", "ja-JP"} << "" << english;
        // English ends the search although it has no file: the source texts are English already,
        // so the de after it must not be taken. The language then reads as empty.
        QTest::newRow("English first") << QStringList{"en-GB", "de"} << "" << english;
        QTest::newRow("English") << QStringList{"en"} << "" << english;
        QTest::newRow("C") << QStringList{"C"} << "" << english;
        QTest::newRow("none") << QStringList{} << "" << english;
    }
    void languageChosen() {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, language);
        QFETCH(QString, question);
        // Not installed here: translate() is asked on the object itself.
        const Translations translations(uiLanguages, {kBuilt});
        QCOMPARE(translations.language(), language);
        QCOMPARE(translations.translate("Commands", "Do you want to Save?"), question);
    }

    // A file that cannot be read as a translation counts as none, and the
    // next place is looked in.
    void damagedFilePassedOver_data() {
        QTest::addColumn<QByteArray>("contents");
        QFile built(kBuilt + QStringLiteral("/torvek_de.qm"));
        QVERIFY(built.open(QIODevice::ReadOnly));
        const QByteArray whole = built.readAll();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("Möchten Sie speichern?\n").repeated(20);
        QTest::newRow("zeros") << QByteArray(4096, '\0');
        // Zeros have a plausible size but not the magic number a .qm file begins with.
        QTest::newRow("header only") << whole.left(16);
        QTest::newRow("cut in half") << whole.left(whole.size() / 2);
        // The start is intact and only the last byte is missing, so looking at the header alone
        // would not find this damage.
        QTest::newRow("cut short by a byte") << whole.left(whole.size() - 1);
    }
    void damagedFilePassedOver() {
        QFETCH(QByteArray, contents);
        QTemporaryDir folder;
        QFile damaged(folder.filePath(QStringLiteral("torvek_de.qm")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        QCOMPARE(damaged.write(contents), contents.size());
        // Closing flushes QFile's buffer; without it the file read below could still be
        // incomplete.
        damaged.close();
        const Translations alone({"de"}, {folder.path()});
        QCOMPARE(alone.language(), QString());
        QCOMPARE(alone.translate("Commands", "Sorry"), QStringLiteral("Sorry"));
        // The same damaged file comes first, so German can only come from the second folder.
        const Translations beforeGood({"de"}, {folder.path(), kBuilt});
        QCOMPARE(beforeGood.language(), QStringLiteral("de"));
        QCOMPARE(beforeGood.translate("Commands", "Sorry"), QStringLiteral("Tut mir leid"));
    }
    void folderInPlaceOfFile() {
        QTemporaryDir folder;
        // Something of the right name exists here, so a test for existence alone would accept it.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("torvek_de.qm")));
        QCOMPARE(Translations({"de"}, {folder.path()}).language(), QString());
    }

    // Installed, the translations reach every tr(), Qt's own too, until they
    // are gone.
    void installedUntilDestroyed() {
        {
            Translations translations({"de"}, {kBuilt});
            translations.install();
            QCOMPARE(QCoreApplication::translate("torvek::torvek", "&File"), "&Datei");
            if (qtHasGerman())
                QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
        }
        // The block's end destroyed the translations, so the source texts come back. This holds
        // with or without Qt's German file, hence no condition on the next check.
        QCOMPARE(QCoreApplication::translate("torvek::torvek", "&File"), "&File");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
    }

    // The picture button's question in German, answered No with the access
    // key of Qt's "&Nein": the "Sorry" box follows, in German too.
    void saveQuestionInGerman() {
        Translations translations({"de"}, {kBuilt});
        translations.install();
        QWidget parent;
        torvek::QtHostServices host(nullptr, nullptr, &parent);
        Box question, sorry;
        // Alt+N fits both "&Nein" and the untranslated "&No", so the test also works without Qt's
        // German file. The wait for the second box starts only once the first has finished, so it
        // cannot catch the first box again.
        answerBox(&question, Qt::Key_N, Qt::AltModifier,
                  [&sorry] { answerBox(&sorry, Qt::Key_Return); });
        torvek::runGenerate(torvek::AxeDesign{}, host, [](const std::string&) {});
        QCOMPARE(question.title, QStringLiteral("Sie müssen die Datei zuerst speichern"));
        QCOMPARE(question.text, QStringLiteral("Möchten Sie speichern?"));
        if (qtHasGerman()) QCOMPARE(question.buttons, (QStringList{"&Ja", "&Nein"}));
        QCOMPARE(sorry.title, QStringLiteral("Dann können Sie nicht rendern"));
        QCOMPARE(sorry.text, QStringLiteral("Tut mir leid"));
    }

    // A failed render's box: its title and first line in German, POV-Ray's
    // own lines as POV-Ray wrote them.
    void renderFailureInGerman() {
        Translations translations({"de"}, {kBuilt});
        translations.install();
        QWidget parent;
        torvek::QtHostServices host(nullptr, nullptr, &parent);
        // The "%1" in the path looks like a placeholder of QString::arg; it must reach the box
        // unchanged.
        torvek::RenderFailure failure{"/s/%1 axe.pov", {}, 0};
        for (int i = 1; i <= 14; ++i)
            failure.lines.push_back("Parse Error: No matching } in 'texture' " + std::to_string(i));
        Box box;
        answerBox(&box, Qt::Key_Return);
        torvek::reportRenderFailure(host, failure);
        QCOMPARE(box.title, QStringLiteral("Torvek-Fehler"));
        QVERIFY2(box.text.startsWith(QStringLiteral("POV-Ray konnte /s/%1 axe.pov nicht rendern:\n"
                                                    "Parse Error: No matching } in 'texture' 1\n")),
                 qPrintable(box.text));
        QVERIFY2(box.text.endsWith(QStringLiteral("texture' 12\n(und 2 weitere)")),
                 qPrintable(box.text));
    }

    // Every text of the window shows whole: a control whose translation is
    // longer grows to the right, never under the picture button; each menu's
    // access keys stay apart.
    void windowInLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("menus");
        QTest::newRow("German") << "de" << QStringList{"&Datei", "&Rendern", "&Ansicht", "&Hilfe"};
        // "Ai&de" uses d because "&Affichage" already has a; the four keys are f, r, a and d.
        QTest::newRow("French") << "fr" << QStringList{"&Fichier", "&Rendu", "&Affichage", "Ai&de"};
    }
    void windowInLanguage() {
        QFETCH(QString, language);
        QFETCH(QStringList, menus);
        // Installed before the window is built, so that texts set during its construction are
        // translated too.
        Translations translations({language}, {kBuilt});
        translations.install();
        torvek::torvek window(
            [](const torvek::HostControls&) { return std::make_unique<FakeHost>(); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(actionTexts(window.menuBar()->actions()), menus);
        // removeDuplicates() returns how many entries it removed, so 0 means that no two keys are
        // equal.
        QCOMPARE(accessKeys(menus).removeDuplicates(), 0);
        for (const QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
            QStringList keys = accessKeys(actionTexts(menu->actions()));
            QCOMPARE(keys.removeDuplicates(), 0);
        }
        auto* frame = window.findChild<QGroupBox*>(QStringLiteral("designFrame"));
        auto* button = window.findChild<QPushButton*>(QStringLiteral("pictureButton"));
        QVERIFY(frame && button);
        QList<QWidget*> texts;
        for (QLabel* label : frame->findChildren<QLabel*>()) texts << label;
        for (QRadioButton* option : frame->findChildren<QRadioButton*>()) texts << option;
        texts << frame->findChild<QGroupBox*>(QStringLiteral("gemFrame"));
        for (QWidget* control : texts) {
            const QString name = control->objectName();
            // A size hint wider than the control means its text is clipped. Group boxes are let
            // off this check but not the one for overlap.
            QVERIFY2(control->sizeHint().width() <= control->width() ||
                         qobject_cast<QGroupBox*>(control),
                     qPrintable(name + QStringLiteral(" is cut off")));
            // mapTo gives the place within the frame even for controls nested deeper, such as
            // those in gemFrame. The button's geometry is relative to its own parent, so the
            // comparison relies on the button sitting directly in the frame.
            const QRect place(control->mapTo(frame, QPoint(0, 0)), control->size());
            QVERIFY2(!place.intersects(button->geometry()),
                     qPrintable(name + QStringLiteral(" runs under the picture button")));
        }
    }

    void renderSettingsInFrench() {
        Translations translations({"fr"}, {kBuilt});
        translations.install();
        torvek::RenderSettingsDialog dialog(torvek::RenderSettings{});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Paramètres de rendu"));
        auto* own = dialog.findChild<QCheckBox*>();
        QVERIFY(own);
        QCOMPARE(own->text(), QStringLiteral("&Utiliser les propres paramètres de POV-Ray"));
        // The check box and the labels share one dialog, so their access keys are compared
        // together.
        QStringList texts{own->text()};
        for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
        QStringList keys = accessKeys(texts);
        QCOMPARE(keys.removeDuplicates(), 0);
    }
};

// Makes the QApplication that the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
