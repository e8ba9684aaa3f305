#include "QtHostServices.h"

#include <utility>
#include <vector>

#include <Qsci/qsciscintilla.h>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "HostMapping.h"

namespace torvek {
namespace {

// A path in the file system's own bytes as Qt's dialog shows it.
QString shownPath(const QByteArray& name) {
    return QByteArrayView(name).isValidUtf8() ? QString::fromUtf8(name) : QFile::decodeName(name);
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The editor holds the document: text as it is given (UTF-8 for a
// generated scene), with line feeds for the lines typed into it.
void setUpDocument(QsciScintilla& editor) {
    editor.setUtf8(true);
    editor.setEolMode(QsciScintilla::EolUnix);
}

QsciScintilla::EolMode eolModeFor(LineEnd end) {
    switch (end) {
        case LineEnd::CrLf:
            return QsciScintilla::EolWindows;
        case LineEnd::Cr:
            return QsciScintilla::EolMac;
        case LineEnd::Lf:
            break;
    }
    return QsciScintilla::EolUnix;
}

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
    bool escapes = true;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!escapes && event->matches(QKeySequence::Cancel)) return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!escapes) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

// Qt's own file dialog reads a typed name with a double quote in it as a
// list of quoted names ("a.pov" "b.pov"): `my "best" axe.pov` would be the
// file "best" in the dialog's folder. Here such a name is taken whole, with
// the checks Qt makes for one name: a folder is entered, an existing file is
// replaced only after Qt's question, and a file to open must exist. (A
// native dialog has no such line and is left as it is.)
class WholeNameFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The chosen file's full path, or an empty string.
    QString chosenFile() const {
        if (!wholeName_.isEmpty()) return wholeName_;
        return selectedFiles().value(0);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        QLineEdit* edit = nameEdit();
        if (edit && !watching_) {
            // After Qt's own handler, which judges the name as a list.
            connect(edit, &QLineEdit::textChanged, this, [this] { updateButton(); });
            watching_ = true;
        }
        updateButton();
    }

    void accept() override {
        const QString typed = typedName();
        if (typed.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        const QFileInfo info(typed);
        if (info.isDir()) {
            setDirectory(info.absoluteFilePath());
            nameEdit()->clear();
            return;
        }
        if (acceptMode() == AcceptOpen && !info.exists()) {
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1\nFile not found.\nPlease verify the "
                                                 "correct file name was given.")
                                     .arg(info.fileName()));
            return;
        }
        if (acceptMode() == AcceptSave && info.exists() && !testOption(DontConfirmOverwrite) &&
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                     .arg(info.fileName()),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        wholeName_ = typed;
        QDialog::accept();
    }

private:
    QLineEdit* nameEdit() const { return findChild<QLineEdit*>("fileNameEdit"); }

    // The typed name with a quote in it, as a full path; else empty.
    QString typedName() const {
        const QLineEdit* edit = nameEdit();
        if (!edit || !edit->isVisible() || !edit->text().contains(u'"')) return {};
        QString name = edit->text();
        const QString folder = directory().absolutePath();
        if ((name == u"~" || name.startsWith(u"~/")) && !QFileInfo::exists(folder + u'/' + name))
            name.replace(0, 1, QDir::homePath());
        return QDir(folder).absoluteFilePath(name);
    }

    // Qt greys the button out when the list it read has no existing file.
    void updateButton() {
        const QString typed = typedName();
        auto* buttons = findChild<QDialogButtonBox*>("buttonBox");
        if (typed.isEmpty() || !buttons) return;
        QPushButton* button = buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open
                                                                         : QDialogButtonBox::Save);
        if (button) button->setEnabled(acceptMode() == AcceptSave || QFileInfo::exists(typed));
    }

    QString wholeName_;
    bool watching_ = false;
};

}  // namespace

QtHostServices::QtHostServices(QsciScintilla* editor, QAbstractButton* pictureButton,
                               QWidget* dialogParent, ProgramStart programs)
    : editor_(editor),
      pictureButton_(pictureButton),
      dialogParent_(dialogParent),
      programs_(std::move(programs)) {
    if (editor_) setUpDocument(*editor_);
}

QtHostServices::~QtHostServices() = default;

