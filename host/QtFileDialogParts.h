#pragma once

class QFileDialog;
class QLineEdit;
class QPushButton;

namespace torvek {

// The one place that reaches into Qt's own file dialog (not a native one)
// for parts Qt gives no public way to: the line the user types a name into,
// and the button that accepts it. Qt has no public call for the typed text
// as typed: it reads it as a list of quoted names. Both are found by the
// object names Qt gives them, "fileNameEdit" and "buttonBox" (qfiledialog.ui);
// qt_host_services_test checks that they are still found, and with a native
// dialog (or a Qt that renames them) both are null and the dialog works as
// Qt's own.
QLineEdit* fileNameLine(const QFileDialog& dialog);
QPushButton* acceptButton(const QFileDialog& dialog);

}  // namespace torvek
