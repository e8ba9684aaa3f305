#include "host/QtHostServices.h"

#include <utility>

#include <QAbstractButton>
#include <QIcon>
#include <QString>

#include "host/HostMapping.h"
#include "host/MessageBoxes.h"

namespace torvek {
namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtHostServices::QtHostServices(QsciScintilla* editor, QAbstractButton* pictureButton,
                               QWidget* dialogParent, ProgramStart programs)
    : document_(editor),
      dialogs_(dialogParent),
      pictureButton_(pictureButton),
      dialogParent_(dialogParent),
      programs_(std::move(programs)) {}

QtHostServices::~QtHostServices() = default;

HostResult QtHostServices::setEditorText(std::string_view text) {
    return document_.setGeneratedText(text);
}

HostResult QtHostServices::loadEditorFile(const std::string& fullPath) {
    HostResult result = document_.load(fullPath);
    // A file opened from the command line or dropped on the window is where
    // the next file dialog starts, as one chosen in the dialog is.
    if (result) dialogs_.startAt(QByteArray::fromStdString(fullPath));
    return result;
}

HostResult QtHostServices::saveEditorFile(const std::string& fullPath) {
    HostResult result = document_.save(fullPath);
    if (result) dialogs_.startAt(QByteArray::fromStdString(fullPath));
    return result;
}

FileChoice QtHostServices::chooseFile(FileDialogKind kind, std::string_view filter) {
    return dialogs_.choose(kind, filter);
}

int QtHostServices::showMessage(std::string_view prompt, int style, std::string_view title) {
    return MessageBoxes::show(dialogParent_, messageBoxLayout(style), fromUtf8(title),
                              fromUtf8(prompt));
}

HostResult QtHostServices::startProgram(std::string_view commandLine) {
    if (programs_.startAfterSave)
        return programs_.startAfterSave(commandLine, document_.lastSave());
    if (!programs_.start) return HostResult::failure(tr("No program can be started from here."));
    return programs_.start(commandLine);
}

HostResult QtHostServices::selectEditorLine(int line) { return document_.selectLine(line); }

HostResult QtHostServices::imagePicture(int index) {
    if (index < 1 || index > static_cast<int>(pictures_.size())) {
        return HostResult::failure(
            tr("There is no picture %1; the pictures are 1 and 2.").arg(index));
    }
    if (!pictureButton_)
        return HostResult::failure(tr("There is no button to put the picture on."));
    QPixmap& picture = pictures_[static_cast<std::size_t>(index - 1)];
    if (picture.isNull()) {
        const QString name = QStringLiteral(":/pictures/%1blade.png").arg(index);
        if (!picture.load(name))
            return HostResult::failure(tr("Could not load the picture %1.").arg(name));
    }
    pictureButton_->setIcon(QIcon(picture));
    pictureButton_->setIconSize(picture.deviceIndependentSize().toSize());
    return HostResult::success();
}

bool QtHostServices::editorHasTypedChanges() { return document_.hasTypedChanges(); }

std::string QtHostServices::translated(std::string_view text) const {
    return QCoreApplication::translate("Commands", std::string(text).c_str()).toStdString();
}

TypedChangesAnswer QtHostServices::askAboutTypedChanges() {
    return MessageBoxes::askAboutTypedChanges(dialogParent_);
}

}  // namespace torvek
