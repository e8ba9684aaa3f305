#pragma once

#include "scene/AxeDesign.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QScrollBar;

namespace torvek {

// The window's design controls, as a design is put on them.
struct DesignWidgets {
    QRadioButton* singleBlade;
    QRadioButton* doubleBlade;
    QRadioButton* gemYes;
    QRadioButton* gemNo;
    QComboBox* bladeTextureBox;
    QComboBox* backColourBox;
    QComboBox* haftTextureBox;
    QComboBox* gemTextureBox;
    QLineEdit* haftLength;
    QScrollBar* haftWholeBar;
    QScrollBar* haftTenthsBar;
};

// Puts a design on the controls as the user would: the blade and gem
// options are clicked (so the picture button and the gem box follow as on
// a click), each box shows its name, as the list's entry where the list has
// it and as typed where not. The haft length is left as it is.
void showDesign(const DesignWidgets& controls, const AxeDesign& design);

// The controls as the window first shows them: no blade type, no gem, the
// first names, the haft length's scroll bars at 0 and its box empty.
void resetDesign(const DesignWidgets& controls);

}  // namespace torvek
