/*
 * Makes, holds and removes the preview's private folder on Windows, and offers helpers that open,
 * write, read and delete entries relative to an open folder handle. The constructor opens the
 * temporary folder, makes a new folder in it that this user alone may enter, and then makes the
 * owner file, which stays open unshared. The destructor goes the other way: owner file, contents,
 * the folder's own handle, then the folder by name. The two held handles block deletion, so each
 * has to be closed before its entry can go. removeAbandoned() uses the same owner file and the
 * process id in the folder's name to judge what earlier processes left.
 */
#include "povray/preview/PreviewFolderWin.h"

#include <sddl.h>
#include <winternl.h>

#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    // Names the translation context, which is "PreviewFolder" and not this class's name; changing
    // it would lose the existing lookups.
    Q_DECLARE_TR_FUNCTIONS(PreviewFolder)
};

// The constructor makes this file and removeAbandoned() looks for it, so both must agree on the
// name; a folder whose file is named otherwise is never cleaned up.
constexpr const wchar_t* kOwnerName = L"owner";
// Deeper than anything the preview makes: a folder nested further is not
// the preview's and stays.
constexpr int kDepthLimit = 4;
// FILE_DELETE_ON_CLOSE is NtCreateFile's; the others are in winternl.h.
constexpr ULONG kOpenReparsePoint = 0x00200000;

// DELETE is not among these rights: the removal uses a second handle, opened once this one is
// closed. FILE_LIST_DIRECTORY is what lets the destructor list the folder through the held handle.
const ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE |
                                  FILE_ADD_SUBDIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// This user's SID as a string, for the access list.
std::wstring userSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    WinHandle owned(token);
    DWORD size = 0;
    // Called without a buffer only to learn the size; it fails, and `size` stays 0 if even that
    // could not be told.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    // The SID pointer leads into `buffer`, which must therefore outlive this call. The string is
    // allocated by the system and goes back with LocalFree.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

// A junction has both the directory and the reparse attribute, so callers must look at both
// results before they enter a folder. `reparse` is not written on failure, so callers set it to
// false first.
bool isDirectory(HANDLE handle, bool* reparse) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return false;
    *reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The names in the open folder, but "." and "..".
std::vector<std::wstring> namesIn(HANDLE folder) {
    // The whole list is gathered before the caller acts on it, so deleting entries does not
    // disturb the scan.
    std::vector<std::wstring> names;
    alignas(8) unsigned char buffer[16384];
    // The first call restarts the scan, the later ones continue it; keeping the restart kind would
    // give the first batch again without end.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
        kind = FileIdBothDirectoryInfo;
        for (auto* entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(buffer);;
             entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(
                 reinterpret_cast<unsigned char*>(entry) + entry->NextEntryOffset)) {
            // The name is not null-terminated and its length is in bytes: "owner" has 10, which
            // makes 5 characters.
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(name);
            if (entry->NextEntryOffset == 0) break;
        }
    }
    return names;
}

bool removeEntryAt(HANDLE folder, const std::wstring& name, int depth) {
    DWORD error = 0;
    WinHandle entry =
        openIn(folder, name, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, kOpenReparsePoint,
               &error);
    if (!entry) {
        // An entry that may not be listed can still be deletable, so it is tried again without
        // that right. A folder opened this way yields no names and goes only if it is empty.
        entry = openIn(folder, name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                       kOpenReparsePoint, &error);
    }
    // An entry that is already gone counts as removed.
    if (!entry) return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    bool reparse = false;
    if (isDirectory(entry.get(), &reparse) && !reparse) {
        // The preview folder is depth 0, its entries 1, and so on. A folder met at depth 4 stays,
        // and so do the folders above it, since Windows does not delete a folder that is not
        // empty; plain files at depth 4 still go.
        if (depth >= kDepthLimit) return false;
        for (const std::wstring& inner : namesIn(entry.get()))
            removeEntryAt(entry.get(), inner, depth + 1);
    }
    // This only marks the entry; it goes when its handles close. Each inner entry's handle closes
    // as its own call returns, before the folder around it is marked.
    FILE_DISPOSITION_INFO gone{TRUE};
    return SetFileInformationByHandle(entry.get(), FileDispositionInfo, &gone, sizeof gone) != 0;
}

