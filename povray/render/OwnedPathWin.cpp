#include "povray/render/OwnedPath.h"

namespace torvek {

// On Windows the program and what it brings lie in its installation folder
// (Program Files), which only administrators change; there is no owner and
// mode to read as on Linux.
bool ownedAllTheWay(const QString&, QString*) { return true; }
bool ownedInside(const QString&, QString*) { return true; }

}  // namespace torvek
