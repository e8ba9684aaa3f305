#pragma once

// A test's hand in Qt's own file dialog: it picks a file as a user does,
// by typing its name.
//
// QFileDialog::selectFile leaves the name field alone while that field has
// the focus, and whether it has it yet, once the dialog is on the screen,
// depends on how soon the window manager (or Qt's offscreen stand-in)
// activated the dialog. A test that selected the file would then accept a
// dialog with no name in it, which stays open for good. And while the
// field has no focus, typing into it leaves the file picked before picked:
// the dialog would take that one. So the name is typed into a field whose
// list has nothing picked, as a user's typing leaves it.

#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

namespace torvek::testing {

// Goes to `folder` (when given) and types `name` into the name field.
inline void typeFileName(QFileDialog* dialog, const QString& name,
                         const QString& folder = QString()) {
    if (!folder.isEmpty()) dialog->setDirectory(folder);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (edit && list) {
        list->clearSelection();
        edit->setText(name);
    } else {
        dialog->selectFile(name);
    }
}

// Types the name and presses the dialog's Open or Save.
inline void chooseFile(QFileDialog* dialog, const QString& name,
                       const QString& folder = QString()) {
    typeFileName(dialog, name, folder);
    static_cast<QDialog*>(dialog)->accept();
}

}  // namespace torvek::testing
