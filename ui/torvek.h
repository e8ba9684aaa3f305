#pragma once

// The one window of the program. The flow of a click on the picture button:
//
//   option buttons + combo boxes --readDesign()--> AxeDesign
//   AxeDesign --runGenerate()--> composeScene() --> scene text
//   scene text --HostServices--> editor box sceneEditor
//   then, on yes, HostServices saves the editor's text and starts the renderer
//
// The window owns every control and all state; the commands reach the editor,
// the file dialog and the message box only through the host it gets from its
// factory. Two draw on the picture button: the host puts the fixed blade
// pictures there (HostServices::imagePicture), and, while it is on, the live
// preview (LivePreview.h) the design ray-traced by its PreviewRenderer.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include "commands/Commands.h"
#include "commands/DesignFromScene.h"
#include "host/interface/HostServices.h"
#include "povray/interface/PreviewRenderer.h"
#include "povray/interface/RenderFailure.h"
#include "povray/interface/RenderWatcher.h"
#include "scene/AxeDesign.h"
#include "ui/DesignOnControls.h"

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
class RecentScenes;
class RendersWindow;

// The controls a host works on, handed to the host factory once the window
// has built them, and where the window hears of the renders that failed:
// whoever starts the renders calls it, on the UI thread, one call each.
// The window's list of renders watches every render they start (none: no
// one watches).
struct HostControls {
    QsciScintilla* sceneEditor;
    QPushButton* pictureButton;
    QWidget* window;
    std::function<void(const RenderFailure&)> renderFailed;
    RenderWatcher* renderWatcher = nullptr;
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

    // Opens the scene file as File > Open would open it once chosen: the
    // file named on the command line, or dropped on the window. `name` is
    // the full path in the file system's own bytes, which need not be
    // UTF-8 (UTF-8 on Windows).
    void openSceneFile(const QByteArray& name);
    // The POV-Ray program that renders, by its full path (empty: none), as
    // Help > About Torvek asks it for its version; looked up each time the
    // box opens. Without it the box says that none was found.
    void setRenderingProgram(std::function<QString()> findProgram);
    // Ends the live preview at once, its povray and its files with it, for
    // an end of the program in which the window cannot go in order.
    void endLivePreview();
    // Ends the program as the session asks it to (a logout, a signal):
    // through the window's close, as File > Exit and the close box, but
    // with no question and nothing saved.
    void endForSession();

private Q_SLOTS:
    void loadWindow();
    void singleBladeClicked();
    void doubleBladeClicked();
    void gemYesClicked();
    void gemNoClicked();
    void haftWholeChanged();
    void haftTenthsChanged();
    void generateScene();
    void newDesign();
    void openScene();
    void saveScene();
    void designFromScene();
    void exitProgram();
    void renderScene();
    void editRenderSettings();
    void showRenders();
    void showAbout();
    void showAboutQt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildMenus();
    void buildDesignFrame();
    void buildBladeControls();
    void buildGemControls();
    void buildListControls();
    void buildHaftControls();
    void buildEditor();
    void chainTabOrder();
    void wireEvents();
    void wirePreview();
    void buildHelpMenu();
    void showHaftLength();
    DesignWidgets designWidgets() const;
    DesignControls designControls();
    void setCaption(const std::string& caption);
    CaptionSetter captionSetter();
    void closeAndEnd();

    QWidget* client_ = nullptr;

    QMenu* fileMenu_ = nullptr;
    QAction* newAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* designFromSceneAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* renderAction_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* livePreviewAction_ = nullptr;
    QAction* renderSettingsAction_ = nullptr;
    QAction* rendersAction_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* aboutQtAction_ = nullptr;

    QGroupBox* designFrame_ = nullptr;
    QLabel* bladeTypeLabel_ = nullptr;
    QPushButton* pictureButton_ = nullptr;
    QRadioButton* singleBlade_ = nullptr;
    QRadioButton* doubleBlade_ = nullptr;
    QLabel* bladeTextureLabel_ = nullptr;
    QLabel* gemLabel_ = nullptr;
    QGroupBox* gemFrame_ = nullptr;
    QRadioButton* gemYes_ = nullptr;
    QRadioButton* gemNo_ = nullptr;
    QComboBox* bladeTextureBox_ = nullptr;
    QComboBox* gemTextureBox_ = nullptr;
    QLabel* backColourLabel_ = nullptr;
    QComboBox* backColourBox_ = nullptr;
    QLabel* haftTextureLabel_ = nullptr;
    QLabel* haftLengthLabel_ = nullptr;
    QComboBox* haftTextureBox_ = nullptr;
    QLineEdit* haftLength_ = nullptr;
    QScrollBar* haftWholeBar_ = nullptr;
    QScrollBar* haftTenthsBar_ = nullptr;
    QsciScintilla* sceneEditor_ = nullptr;

    // View > Renders; a window of its own, a child so that it goes last,
    // after the host whose renders it watches.
    RendersWindow* rendersWindow_ = nullptr;

    RecentScenes* recentScenes_ = nullptr;
    std::function<QString()> findRenderingProgram_;

    bool sessionEnds_ = false;  // the session ends the program: nothing is asked

    std::unique_ptr<HostServices> host_;
    std::unique_ptr<LivePreview> preview_;  // uses the host: goes first
};

}  // namespace torvek
