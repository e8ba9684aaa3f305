#include "SessionEnd.h"

namespace torvek {

// Windows ends a session through the window's own messages, which Qt
// handles: the program ends as File > Exit does without typed changes, and
// the desktop does not go away beneath it.
std::unique_ptr<QObject> followSessionEnd(std::function<void()>) { return nullptr; }

}  // namespace torvek
