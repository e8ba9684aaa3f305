#include "ui/SessionEnd.h"

namespace torvek {

// Windows ends a session through the window's own messages, which Qt
// handles; there are no signals, and the desktop does not go away beneath
// the program.
std::unique_ptr<QObject> followSessionEnd(std::function<void()>, std::function<void()>) {
    return nullptr;
}

}  // namespace torvek
