#pragma once

#include <QString>

namespace torvek {

// Where Torvek makes the folders it keeps for a while (the live preview's,
// a render's working folder): $XDG_RUNTIME_DIR when that is a folder of
// this user's alone, else the temporary folder, $TMPDIR. A $TMPDIR that
// is not a folder falls back to /tmp, as the system's own tools do.
QString privatePlaceParent();

// Where a render's private working folder goes: a folder from which no
// chain of ".." leads into a folder that someone but this user and root
// can write to, so that an include such as "../../lib/team.inc" in a
// scene from a shared folder finds nothing another user put there. That
// is $XDG_RUNTIME_DIR when it is this user's alone and nobody else can
// change any folder above it (OwnedPath.h), else "torvek" in the user's
// cache folder ($XDG_CACHE_HOME/torvek, or ~/.cache/torvek when that one
// is not private; made with mode 0700 where it is missing) on the same
// condition. Empty when none is; `open` then names the first folder on the
// way to the first cache folder that others can change.
QString renderWorkplaceParent(QString* open = nullptr);

// Whether other users can write to the open folder `folderFd`: by its
// owner (someone other than this user or root), its group bits, or its
// bits for the others. With an ACL the group bits are its mask, which
// bounds every named user and group, so the mode tells it all. The
// sticky bit does not help: others may still add files.
bool othersCanWrite(int folderFd);

}  // namespace torvek