bool QtHostServices::replaceDocument(std::string_view bytes, bool utf8, bool bom) {
    QsciScintilla& e = *editor_;
    // The bytes go in as they are (Scintilla converts no line ends on the
    // way in or out); the code page only decides how they are shown.
    e.SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
    e.SendScintilla(QsciScintilla::SCI_CLEARALL);
    e.setUtf8(utf8);
    e.setEolMode(eolModeFor(firstLineEnd(bytes)));
    e.SendScintilla(QsciScintilla::SCI_ALLOCATE, static_cast<unsigned long>(bytes.size() + 1));
    e.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()),
                    bytes.data());
    e.SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 1UL);
    e.SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    e.SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    e.SendScintilla(QsciScintilla::SCI_GOTOPOS, 0UL);
    bom_ = bom;
    if (e.SendScintilla(QsciScintilla::SCI_GETSTATUS) == QsciScintilla::SC_STATUS_OK) return true;
    e.SendScintilla(QsciScintilla::SCI_SETSTATUS,
                    static_cast<unsigned long>(QsciScintilla::SC_STATUS_OK));
    return false;
}

HostResult QtHostServices::setEditorText(std::string_view text) {
    if (!editor_) return HostResult::failure(tr("There is no editor to put the text into."));
    // A generated scene: UTF-8 (it is ASCII), no byte-order mark, line feeds.
    const bool whole = replaceDocument(text, true, false);
    editor_->setEolMode(QsciScintilla::EolUnix);
    if (!whole) return HostResult::failure(tr("There was not enough memory for the whole text."));
    return HostResult::success();
}

HostResult QtHostServices::loadEditorFile(const std::string& fullPath) {
    if (!editor_) return HostResult::failure(tr("There is no editor to load the file into."));
    // The name's own bytes: a file whose name is no UTF-8 opens too.
    const SceneFileBytes file = readSceneFileNamed(QByteArray::fromStdString(fullPath), sizeLimit_);
    if (!file.ok()) return HostResult::failure(file.error);
    std::string_view bytes(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size()));
    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    const auto validUtf8 = [](std::string_view text) {
        return QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8();
    };
    const bool bom = bytes.starts_with(kUtf8Bom) && validUtf8(bytes.substr(kUtf8Bom.size()));
    if (bom) bytes.remove_prefix(kUtf8Bom.size());
    const bool utf8 = bom || validUtf8(bytes);
    if (!replaceDocument(bytes, utf8, bom)) {
        return HostResult::failure(
            tr("Could not open %1: there was not enough memory for the whole file.")
                .arg(QString::fromStdString(fullPath)));
    }
    editorFile_ = fullPath;
    // A file opened from the command line or dropped on the window is where
    // the next file dialog starts, as one chosen in the dialog is.
    dialogName_ = QByteArray::fromStdString(fullPath);
    dialogPath_ = shownPath(dialogName_);
    return HostResult::success();
}

HostResult QtHostServices::saveEditorFile(const std::string& fullPath) {
    if (!editor_) return HostResult::failure(tr("There is no editor to save the text of."));
    const auto length =
        static_cast<qsizetype>(editor_->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    // Scintilla's own buffer, without a copy of a possibly large text.
    const auto* text = static_cast<const char*>(
        editor_->SendScintillaPtrResult(QsciScintilla::SCI_GETCHARACTERPOINTER));
    const QByteArrayView prefix = bom_ ? QByteArrayView(kUtf8Bom.data(), 3) : QByteArrayView();
    // A text too large to open again is refused, at the limit loads use.
    // The name's own bytes: a file whose name is no UTF-8 is saved under it.
    lastSave_.reset();
    std::shared_ptr<SavedScene> saved;
    const QString error = writeSceneFileNamed(QByteArray::fromStdString(fullPath), prefix,
                                              QByteArrayView(text, length), sizeLimit_, &saved);
    if (!error.isEmpty()) return HostResult::failure(error);
    lastSave_ = std::move(saved);
    editor_->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    editorFile_ = fullPath;
    dialogName_ = QByteArray::fromStdString(fullPath);
    dialogPath_ = shownPath(dialogName_);
    return HostResult::success();
}

FileChoice QtHostServices::chooseFile(FileDialogKind kind, std::string_view filter) {
    WholeNameFileDialog dialog(dialogParent_);
    QStringList filters;
    for (const FilterEntry& entry : parseFilter(filter)) {
        filters << QString::fromStdString(qtNameFilter(entry));
    }
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.front());
    }
    if (kind == FileDialogKind::Save) {
        // Asks before replacing a file (Qt's default); adds no extension.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setDefaultSuffix(QString());
    if (!dialogPath_.isEmpty()) {
        const QFileInfo last(dialogPath_);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }

    FileChoice choice;
    if (dialog.exec() != QDialog::Accepted) return choice;
    const QString file = dialog.chosenFile();
    if (file.isEmpty()) {
        choice.status = FileChoice::Status::Failed;
        choice.error = tr("The file dialog gave no file name.").toStdString();
        return choice;
    }
    // Qt's dialog holds names as text: a name that is no UTF-8 comes back
    // with U+FFFD for its stray bytes. The file last opened or saved keeps
    // its own bytes; any other such name would be another file's.
    const bool lastFile = file == dialogPath_ && !dialogName_.isEmpty();
    if (!lastFile && file.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(file)) {
        choice.status = FileChoice::Status::Failed;
        choice.error = tr("The file dialog cannot hold the name of %1 as the file system has "
                          "it (it is not UTF-8), so nothing was opened or saved under it.")
                           .arg(file)
                           .toStdString();
        return choice;
    }
    if (!lastFile) dialogName_ = QDir::toNativeSeparators(file).toUtf8();
    dialogPath_ = file;
    choice.status = FileChoice::Status::Chosen;
    choice.fullPath =
        lastFile ? dialogName_.toStdString() : QDir::toNativeSeparators(dialogPath_).toStdString();
    choice.title = QFileInfo(dialogPath_).fileName().toStdString();
    return choice;
}

