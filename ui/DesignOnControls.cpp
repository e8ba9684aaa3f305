#include "ui/DesignOnControls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <string>

namespace torvek {
namespace {

// As the list's entry where it has the name, unless `typed`.
void showName(QComboBox* box, const std::string& name, bool typed = false) {
    const QString text = QString::fromStdString(name);
    const int entry = typed ? -1 : box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry >= 0) {
        box->setCurrentIndex(entry);
        box->setEditText(text);
        return;
    }
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void uncheck(QRadioButton* option) {
    QButtonGroup* group = option->group();
    if (group) group->setExclusive(false);
    option->setChecked(false);
    if (group) group->setExclusive(true);
}

}  // namespace

void showDesign(const DesignWidgets& controls, const AxeDesign& design) {
    // The names first, so that the preview the clicks start renders them.
    showName(controls.bladeTextureBox, design.bladeTexture);
    showName(controls.backColourBox, design.backColor);
    showName(controls.haftTextureBox, design.haftTexture);
    showName(controls.gemTextureBox, design.gemTexture);
    (design.gemOnTop ? controls.gemYes : controls.gemNo)->click();
    switch (design.bladeType) {
        case BladeType::Single:
            controls.singleBlade->click();
            break;
        case BladeType::Double:
            controls.doubleBlade->click();
            break;
        case BladeType::None:
            break;
    }
}

void resetDesign(const DesignWidgets& controls) {
    const AxeDesign first;
    uncheck(controls.singleBlade);
    uncheck(controls.doubleBlade);
    controls.gemNo->click();
    // As at the start: the first names stand in the boxes, no entry picked.
    showName(controls.bladeTextureBox, first.bladeTexture, true);
    showName(controls.backColourBox, first.backColor, true);
    showName(controls.haftTextureBox, first.haftTexture, true);
    showName(controls.gemTextureBox, first.gemTexture, true);
    controls.haftWholeBar->setValue(0);
    controls.haftTenthsBar->setValue(0);
    controls.haftLength->clear();
}

}  // namespace torvek
