/*
 * Shows the progress on the window's taskbar button through the COM interface ITaskbarList3, which
 * is created when first needed and then kept. State remembers what the taskbar was told last, so a
 * call that changes nothing visible ends early. The destructor takes the progress off the button
 * before it releases the interface.
 */
#include <windows.h>  // before the other Windows headers

#include <shobjidl.h>

#include <cmath>

#include <QWidget>

#include "ui/TaskbarProgress.h"

namespace torvek {

// The taskbar button's own progress bar. The taskbar may not be there (a
// session without Explorer): then nothing is shown.
struct TaskbarProgress::State {
    QWidget* window = nullptr;
    ITaskbarList3* taskbar = nullptr;
    // Set before the attempt, so a failed one is not repeated at each progress step; taskbar then
    // stays null.
    bool tried = false;
    bool shown = false;
    int permille = -2;  // what the taskbar was told last; -1: busy

    ITaskbarList3* list() {
        if (!tried) {
            tried = true;
            void* made = nullptr;
            if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_ITaskbarList3, &made))) {
                taskbar = static_cast<ITaskbarList3*>(made);
                // HrInit() must succeed before the other methods may be used. On failure the
                // object is released and nulled, so callers need only the one null test.
                if (FAILED(taskbar->HrInit())) {
                    taskbar->Release();
                    taskbar = nullptr;
                }
            }
        }
        return taskbar;
    }
    // Asked for afresh each time, since Qt can give a widget a new native window.
    HWND handle() const { return reinterpret_cast<HWND>(window->winId()); }
};

TaskbarProgress::TaskbarProgress(QWidget* window) : state_(std::make_unique<State>()) {
    state_->window = window;
}

TaskbarProgress::~TaskbarProgress() {
    hide();
    if (state_->taskbar) state_->taskbar->Release();
}

void TaskbarProgress::show(double fraction) {
    // Counts in thousandths: 0.3456 becomes 346, and further calls that round to 346 are dropped.
    const int permille = fraction < 0 ? -1 : static_cast<int>(std::lround(fraction * 1000));
    if (state_->shown && permille == state_->permille) return;
    ITaskbarList3* taskbar = state_->list();
    if (!taskbar) return;
    state_->shown = true;
    state_->permille = permille;
    if (permille < 0) {
        taskbar->SetProgressState(state_->handle(), TBPF_INDETERMINATE);
        return;
    }
    taskbar->SetProgressState(state_->handle(), TBPF_NORMAL);
    taskbar->SetProgressValue(state_->handle(), static_cast<ULONGLONG>(permille), 1000);
}

void TaskbarProgress::hide() {
    if (!state_->shown) return;
    state_->shown = false;
    state_->permille = -2;
    if (ITaskbarList3* taskbar = state_->list())
        taskbar->SetProgressState(state_->handle(), TBPF_NOPROGRESS);
}

}  // namespace torvek
