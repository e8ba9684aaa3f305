#pragma once

class QComboBox;
class QLabel;
class QString;
class QWidget;

namespace torvek {

// The controls of the window a screen reader is told about, and the labels
// that name them.
struct AccessibleControls {
    QWidget* singleBlade;
    QWidget* doubleBlade;
    QWidget* bladeTextureBox;
    QWidget* haftLength;
    QWidget* haftWholeBar;
    QWidget* haftTenthsBar;
    QWidget* haftTextureBox;
    QWidget* sceneEditor;
    QWidget* backColourBox;
    QWidget* pictureButton;
    QWidget* gemTextureBox;
    QWidget* gemFrame;
    QWidget* gemYes;
    QWidget* gemNo;
    QLabel* bladeTypeLabel;
    QLabel* bladeTextureLabel;
    QLabel* gemLabel;
    QLabel* backColourLabel;
    QLabel* haftTextureLabel;
    QLabel* haftLengthLabel;
};

// Gives every control of the window that takes the focus a name of its own
// for screen readers, with a description where it helps, and ties each
// label to the control it names. Nothing visible changes: the captions have
// no access keys, so the labels' buddies only add the "labelled by" link.
void setAccessibleNames(const AccessibleControls& controls);

// Names a combo box of a dialog as the window's own boxes are named: a
// screen reader reads out `name` (its label) and has the box's text as its
// value, where Qt would name it after its text alone.
void nameComboBox(QComboBox* box, const QString& name, const QString& description);

}  // namespace torvek
