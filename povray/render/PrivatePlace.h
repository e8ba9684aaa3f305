#pragma once

#include <QString>

namespace torvek {

// Where Torvek makes the folders it keeps for a while (the live preview's,
// a render's working folder): $XDG_RUNTIME_DIR when that is a folder of
// this user's alone, else the temporary folder, $TMPDIR. A $TMPDIR that
// is not a folder falls back to /tmp, as the system's own tools do.
QString privatePlaceParent();

// Whether other users can write to the open folder `folderFd`: by its
// owner (someone other than this user or root), its group bits, or its
// bits for the others. With an ACL the group bits are its mask, which
// bounds every named user and group, so the mode tells it all. The
// sticky bit does not help: others may still add files.
bool othersCanWrite(int folderFd);

}  // namespace torvek
