/*
 * Gives a QsciScintilla editor its POV-Ray lexer and colours, and colours it again whenever its
 * palette changes. The set-up and the event filter both go through applyPalette(), so a later
 * change gives the same colours as a fresh start. The lexer and the filter are children of the
 * editor and are deleted with it.
 */
#include "ui/SceneEditorLook.h"

#include <Qsci/qscilexerpov.h>
#include <Qsci/qsciscintilla.h>
#include <QEvent>

#include "ui/ContrastColours.h"

namespace torvek {
namespace {

void applyPalette(QsciScintilla& editor, QsciLexer& lexer) {
    const QPalette palette = editor.palette();
    const QColor paper = palette.color(QPalette::Window);
    const QColor text = readableOn(palette.color(QPalette::WindowText), paper);
    lexer.setDefaultPaper(paper);
    // Style -1 stands for all of the lexer's styles.
    lexer.setPaper(paper, -1);
    lexer.setDefaultColor(text);
    for (int style = 0; style < 128; ++style) {
        if (lexer.description(style).isEmpty()) continue;
        // Starts from the lexer's default colour, not the one set last, so repeated palette
        // changes do not drift away from the original hue. Styles without a description are not
        // used by the lexer.
        lexer.setColor(readableOn(lexer.defaultColor(style), paper), style);
    }
    editor.SendScintilla(QsciScintilla::SCI_STYLESETBACK,
                         static_cast<unsigned long>(QsciScintilla::STYLE_DEFAULT), paper);
    editor.SendScintilla(QsciScintilla::SCI_STYLESETFORE,
                         static_cast<unsigned long>(QsciScintilla::STYLE_DEFAULT), text);
    editor.setMarginsBackgroundColor(paper);
    editor.setMarginsForegroundColor(text);
    editor.setFoldMarginColors(paper, paper);
    editor.setCaretForegroundColor(text);
    editor.setSelectionBackgroundColor(palette.color(QPalette::Highlight));
    editor.setSelectionForegroundColor(palette.color(QPalette::HighlightedText));
}

// Colours again when the palette changes.
class PaletteFollower : public QObject {
public:
    PaletteFollower(QsciScintilla& editor, QsciLexer& lexer)
        : QObject(&editor), editor_(editor), lexer_(lexer) {
        editor.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &editor_ && event->type() == QEvent::PaletteChange) {
            applyPalette(editor_, lexer_);
        }
        // The event goes on to the editor, which still has to handle the palette change itself.
        return QObject::eventFilter(watched, event);
    }

private:
    QsciScintilla& editor_;
    QsciLexer& lexer_;
};

}  // namespace

void setUpSceneEditorLook(QsciScintilla& editor) {
    auto* lexer = new QsciLexerPOV(&editor);
    const QFont font = editor.font();
    lexer->setDefaultFont(font);
    lexer->setFont(font, -1);
    editor.setLexer(lexer);
    // Comes after setLexer(), which sets the editor's styles from the lexer and would overwrite
    // the default style set directly here.
    applyPalette(editor, *lexer);
    new PaletteFollower(editor, *lexer);
}

}  // namespace torvek
