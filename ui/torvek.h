#pragma once

// The one window of the program. The flow of a click on the picture button:
//
//   option buttons + combo boxes --readDesign()--> AxeDesign
//   AxeDesign --runGenerate()--> composeScene() --> scene text
//   scene text --HostServices--> editor box AxeBox
//   then, on yes, HostServices saves the editor's text and starts the renderer
//
// The window owns every control and all state; the commands reach the editor,
// the file dialog, the message box and the picture button only through the
// host it gets from its factory.

#include <QMainWindow>
#include <functional>
#include <memory>

#include "AxeDesign.h"
#include "Commands.h"
#include "HostServices.h"
#include "PreviewRenderer.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QsciScintilla;

namespace torvek {

class LivePreview;

// The controls a host works on, handed to the host factory once the window
// has built them.
struct HostControls {
    QsciScintilla* AxeBox;
    QPushButton* Command1;
    QWidget* window;
};

using HostFactory = std::function<std::unique_ptr<HostServices>(const HostControls&)>;

class torvek : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window and its controls, asks makeHost for the host over
    // them and runs the load step; the window is not shown yet.
    explicit torvek(HostFactory makeHost, QWidget* parent = nullptr);
    // The same, with the renderer of the View menu's live preview (none: the
    // preview is not available).
    torvek(HostFactory makeHost, std::unique_ptr<PreviewRenderer> previewRenderer,
           QWidget* parent = nullptr);
    ~torvek() override;

    // The design as the controls hold it right now.
    AxeDesign readDesign() const;

private Q_SLOTS:
    void Form_Load();
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void vsbhaft1_Change();
    void vsbhaft2_Change();
    void Command1_Click();
    void mnuopen_Click();
    void mnusave_Click();
    void mnuexit_Click();
    void mnurender_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildMenus();
    void buildFrame1();
    void buildBladeControls();
    void buildGemControls();
    void buildListControls();
    void buildHaftControls();
    void buildEditor();
    void chainTabOrder();
    void wireEvents();
    void wirePreview();
    void showHaftLength();
    void setCaption(const std::string& caption);
    CaptionSetter captionSetter();

    QWidget* client = nullptr;

    QMenu* mnufile = nullptr;
    QAction* mnuopen = nullptr;
    QAction* mnusave = nullptr;
    QAction* mnuexit = nullptr;
    QAction* mnurender = nullptr;
    QMenu* mnuview = nullptr;
    QAction* mnupreview = nullptr;

    QGroupBox* Frame1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Command1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label6 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QComboBox* cbobladetex = nullptr;
    QComboBox* cbogem = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbobackcolor = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* cbohafttext = nullptr;
    QLineEdit* txthaft = nullptr;
    QScrollBar* vsbhaft1 = nullptr;
    QScrollBar* vsbhaft2 = nullptr;
    QsciScintilla* AxeBox = nullptr;

    std::unique_ptr<HostServices> host;
    std::unique_ptr<LivePreview> preview;  // uses the host: goes first
};

}  // namespace torvek
