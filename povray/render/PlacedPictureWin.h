#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "povray/interface/RenderWatcher.h"

namespace torvek {

// The picture a render put in place (RenderWatcher.h), on Windows: `folder`
// the scene's folder, `name` the picture's name there, and `volume` and
// `file` the placed file's identity (its volume's serial number and its
// file index), as the keeper reported it (RenderKeeperWin.cpp). The
// picture is read only from a file on disk (no device, no pipe, no link)
// of that identity.
std::shared_ptr<const PlacedPicture> placedPicture(std::wstring folder, std::wstring name,
                                                   std::uint64_t volume, std::uint64_t file);

}  // namespace torvek
