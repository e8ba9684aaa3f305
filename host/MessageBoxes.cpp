/*
 * Shows modal Qt message boxes and turns the button pressed into an answer for the caller. The
 * layout's answer codes and icon are mapped to Qt's, and after the box closes the clicked button
 * is looked up to find its code again. A small subclass keeps a box open against Escape and the
 * close box when its layout has no escape answer. The question about typed changes needs no
 * layout, as its three buttons are fixed. Nothing is kept from one box to the next.
 */
#include "host/MessageBoxes.h"

#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace torvek {
namespace {

// An unknown code gets an OK button, yet show still returns the code itself, because it pairs each
// button with the code from the layout.
QMessageBox::StandardButton qtButton(int answer) {
    switch (answer) {
        case msgbox::IdCancel:
            return QMessageBox::Cancel;
        case msgbox::IdAbort:
            return QMessageBox::Abort;
        case msgbox::IdRetry:
            return QMessageBox::Retry;
        case msgbox::IdIgnore:
            return QMessageBox::Ignore;
        case msgbox::IdYes:
            return QMessageBox::Yes;
        case msgbox::IdNo:
            return QMessageBox::No;
        default:
            return QMessageBox::Ok;
    }
}

// There is no default case, so a compiler that checks enum switches can point out an icon added
// later without a case here.
QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A QMessageBox that, like Windows, can be left without an escape: Qt would
// otherwise let Escape or the close box answer Abort in an
// Abort/Retry/Ignore box.
class WindowsMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    // Must be set before exec, as both handlers below read it while the box is open.
    bool escapes = true;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The key is dropped before the base class sees it; other keys still reach Qt, so Enter
        // and the shortcuts work.
        if (!escapes && event->matches(QKeySequence::Cancel)) return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!escapes) {
            // An ignored close event leaves the window open, so the user has to press a button.
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

}  // namespace

int MessageBoxes::show(QWidget* parent, const MessageBoxLayout& layout, const QString& title,
                       const QString& prompt) {
    WindowsMessageBox box(qtIcon(layout.icon), title, prompt, QMessageBox::NoButton, parent);
    // File names and error texts are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    // The box owns the buttons, so these pointers hold only as long as the box does.
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (int answer : layout.answers) {
        // Qt places the buttons by their role and the desktop's style, so the order of adding them
        // does not settle their order on screen.
        QPushButton* button = box.addButton(qtButton(answer));
        buttons.emplace_back(button, answer);
        if (answer == layout.defaultAnswer) box.setDefaultButton(button);
        if (answer == layout.escapeAnswer) box.setEscapeButton(button);
    }
    box.escapes = layout.escapeAnswer != 0;
    box.exec();
    for (const auto& [button, answer] : buttons) {
        if (box.clickedButton() == button) return answer;
    }
    // Reached when the box ended without a click on one of its buttons. A layout without an escape
    // answer then gives IdCancel, even if it has no Cancel button.
    return layout.escapeAnswer != 0 ? layout.escapeAnswer : msgbox::IdCancel;
}

TypedChangesAnswer MessageBoxes::askAboutTypedChanges(QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, tr("Torvek"),
                    tr("The scene holds changes you typed that are not saved."),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // Named as the question names them, whatever the desktop would call them.
    QPushButton* save = box.addButton(QMessageBox::Save);
    save->setText(tr("&Save"));
    QPushButton* discard = box.addButton(QMessageBox::Discard);
    discard->setText(tr("&Discard"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setText(tr("&Cancel"));
    // Enter saves and Escape cancels, so neither key throws the typed changes away.
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return TypedChangesAnswer::Save;
    if (box.clickedButton() == discard) return TypedChangesAnswer::Discard;
    // Whatever is not a clear Save or Discard ends here, including a box closed without a clicked
    // button.
    return TypedChangesAnswer::Cancel;
}

}  // namespace torvek
