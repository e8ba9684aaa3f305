#pragma once

#include <string>

#include <QByteArray>

#include "UniqueFd.h"

namespace torvek {

// What a save hands on to the render that follows it, so that the render
// never looks the scene up by name again: another user who can write to a
// folder on the way could otherwise rename another scene over it, or
// another folder over the scene's, between the save and the render.
//
// - `folder`: the folder the saved path names, as the save reached it (its
//   links followed by the save's rules), held open with O_PATH. A render
//   works in it and puts its picture there, wherever it is moved or
//   whatever is put under its name meanwhile.
// - `name`: the path's last name in that folder, in the file system's own
//   bytes.
// - `bytes`: exactly the bytes the save wrote, in a sealed in-memory file
//   that nobody can change: a render reads the scene from it.
struct SavedScene {
    std::string path;  // as the save was given it
    UniqueFd folder;
    QByteArray name;
    UniqueFd bytes;
};

}  // namespace torvek
