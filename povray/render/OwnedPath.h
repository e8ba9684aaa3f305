#pragma once

#include <QString>

namespace torvek {

// Whether nobody but this user and root can change what `path` leads to:
// the file itself and every folder on the way to it, as the path names them
// and as its links lead, belong to this user or root, and none of those
// folders can be written by its group or the others (the sticky bit does
// not count: others may still add entries there). Otherwise false, with
// `open` set to the first folder or file that others can change.
bool ownedAllTheWay(const QString& path, QString* open = nullptr);

// Whether the same holds for everything inside the folder `folder`, at any
// depth: each file, folder and link in it, and where each link leads.
// Otherwise false, with `open` set to the first of them that others can
// change.
bool ownedInside(const QString& folder, QString* open = nullptr);

}  // namespace torvek
