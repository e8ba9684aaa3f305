#pragma once

#include <QString>

#include <functional>

#include "platform/UniqueFd.h"

namespace torvek {

// The live preview's private folder, "torvek-preview-<pid>-XXXXXX", made
// by QTemporaryDir (mode 0700, never an existing folder) where
// privatePlaceParent() says (PrivatePlace.h). Its owner holds a lock on it
// for as long as it lives, so that a later Torvek tells the folders of
// owners that are gone from those in use.
//
// Everything goes through descriptors: the folder's own, held from the
// moment it is made, and its parent's. In a temporary folder where others
// may rename entries (one without the sticky bit), another user can put a
// folder of theirs under its name; nothing of the preview then reaches
// theirs, and the removal takes only the folder that was made.
//
// Qt's QDir::removeRecursively and QLockFile go by path, so they are not
// used: a path leads to whatever stands under that name now.
class PreviewFolder {
public:
    static constexpr const char* kPrefix = "torvek-preview-";
    // The empty file each preview folder holds from its start, by which a
    // later start knows the folder as a preview's.
    static constexpr const char* kMark = ".torvek-preview";

    // Makes the folder; when that fails, valid() is false and error() says why.
    PreviewFolder();
    // Removes the folder with everything in it.
    ~PreviewFolder();
    PreviewFolder(const PreviewFolder&) = delete;
    PreviewFolder& operator=(const PreviewFolder&) = delete;

    bool valid() const { return fd_.valid(); }
    const QString& error() const { return error_; }
    const QString& path() const { return path_; }
    int fd() const { return fd_.get(); }

    // Where the preview folders go.
    static QString parent();
    // Removes the preview folders in `parent` that a Torvek left behind when
    // it was killed: only this user's own folders (mode 0700) that hold the
    // preview's mark, only those whose owner process is gone and that
    // nobody holds locked; links are left alone.
    // Gives how many went.
    static int removeAbandoned(const QString& parent);
    // The same on a thread of its own, which the call does not wait for:
    // a temporary folder can hold any number of names, another user's
    // among them, and the window that starts the preview must not wait
    // while they are looked at. `done`, when given, is called on that
    // thread with how many went.
    static void removeAbandonedAside(const QString& parent, std::function<void(int)> done = {});

private:
    UniqueFd fd_;
    UniqueFd parentFd_;
    QByteArray name_;  // in the parent
    QString path_;
    QString error_;
};

// Removes `name` in the folder `folderFd`: a file or a link itself, a
// folder with everything in it. Links are never followed. False when
// something stayed.
bool removeEntry(int folderFd, const char* name);

}  // namespace torvek
