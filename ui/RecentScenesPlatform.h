#pragma once

#include <QByteArray>

// The platform's side of the recent scenes (RecentScenes.h):
// RecentScenesPosix.cpp, RecentScenesWin.cpp.
namespace torvek {

// Whether the name is a plain file now (links followed). Looks the name
// up without opening it, so a FIFO or a device blocks nothing.
bool isPlainFile(const QByteArray& name);

// Hands the scene to the system's list of recent documents, where there is
// one (the taskbar's jump list on Windows).
void addToSystemRecentDocuments(const QByteArray& name);

}  // namespace torvek
