/*
 * Fills a form from a RenderSettings value and reads a new value back out of its controls. Each
 * combo box item carries the real size or quality as its data, and choosing and reading go through
 * that data, so the shown text can be translated freely. editKeptSettings() ties the two ends to
 * the kept settings: it loads them, runs the dialog and saves only after OK.
 */
#include "ui/RenderSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/AccessibleNames.h"

namespace torvek {

RenderSettingsDialog::RenderSettingsDialog(const RenderSettings& settings, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("renderSettings"));
    setWindowTitle(tr("Render Settings"));

    povrayOwn_ = new QCheckBox(tr("&Use POV-Ray's own settings"), this);
    povrayOwn_->setObjectName(QStringLiteral("povrayOwn"));
    povrayOwn_->setAccessibleDescription(
        tr("POV-Ray's povray.ini decides the size and the quality: the one beside "
           "the scene, your own or the system's"));

    sizeBox_ = new QComboBox(this);
    sizeBox_->setObjectName(QStringLiteral("renderSize"));
    nameComboBox(sizeBox_, tr("Size"), tr("The picture's width and height in pixels"));
    // The QSize itself becomes the item's data; settings() reads it back from there and never
    // parses the text.
    for (QSize size : renderSizes()) {
        sizeBox_->addItem(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()), size);
    }
    sizeLabel_ = new QLabel(tr("&Size:"), this);
    sizeLabel_->setBuddy(sizeBox_);

    qualityBox_ = new QComboBox(this);
    qualityBox_->setObjectName(QStringLiteral("renderQuality"));
    nameComboBox(qualityBox_, tr("Quality"), tr("How smooth POV-Ray makes the edges"));
    for (RenderQuality quality : renderQualities()) {
        qualityBox_->addItem(renderQualityName(quality), static_cast<int>(quality));
    }
    qualityLabel_ = new QLabel(tr("&Quality:"), this);
    qualityLabel_->setBuddy(qualityBox_);

    auto* note =
        new QLabel(tr("For the renders of the picture button and of Render. The live preview "
                      "keeps its own size."),
                   this);
    note->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(povrayOwn_, &QCheckBox::toggled, this, &RenderSettingsDialog::showOwnChoice);

    auto* form = new QFormLayout;
    form->addRow(sizeLabel_, sizeBox_);
    form->addRow(qualityLabel_, qualityBox_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(povrayOwn_);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);

    // findData() gives -1 for a value that no item holds, and the box then shows no choice, so a
    // size or quality passed in should be one of those offered above.
    sizeBox_->setCurrentIndex(sizeBox_->findData(settings.size));
    qualityBox_->setCurrentIndex(qualityBox_->findData(static_cast<int>(settings.quality)));
    povrayOwn_->setChecked(settings.povrayOwn);
    // setChecked() emits toggled only when the state changes, and a new check box starts
    // unchecked. With povrayOwn false no signal comes, so this call sets the controls in either
    // case.
    showOwnChoice(settings.povrayOwn);
}

// A disabled combo box still has its current item, so the size and quality are returned even while
// POV-Ray's own settings are chosen, and saving does not lose them.
RenderSettings RenderSettingsDialog::settings() const {
    RenderSettings settings;
    settings.povrayOwn = povrayOwn_->isChecked();
    settings.size = sizeBox_->currentData().toSize();
    settings.quality = static_cast<RenderQuality>(qualityBox_->currentData().toInt());
    return settings;
}

void RenderSettingsDialog::showOwnChoice(bool own) {
    for (QWidget* control :
         {static_cast<QWidget*>(sizeLabel_), static_cast<QWidget*>(sizeBox_),
          static_cast<QWidget*>(qualityLabel_), static_cast<QWidget*>(qualityBox_)}) {
        control->setEnabled(!own);
    }
}

void RenderSettingsDialog::editKeptSettings(QWidget* parent) {
    // exec() returns once the dialog is closed, but its controls live until the end of this
    // function, so they can still be read.
    RenderSettingsDialog dialog(loadRenderSettings(), parent);
    if (dialog.exec() == QDialog::Accepted) saveRenderSettings(dialog.settings());
}

}  // namespace torvek
