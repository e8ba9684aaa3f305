#pragma once

#include <windows.h>

#include <string>

#include <QByteArray>
#include <QString>

namespace torvek {

// A handle that closes itself.
class WinHandle {
public:
    WinHandle() = default;
    explicit WinHandle(HANDLE handle)
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~WinHandle() { reset(); }
    WinHandle(WinHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    WinHandle& operator=(WinHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset(HANDLE handle = nullptr) {
        if (handle_) CloseHandle(handle_);
        handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// Opens or makes `name` inside the open folder `folder`, never following a
// link or a junction there: NtCreateFile relative to the handle, so that
// what is reached is in that very folder, whatever is renamed meanwhile.
// `options` are NtCreateFile's (FILE_DIRECTORY_FILE, ...), `disposition`
// FILE_OPEN or FILE_CREATE; an `overlapped` handle is for asynchronous
// reads. A null handle with `error` (a Windows error code) set when it
// fails.
WinHandle openIn(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                 ULONG disposition, ULONG options, DWORD* error,
                 PSECURITY_DESCRIPTOR security = nullptr, bool overlapped = false);

// Writes all of `bytes` to the new file `name` in the folder; false with
// `error` set when that fails.
bool writeNewFileIn(HANDLE folder, const std::wstring& name, const QByteArray& bytes, DWORD* error);
// The bytes of the plain file `name` in the folder, at most `limit` of
// them; empty when it cannot be read or is larger.
QByteArray readFileIn(HANDLE folder, const std::wstring& name, qint64 limit);

// Removes `name` in the folder: a file, or a folder with everything in it
// down to a few levels; links and junctions themselves, never what they
// lead to. False when something stayed.
bool removeEntryIn(HANDLE folder, const std::wstring& name);

// The Windows error as the user reads it.
QString windowsErrorText(DWORD error);

// The live preview's private folder, "torvek-preview-<pid>-<n>" in the
// user's temporary folder (under the local application data), made anew
// with a protected access list that lets only this user in, and held open
// from the moment it is made: nothing of the preview reaches it by name.
// Held without sharing its deletion, it can be neither renamed nor
// replaced while Torvek lives. Its owner keeps the file "owner" in it open
// unshared, the sign that the folder is in use; a later Torvek removes the
// folders whose owner is gone.
class PreviewFolderWin {
public:
    static constexpr const wchar_t* kPrefix = L"torvek-preview-";

    PreviewFolderWin();
    ~PreviewFolderWin();
    PreviewFolderWin(const PreviewFolderWin&) = delete;
    PreviewFolderWin& operator=(const PreviewFolderWin&) = delete;

    bool valid() const { return static_cast<bool>(folder_); }
    const QString& error() const { return error_; }
    const QString& path() const { return path_; }
    HANDLE handle() const { return folder_.get(); }

    // Where the preview folders go: the user's temporary folder.
    static QString parent();
    // Removes the preview folders in `parent` that a Torvek left behind
    // when it was killed: only those that have their "owner" file, whose
    // owner process is gone and whose "owner" file nobody holds. Gives how
    // many went.
    static int removeAbandoned(const QString& parent);

private:
    WinHandle parent_;
    WinHandle folder_;
    WinHandle owner_;
    std::wstring name_;
    QString path_;
    QString error_;
};

}  // namespace torvek
