#pragma once

#include <QDialog>

#include "povray/settings/RenderSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace torvek {

// View > Render Settings: the size and the quality of the renders Torvek
// starts (the picture button's and the Render menu's), or POV-Ray's own
// settings. The live preview keeps its own.
//
//   [x] Use POV-Ray's own settings
//   Size:     [ 800 x 600            v]
//   Quality:  [ Normal (antialiasing 0.3) v]
//                               [OK] [Cancel]
//
// Size and quality are greyed while POV-Ray's own settings are used; they
// keep their choice for when they are not.
class RenderSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit RenderSettingsDialog(const RenderSettings& settings, QWidget* parent = nullptr);

    // The settings as the dialog shows them now.
    RenderSettings settings() const;

    // Shows the dialog over `parent` with the program's kept settings, and
    // keeps what the user chose on OK.
    static void editKeptSettings(QWidget* parent);

private:
    void showOwnChoice(bool own);

    QCheckBox* povrayOwn_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QComboBox* sizeBox_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QComboBox* qualityBox_ = nullptr;
};

}  // namespace torvek
