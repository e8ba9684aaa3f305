#pragma once

class QComboBox;
class QString;
class QWidget;

namespace torvek {

// Gives every control of the window that takes the focus a name of its own
// for screen readers, with a description where it helps, and ties each
// label to the control it names. Nothing visible changes: the captions have
// no access keys, so the labels' buddies only add the "labelled by" link.
void setAccessibleNames(QWidget* window);

// Names a combo box of a dialog as the window's own boxes are named: a
// screen reader reads out `name` (its label) and has the box's text as its
// value, where Qt would name it after its text alone.
void nameComboBox(QComboBox* box, const QString& name, const QString& description);

}  // namespace torvek
