#pragma once

#include <memory>

class QWidget;

namespace torvek {

// The progress of the running renders on the program's taskbar entry, where
// the desktop has a way to show it: on Windows the taskbar button
// (ITaskbarList3, TaskbarProgressWin.cpp), on Linux desktops the launcher
// entry of the program's desktop file over the session's D-Bus
// (com.canonical.Unity.LauncherEntry, TaskbarProgressPosix.cpp), which
// KDE Plasma's task manager and GNOME's docks read. Where there is none,
// nothing is shown and nothing fails.
class TaskbarProgress {
public:
    // `window` is the one whose taskbar entry shows it.
    explicit TaskbarProgress(QWidget* window);
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // Shows `fraction` (0 to 1) done; below 0: busy, nothing counted yet.
    void show(double fraction);
    // No render runs.
    void hide();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace torvek
