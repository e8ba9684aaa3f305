#pragma once

// The files the render keeper (RenderKeeper.h) handles on Linux: the
// workplace povray works in, taken hold of at the start and removed at the
// end, and the whole picture put in place in the scene's folder. System
// calls only, no Qt; through the descriptors the keeper holds, never by a
// path another user could change.

#include <string>

#include "povray/keeper/RenderKeeper.h"

namespace torvek {

// What the keeper was asked to do: its command line.
struct Plan {
    const char* temporary;  // in the folder povray works in
    std::string state;      // povray's render state file beside it
    const char* picture;    // in the scene's folder
    bool early;
    const char* workplace;  // in the folder of kKeeperWorkplaceParentFd
    bool apart;             // povray works in the workplace's "work", not the scene's folder
    char** povray;          // the program and its arguments, null-terminated
};

// The folder povray works in, and writes the picture in: the scene's, or
// the workplace's own "work", held at kKeeperWorkFd.
inline int povrayFolder(const Plan& plan) { return plan.apart ? kKeeperWorkFd : kKeeperFolderFd; }

// Takes hold of the workplace and enters the folder povray works in.
bool enterWorkplace(const Plan& plan);

// Removes the workplace with what povray wrote there (a scene may write
// files of its own), through the descriptor held since the start; its
// name goes only while it still names that same folder.
void removeWorkplace(const Plan& plan);

// A PNG that povray has finished (WholePng.h), read at both ends.
bool pictureIsWhole(int folder, const char* name);

// Moves a whole picture into place, or leaves it to go with the workplace;
// placed, its identity goes into the report.
int placePicture(const Plan& plan, bool keep, KeeperReport& report);

}  // namespace torvek
