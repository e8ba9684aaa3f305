// The scene editor's look: POV-Ray's words in the editor's font, every
// colour readable on the window's background, light or dark, and again
// after the palette changes.

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "tests/support/FakeHost.h"
#include "ui/ContrastColours.h"
#include "ui/SceneEditorLook.h"
#include "ui/torvek.h"

namespace {

// Scintilla returns a colour as one number with red in the lowest byte, then green, then blue:
// 0x202022 comes apart as red 0x22, green 0x20, blue 0x20. Messages that take no style ignore the
// style argument.
QColor styleColour(QsciScintilla& editor, unsigned int message, int style) {
    const long value = editor.SendScintilla(message, static_cast<unsigned long>(style));
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Starts from the application's palette, so the roles not set here keep their values. Window and
// Base get the same colour, as do the two text roles.
QPalette paletteOf(const QColor& window, const QColor& text) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, text);
    return palette;
}

// Built on the first call rather than at load time, because paletteOf() reads the application's
// palette. Later calls return the same object.
const QPalette& lightPalette() {
    static const QPalette palette = paletteOf(QColor(0xEF, 0xEF, 0xEF), Qt::black);
    return palette;
}

// The dark scheme of qt6ct.
const QPalette& darkPalette() {
    static const QPalette palette = paletteOf(QColor(0x22, 0x20, 0x20), QColor(0xE0, 0xE0, 0xE0));
    return palette;
}

}  // namespace

class SceneEditorLookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowsEditorUsesItsFontOnTheWindowColour();
    void wordsReadOnTheWindowColour_data();
    void wordsReadOnTheWindowColour();
};

// The window's own editor, as the program shows it.
void SceneEditorLookTest::windowsEditorUsesItsFontOnTheWindowColour() {
    torvek::torvek window(
        [](const torvek::HostControls&) { return std::make_unique<torvek::testing::FakeHost>(); });
    auto* editor = window.findChild<QsciScintilla*>(QStringLiteral("sceneEditor"));
    QVERIFY(editor);
    QsciLexer* lexer = editor->lexer();
    QVERIFY(lexer);
    QCOMPARE(QString(lexer->lexer()), QString("pov"));
    const QColor paper = editor->palette().color(QPalette::Window);
    int styles = 0;
    // A style the lexer does not use has an empty description and is skipped.
    for (int style = 0; style < 128; ++style) {
        if (lexer->description(style).isEmpty()) continue;
        ++styles;
        QCOMPARE(lexer->paper(style), paper);
        // Only family and point size are compared, so a style may still be bold or italic.
        QCOMPARE(lexer->font(style).family(), editor->font().family());
        QCOMPARE(lexer->font(style).pointSize(), editor->font().pointSize());
    }
    // Without this, a lexer that described no styles would pass, as the loop would check nothing.
    QVERIFY(styles > 10);
    // What is drawn past the text, too.
    QCOMPARE(styleColour(*editor, QsciScintilla::SCI_STYLEGETBACK, QsciScintilla::STYLE_DEFAULT),
             paper);
}

// The palette column holds the colours the test ends with. With whileRunning set, the test begins
// with the opposite scheme, so "light, then dark" carries the dark palette.
void SceneEditorLookTest::wordsReadOnTheWindowColour_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("whileRunning");
    // A hard background: by the WCAG formula black on it reaches about 5.3:1, but white only about
    // 3.9:1, so light text cannot meet 4.5:1 here.
    const QPalette grey = paletteOf(QColor(0x80, 0x80, 0x80), Qt::black);
    QTest::newRow("light") << lightPalette() << false;
    QTest::newRow("dark") << darkPalette() << false;
    QTest::newRow("mid grey") << grey << false;
    QTest::newRow("light, then dark") << darkPalette() << true;
    QTest::newRow("dark, then light") << lightPalette() << true;
}

// Every style of the lexer, the margins and the caret, as Scintilla draws
// them: on the window's colour, with at least 4.5:1.
void SceneEditorLookTest::wordsReadOnTheWindowColour() {
    QFETCH(QPalette, palette);
    QFETCH(bool, whileRunning);
    QWidget window;
    auto* editor = new QsciScintilla(&window);
    if (whileRunning) {
        // The dark window colour has lightness 33, below 128, so that row starts light; the light
        // one has 239 and starts dark.
        const bool dark = palette.color(QPalette::Window).lightness() < 128;
        window.setPalette(dark ? lightPalette() : darkPalette());
    } else {
        window.setPalette(palette);
    }
    torvek::setUpSceneEditorLook(*editor);
    // Set after the look is in place, so the colours checked below must come from the editor
    // following the change.
    if (whileRunning) window.setPalette(palette);
    const QColor paper = palette.color(QPalette::Window);
    // The editor has no palette of its own set here; it takes the window's as its child.
    QCOMPARE(editor->palette().color(QPalette::Window), paper);

    QsciLexer* lexer = editor->lexer();
    QVERIFY(lexer);
    int styles = 0;
    for (int style = 0; style < 128; ++style) {
        if (lexer->description(style).isEmpty()) continue;
        ++styles;
        // Asked of Scintilla rather than the lexer, so these are the colours it draws with.
        const QColor back = styleColour(*editor, QsciScintilla::SCI_STYLEGETBACK, style);
        const QColor fore = styleColour(*editor, QsciScintilla::SCI_STYLEGETFORE, style);
        QCOMPARE(back, paper);
        QVERIFY2(torvek::contrastRatio(fore, back) >= 4.5,
                 qPrintable(QString("%1: %2 on %3, %4:1")
                                .arg(lexer->description(style), fore.name(), back.name())
                                .arg(torvek::contrastRatio(fore, back), 0, 'f', 2)));
    }
    QVERIFY(styles > 10);
    // Scintilla's own styles, which the loop above skips if the lexer has no description for them.
    for (int style : {int(QsciScintilla::STYLE_DEFAULT), int(QsciScintilla::STYLE_LINENUMBER)}) {
        const QColor back = styleColour(*editor, QsciScintilla::SCI_STYLEGETBACK, style);
        QCOMPARE(back, paper);
        QVERIFY(torvek::contrastRatio(styleColour(*editor, QsciScintilla::SCI_STYLEGETFORE, style),
                                      back) >= 4.5);
    }
    const QColor caret = styleColour(*editor, QsciScintilla::SCI_GETCARETFORE, 0);
    QVERIFY(torvek::contrastRatio(caret, paper) >= 4.5);
}

QTEST_MAIN(SceneEditorLookTest)
#include "scene_editor_look_test.moc"
