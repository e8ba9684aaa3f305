#include "host/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "host/HostMapping.h"
#include "host/QtFileDialogParts.h"

namespace torvek {
namespace {

// A path in the file system's own bytes as Qt's dialog shows it.
QString shownPath(const QByteArray& name) {
    return QByteArrayView(name).isValidUtf8() ? QString::fromUtf8(name) : QFile::decodeName(name);
}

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
        QLineEdit* edit = fileNameLine(*this);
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
            fileNameLine(*this)->clear();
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
    // The typed name with a quote in it, as a full path; else empty.
    QString typedName() const {
        const QLineEdit* edit = fileNameLine(*this);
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
        if (typed.isEmpty()) return;
        if (QPushButton* button = acceptButton(*this))
            button->setEnabled(acceptMode() == AcceptSave || QFileInfo::exists(typed));
    }

    QString wholeName_;
    bool watching_ = false;
};

}  // namespace

void FileDialogs::startAt(const QByteArray& name) {
    lastName_ = name;
    lastPath_ = shownPath(name);
}

FileChoice FileDialogs::choose(FileDialogKind kind, std::string_view filter) {
    WholeNameFileDialog dialog(parent_);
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
    if (!lastPath_.isEmpty()) {
        const QFileInfo last(lastPath_);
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
    const bool lastFile = file == lastPath_ && !lastName_.isEmpty();
    if (!lastFile && file.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(file)) {
        choice.status = FileChoice::Status::Failed;
        choice.error = tr("The file dialog cannot hold the name of %1 as the file system has "
                          "it (it is not UTF-8), so nothing was opened or saved under it.")
                           .arg(file)
                           .toStdString();
        return choice;
    }
    if (!lastFile) lastName_ = QDir::toNativeSeparators(file).toUtf8();
    lastPath_ = file;
    choice.status = FileChoice::Status::Chosen;
    choice.fullPath =
        lastFile ? lastName_.toStdString() : QDir::toNativeSeparators(lastPath_).toStdString();
    choice.title = QFileInfo(lastPath_).fileName().toStdString();
    return choice;
}

}  // namespace torvek
