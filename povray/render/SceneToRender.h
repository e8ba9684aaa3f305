#pragma once

#include <memory>
#include <string>

#include <QString>

namespace torvek {

struct SavedScene;

// A scene for a render that no save handed on (SavedScene.h): its folder,
// opened once, and its bytes, read once from the file in that folder into a
// sealed in-memory file, so that the render works on one folder and one
// text whatever happens to the names meanwhile. `path` is absolute, in the
// file system's own bytes. None, with `reason` set, when it is no file.
std::shared_ptr<const SavedScene> sceneAsItIsNow(const std::string& path, QString& reason);

}  // namespace torvek
