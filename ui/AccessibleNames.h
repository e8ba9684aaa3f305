#pragma once

class QWidget;

namespace torvek {

// Gives every control of the window that takes the focus a name of its own
// for screen readers, with a description where it helps, and ties each
// label to the control it names. Nothing visible changes: the captions have
// no access keys, so the labels' buddies only add the "labelled by" link.
void setAccessibleNames(QWidget* window);

}  // namespace torvek
