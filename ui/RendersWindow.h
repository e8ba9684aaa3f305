#pragma once

#include <map>
#include <memory>

#include <QTimer>
#include <QWidget>

#include "povray/interface/RenderWatcher.h"

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace torvek {

class RenderRow;
class TaskbarProgress;

// View > Renders: a small window of its own, not modal, that lists the
// renders of this session, newest first (RenderRow.h), and shows how far
// the running ones are on the program's taskbar entry where the desktop
// offers that (TaskbarProgress.h). It only looks on: the renders run the
// same without it.
//
// When a render starts, the window opens by itself, without taking the
// focus, unless the user turned that off; the choice is kept in the
// settings ("view/openRenders").
class RendersWindow : public QWidget, public RenderWatcher {
    Q_OBJECT

public:
    // `mainWindow` is the window whose taskbar entry shows the progress;
    // this window stays above it.
    explicit RendersWindow(QWidget* mainWindow);
    ~RendersWindow() override;

    // Shows the window, in front, with the focus: View > Renders.
    void showWindow();

    void renderStarted(const RenderStart& render) override;
    void renderProgressed(int id, const RenderProgress& progress) override;
    void renderPlaced(int id, std::shared_ptr<const PlacedPicture> picture) override;
    void renderEnded(int id, const RenderEnd& end) override;

private:
    void placeBesideTheMainWindow();
    RenderRow* row(int id) const;
    void tick();
    void showOverallProgress();

    QVBoxLayout* rows_ = nullptr;
    QLabel* none_ = nullptr;
    QCheckBox* opensByItself_ = nullptr;
    std::map<int, RenderRow*> byId_;
    QTimer clockTimer_{this};  // the running renders' times, once a second
    std::unique_ptr<TaskbarProgress> taskbar_;
};

}  // namespace torvek