// Whether process `pid` still runs.
bool processLives(DWORD pid) {
    WinHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    // Access denied means that the process exists but may not be opened, so it counts as running;
    // any other failure counts as gone.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process that has ended can still be opened while someone holds a handle to it, but its
    // handle is then signalled, and the wait does not time out.
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// The owner's process id in a preview folder's name ("<prefix><pid>-<n>"),
// or 0 when the name is not one of a preview folder's.
DWORD ownerOf(const std::wstring& name) {
    // For "torvek-preview-4312-77" the prefix takes 15 characters, the dash is found at 19, and
    // the digits between give 4312. An empty part on either side of that dash gives 0; what
    // follows it is not checked further.
    const std::wstring prefix(PreviewFolderWin::kPrefix);
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const auto dash = name.find(L'-', prefix.size());
    if (dash == std::wstring::npos || dash == prefix.size() || dash + 1 == name.size()) return 0;
    DWORD pid = 0;
    for (std::size_t i = prefix.size(); i < dash; ++i) {
        // The bound is tested before multiplying: the largest value let through, 100000000,
        // becomes at most 1000000009, which fits a DWORD.
        if (name[i] < L'0' || name[i] > L'9' || pid > 100000000) return 0;
        pid = pid * 10 + static_cast<DWORD>(name[i] - L'0');
    }
    return pid;
}

// CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Sharing everything keeps this
// handle from hindering other programs in the temporary folder.
WinHandle openFolder(const QString& path) {
    return WinHandle(
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

WinHandle openIn(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                 ULONG disposition, ULONG options, DWORD* error, PSECURITY_DESCRIPTOR security,
                 bool overlapped) {
    UNICODE_STRING text;
    // The text is borrowed from `name`, and its length is counted in bytes, without the
    // terminating null.
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, security);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    // Synchronous handles need SYNCHRONIZE along with FILE_SYNCHRONOUS_IO_NONALERT, or
    // NtCreateFile refuses the call; an overlapped handle must go without that option.
    const NTSTATUS result = NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
        disposition, overlapped ? options : options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result < 0) {
        *error = RtlNtStatusToDosError(result);
        return {};
    }
    *error = 0;
    return WinHandle(handle);
}

bool writeNewFileIn(HANDLE folder, const std::wstring& name, const QByteArray& bytes,
                    DWORD* error) {
    // FILE_CREATE fails when the name exists, so nothing is overwritten. Others may read the file
    // meanwhile, but not write to it.
    WinHandle file = openIn(folder, name, GENERIC_WRITE, FILE_SHARE_READ, FILE_CREATE,
                            FILE_NON_DIRECTORY_FILE | kOpenReparsePoint, error);
    if (!file) return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(file.get(), bytes.constData() + written,
                       static_cast<DWORD>(bytes.size() - written), &n, nullptr) ||
            n == 0) {
            *error = GetLastError();
            return false;
        }
        written += n;
    }
    return true;
}

QByteArray readFileIn(HANDLE folder, const std::wstring& name, qint64 limit) {
    DWORD error = 0;
    const WinHandle file =
        openIn(folder, name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
               FILE_OPEN, FILE_NON_DIRECTORY_FILE | kOpenReparsePoint, &error);
    LARGE_INTEGER size{};
    // The size is tested before anything is allocated, so `limit` also bounds the memory used; a
    // file of exactly `limit` bytes is still read.
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > limit) return {};
    QByteArray bytes(static_cast<qsizetype>(size.QuadPart), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n,
                      nullptr) ||
            n == 0) {
            break;
        }
        got += n;
    }
    // The array was made at full size without being initialized, so the part that was not read has
    // to be cut off.
    bytes.truncate(got);
    return bytes;
}

bool removeEntryIn(HANDLE folder, const std::wstring& name) {
    return removeEntryAt(folder, name, 0);
}

QString windowsErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast and the
    // LocalFree. IGNORE_INSERTS is needed because no arguments are given for placeholders in the
    // message.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, length).trimmed() : QString();
    if (buffer) LocalFree(buffer);
    return text.isEmpty() ? Text::tr("error %1").arg(error) : text;
}

QString PreviewFolderWin::parent() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    // On success `n` leaves out the terminating null, so at most 261 fits the 262 characters; a
    // larger value is the size needed, and the buffer is then not usable.
    if (n == 0 || n > MAX_PATH + 1) return QDir::tempPath();
    // cleanPath also drops the trailing separator that GetTempPathW gives, as the constructor adds
    // its own: "C:\Temp\" becomes "C:/Temp".
    return QDir::cleanPath(QDir::fromNativeSeparators(QString::fromWCharArray(buffer, n)));
}