int QtHostServices::showMessage(std::string_view prompt, int style, std::string_view title) {
    const MessageBoxLayout layout = messageBoxLayout(style);
    WindowsMessageBox box(qtIcon(layout.icon), fromUtf8(title), fromUtf8(prompt),
                          QMessageBox::NoButton, dialogParent_);
    // File names and error texts are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (int answer : layout.answers) {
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
    return layout.escapeAnswer != 0 ? layout.escapeAnswer : msgbox::IdCancel;
}

HostResult QtHostServices::startProgram(std::string_view commandLine) {
    if (programs_.startAfterSave) return programs_.startAfterSave(commandLine, lastSave_);
    if (!programs_.start) return HostResult::failure(tr("No program can be started from here."));
    return programs_.start(commandLine);
}

HostResult QtHostServices::selectEditorLine(int line) {
    if (!editor_) return HostResult::failure(tr("There is no editor to show the line in."));
    QsciScintilla& e = *editor_;
    const auto lines = static_cast<int>(e.SendScintilla(QsciScintilla::SCI_GETLINECOUNT));
    if (line < 1 || line > lines)
        return HostResult::failure(tr("The editor has no line %1.").arg(line));
    const auto start =
        e.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
    const auto end = line < lines ? e.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE,
                                                    static_cast<unsigned long>(line))
                                  : e.SendScintilla(QsciScintilla::SCI_GETLENGTH);
    // The line with its line end, the caret at its start so that the start
    // is what scrolls into view.
    e.SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(end),
                    static_cast<long>(start));
    e.SendScintilla(QsciScintilla::SCI_SCROLLCARET);
    e.setFocus();
    return HostResult::success();
}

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

// The editor's save point is set whenever the program puts text there or
// saves it, so only the user's own changes count.
bool QtHostServices::editorHasTypedChanges() { return editor_ && editor_->isModified(); }

std::string QtHostServices::translated(std::string_view text) const {
    return QCoreApplication::translate("Commands", std::string(text).c_str()).toStdString();
}

TypedChangesAnswer QtHostServices::askAboutTypedChanges() {
    QMessageBox box(QMessageBox::Warning, tr("Torvek"),
                    tr("The scene holds changes you typed that are not saved."),
                    QMessageBox::NoButton, dialogParent_);
    box.setTextFormat(Qt::PlainText);
    // Named as the question names them, whatever the desktop would call them.
    QPushButton* save = box.addButton(QMessageBox::Save);
    save->setText(tr("&Save"));
    QPushButton* discard = box.addButton(QMessageBox::Discard);
    discard->setText(tr("&Discard"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setText(tr("&Cancel"));
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return TypedChangesAnswer::Save;
    if (box.clickedButton() == discard) return TypedChangesAnswer::Discard;
    return TypedChangesAnswer::Cancel;
}

}  // namespace torvek
