#pragma once

#include <functional>
#include <memory>

#include <QObject>

namespace torvek {

// The program's end when the session rather than the user ends it, as the
// platform tells it (SessionEndPosix.cpp, SessionEndWin.cpp): through `end`,
// the window's own end without its question. `lostDisplay` ends what must
// not outlive the program when the display goes away without an orderly
// end. What it gives lives as long as the end should be followed; it may be
// none.
std::unique_ptr<QObject> followSessionEnd(std::function<void()> lostDisplay,
                                          std::function<void()> end);

}  // namespace torvek
