#include "RenderSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "AccessibleNames.h"

namespace torvek {

RenderSettingsDialog::RenderSettingsDialog(const RenderSettings& settings, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("renderSettings"));
    setWindowTitle(QStringLiteral("Render Settings"));

    povrayOwn = new QCheckBox(QStringLiteral("&Use POV-Ray's own settings"), this);
    povrayOwn->setObjectName(QStringLiteral("povrayOwn"));
    povrayOwn->setAccessibleDescription(
        QStringLiteral("POV-Ray's povray.ini decides the size and the quality: the one beside "
                       "the scene, your own or the system's"));

    sizeBox = new QComboBox(this);
    sizeBox->setObjectName(QStringLiteral("renderSize"));
    nameComboBox(sizeBox, QStringLiteral("Size"),
                 QStringLiteral("The picture's width and height in pixels"));
    for (QSize size : renderSizes()) {
        sizeBox->addItem(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()), size);
    }
    sizeLabel = new QLabel(QStringLiteral("&Size:"), this);
    sizeLabel->setBuddy(sizeBox);

    qualityBox = new QComboBox(this);
    qualityBox->setObjectName(QStringLiteral("renderQuality"));
    nameComboBox(qualityBox, QStringLiteral("Quality"),
                 QStringLiteral("How smooth POV-Ray makes the edges"));
    for (RenderQuality quality : renderQualities()) {
        qualityBox->addItem(renderQualityName(quality), static_cast<int>(quality));
    }
    qualityLabel = new QLabel(QStringLiteral("&Quality:"), this);
    qualityLabel->setBuddy(qualityBox);

    auto* note = new QLabel(
        QStringLiteral("For the renders of the picture button and of Render. The live preview "
                       "keeps its own size."),
        this);
    note->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(povrayOwn, &QCheckBox::toggled, this, &RenderSettingsDialog::showOwnChoice);

    auto* form = new QFormLayout;
    form->addRow(sizeLabel, sizeBox);
    form->addRow(qualityLabel, qualityBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(povrayOwn);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);

    sizeBox->setCurrentIndex(sizeBox->findData(settings.size));
    qualityBox->setCurrentIndex(qualityBox->findData(static_cast<int>(settings.quality)));
    povrayOwn->setChecked(settings.povrayOwn);
    showOwnChoice(settings.povrayOwn);
}

RenderSettings RenderSettingsDialog::settings() const {
    RenderSettings settings;
    settings.povrayOwn = povrayOwn->isChecked();
    settings.size = sizeBox->currentData().toSize();
    settings.quality = static_cast<RenderQuality>(qualityBox->currentData().toInt());
    return settings;
}

void RenderSettingsDialog::showOwnChoice(bool own) {
    for (QWidget* control :
         {static_cast<QWidget*>(sizeLabel), static_cast<QWidget*>(sizeBox),
          static_cast<QWidget*>(qualityLabel), static_cast<QWidget*>(qualityBox)}) {
        control->setEnabled(!own);
    }
}

void RenderSettingsDialog::editKeptSettings(QWidget* parent) {
    RenderSettingsDialog dialog(loadRenderSettings(), parent);
    if (dialog.exec() == QDialog::Accepted) saveRenderSettings(dialog.settings());
}

}  // namespace torvek
