/*
 * Searches a dialog's child widgets by type and object name; the dialog still owns whatever is
 * returned.
 */
#include "host/QtFileDialogParts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

namespace torvek {

QLineEdit* fileNameLine(const QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QPushButton* acceptButton(const QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons) return nullptr;
    // Which button this is depends on the accept mode, so fetch it again after that mode changes.
    return buttons->button(dialog.acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                          : QDialogButtonBox::Save);
}

}  // namespace torvek
