#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/UniqueFd.h"
#include "povray/interface/RenderWatcher.h"

namespace torvek {

// The picture a render put in place (RenderWatcher.h), on Linux: `folder`,
// the scene's folder as the render held it (any descriptor of it, O_PATH
// too), `name` the picture's name there in the file system's own bytes,
// and `device` and `inode` the placed file's identity, as the keeper
// reported it (RenderKeeper.h). The picture is read through the folder's
// descriptor alone (openat, O_NOFOLLOW | O_NONBLOCK), and only when what
// has the name now is a regular file of that identity; the folder's path
// now is the one the kernel gives for the descriptor.
std::shared_ptr<const PlacedPicture> placedPicture(UniqueFd folder, std::string name,
                                                   std::uint64_t device, std::uint64_t inode);

}  // namespace torvek
