#pragma once

class QsciScintilla;

namespace torvek {

// The scene editor's look: POV-Ray's words coloured as POV-Ray's own editor
// colours them, in the editor's font throughout, on the window's own
// background, light or dark. Each word colour keeps its hue and takes the
// lightness nearest to its own that reads there (ContrastColours.h); the
// margins, the caret and the selection follow the palette, and all of it
// follows again when the palette changes while the program runs (a switch
// of the desktop's colour scheme). The editor's font is set first.
void setUpSceneEditorLook(QsciScintilla& editor);

}  // namespace torvek