PreviewFolderWin::PreviewFolderWin() {
    const QString parentFolder = parent();
    parent_ = openFolder(parentFolder);
    const std::wstring sid = userSid();
    PSECURITY_DESCRIPTOR security = nullptr;
    // This user alone, and nothing inherited from the folder above.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    if (!parent_ || sid.empty() ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &security, nullptr)) {
        error_ = Text::tr("Could not make a folder for the preview in %1: %2")
                     .arg(parentFolder, windowsErrorText(GetLastError()));
        return;
    }
    DWORD error = 0;
    for (int attempt = 0; attempt < 16 && !folder_; ++attempt) {
        // Process 4312 drawing 77 gets "torvek-preview-4312-77", the form that ownerOf() takes
        // apart.
        name_ = kPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(QRandomGenerator::system()->bounded(1000000));
        // Made anew, never an existing folder; held without sharing its
        // deletion, so that it keeps its name: nobody may rename or delete it
        // while it is held.
        folder_ = openIn(parent_.get(), name_, kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         FILE_CREATE, FILE_DIRECTORY_FILE | kOpenReparsePoint, &error, security);
        // Only a name already taken is worth another draw; success sets `error` to 0 and leaves
        // here too.
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    // Every attempt above uses the descriptor, so it is freed only after the loop.
    LocalFree(security);
    if (folder_) {
        // Sharing nothing makes any other open of this file fail, which removeAbandoned() takes as
        // "in use". Windows closes the handle when the process ends, even if killed, so the sign
        // cannot outlast its owner.
        owner_ = openIn(folder_.get(), kOwnerName, GENERIC_WRITE, 0, FILE_CREATE,
                        FILE_NON_DIRECTORY_FILE, &error);
    }
    if (!folder_ || !owner_) {
        error_ = Text::tr("Could not make a folder for the preview in %1: %2")
                     .arg(parentFolder, windowsErrorText(error));
        if (folder_) {
            // The handle does not share deletion, so it must close before the folder can be
            // removed; this also turns valid() false.
            folder_.reset();
            removeEntryAt(parent_.get(), name_, 0);
        }
        return;
    }
    path_ = parentFolder + QLatin1Char('/') + QString::fromStdWString(name_);
}

PreviewFolderWin::~PreviewFolderWin() {
    if (!folder_) return;
    // While held unshared, the owner file could not be opened for deletion below.
    owner_.reset();
    // Starts at depth 1, as the folder itself is 0, so the same limit holds as in
    // removeAbandoned().
    for (const std::wstring& name : namesIn(folder_.get())) removeEntryAt(folder_.get(), name, 1);
    // Emptied through its handle, then removed by its name in the parent
    // held all along: the user's own temporary folder, where nobody else
    // may rename it meanwhile.
    folder_.reset();
    DWORD error = 0;
    const WinHandle emptied = openIn(parent_.get(), name_, DELETE | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     FILE_OPEN, FILE_DIRECTORY_FILE | kOpenReparsePoint, &error);
    FILE_DISPOSITION_INFO gone{TRUE};
    if (emptied) SetFileInformationByHandle(emptied.get(), FileDispositionInfo, &gone, sizeof gone);
}

int PreviewFolderWin::removeAbandoned(const QString& parentFolder) {
    const WinHandle folder = openFolder(parentFolder);
    if (!folder) return 0;
    int removed = 0;
    for (const std::wstring& name : namesIn(folder.get())) {
        const DWORD owner = ownerOf(name);
        if (owner == 0) continue;
        DWORD error = 0;
        // This handle stays open during the removal below, so it must share deletion; the folder
        // disappears once it closes at the end of the round.
        const WinHandle abandoned =
            openIn(folder.get(), name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                   FILE_DIRECTORY_FILE | kOpenReparsePoint, &error);
        bool reparse = false;
        if (!abandoned || !isDirectory(abandoned.get(), &reparse) || reparse) continue;
        // A folder in use has its owner file held. The owner file is also
        // the preview's mark: a folder of the user's under such a name
        // without one (or one just made, whose owner's process is there) is
        // not the clean-up's to remove.
        const bool held = !openIn(abandoned.get(), kOwnerName, GENERIC_READ | DELETE, 0, FILE_OPEN,
                                  FILE_NON_DIRECTORY_FILE, &error);
        // Process ids come back soon on Windows: a folder named for this
        // very process that it does not hold is an older one's.
        if (held || (owner != GetCurrentProcessId() && processLives(owner))) continue;
        if (removeEntryAt(folder.get(), name, 0)) ++removed;
    }
    return removed;
}

}  // namespace torvek
