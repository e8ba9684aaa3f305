// The renders on Windows, each followed to its end by
// torvek-render-keeper.exe (../keeper/RenderKeeperWin.cpp), as
// RenderJobsPosix.cpp follows them on Linux: the same model
// (RenderJobsShared.cpp), started and read back the Windows way.
#include "povray/render/RenderJobs.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QWinEventNotifier>

#include "povray/keeper/RenderKeeper.h"
#include "povray/render/PlacedPictureWin.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/render/ProgramFile.h"
#include "povray/render/RenderJob.h"
#include "povray/render/RenderOutcome.h"
#include "povray/render/WinArguments.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(RenderJobs)
};

// The messages read back; the errors are at the end.
constexpr LONGLONG kMostOutput = 16 * 1024 * 1024;

std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// A handle that closes itself.
struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(value, other.value);
        return *this;
    }
    ~Handle() {
        if (value) CloseHandle(value);
    }
    explicit operator bool() const { return value != nullptr; }
};

QByteArray randomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray letters;
    for (int i = 0; i < 8; ++i) letters += kLetters[QRandomGenerator::global()->bounded(36)];
    return letters;
}

bool createEmpty(const QString& path) {
    return Handle(CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr))
               .value != nullptr;
}

// Creates, empty, the picture povray writes to under a fresh short name in
// `folder`, and the render state file beside it, so that both names are
// the render's own; gives the picture's name, or an empty one with the
// error left in GetLastError.
QByteArray createTemporaryPicture(const QString& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray picture = ".torvek-render-" + randomLetters() + ".png";
        const QDir dir(folder);
        if (!createEmpty(dir.filePath(QString::fromLatin1(picture)))) {
            if (GetLastError() != ERROR_FILE_EXISTS) return {};
            continue;
        }
        const QString state = QString::fromStdString(povrayStateFile(picture.toStdString()));
        if (createEmpty(dir.filePath(state))) return picture;
        const DWORD error = GetLastError();
        (void)DeleteFileW(native(dir.filePath(QString::fromLatin1(picture))).c_str());
        if (error != ERROR_FILE_EXISTS) {
            SetLastError(error);
            return {};
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return {};
}

// A file for the keeper to write to that goes when the last handle to it
// is closed, Torvek's or the keeper's, like the in-memory files on Linux.
Handle passedFile(const char* kind) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(QDir::tempPath())
                                 .filePath(QStringLiteral("torvek-render-%1.%2")
                                               .arg(QString::fromLatin1(randomLetters()),
                                                    QString::fromLatin1(kind)));
        Handle file(CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                                CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr));
        if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return {};
}

std::wstring handleNumber(const Handle& handle) {
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle.value));
}

QString systemError(DWORD error) { return qt_error_string(static_cast<int>(error)); }

QByteArray readFrom(HANDLE file, LONGLONG most) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return {};
    const LONGLONG from = std::max<LONGLONG>(0, size.QuadPart - most);
    QByteArray bytes(static_cast<qsizetype>(size.QuadPart - from), Qt::Uninitialized);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD got = 0;
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, &at)) return {};
    bytes.truncate(got);
    return bytes;
}

// The keeper as Windows holds it: its process, the files it writes its
// messages and report to, and the event that cancels the render.
class WinKeeper : public KeeperRun {
public:
    Handle cancelEvent;  // set: the keeper ends the engine
    Handle process;
    Handle messagesFile;
    Handle reportFile;
    // Goes before the handle it watches.
    std::unique_ptr<QWinEventNotifier> notifier;
    // Where the keeper puts the picture: the watcher finds it there by the
    // identity the keeper reports (PlacedPictureWin.h).
    std::wstring folder;
    std::wstring pictureName;

    void watch(QObject* context, std::function<void()> check) override {
        notifier = std::make_unique<QWinEventNotifier>(process.value);
        QObject::connect(notifier.get(), &QWinEventNotifier::activated, context, check);
    }

    void stopWatching() override {
        notifier->setEnabled(false);
        // Deleting the notifier inside its own signal is not allowed.
        notifier.release()->deleteLater();
    }

    // The keeper ends the engine and cleans up after it.
    void cancel() override { (void)SetEvent(cancelEvent.value); }

    bool ended() override { return WaitForSingleObject(process.value, 0) == WAIT_OBJECT_0; }

    KeeperReport report() const override {
        KeeperReport result;
        const QByteArray bytes = readFrom(reportFile.value, sizeof result);
        if (bytes.size() == sizeof result) std::memcpy(&result, bytes.constData(), sizeof result);
        return result;
    }

    QByteArray messages() const override { return readFrom(messagesFile.value, kMostOutput); }

    void readStatus(int status, RenderOutcome& outcome) const override {
        outcome.exitCode = static_cast<unsigned int>(status);
        outcome.statusTellsFailure = false;
    }

    std::shared_ptr<const PlacedPicture> placed(std::uint64_t device,
                                                std::uint64_t file) const override {
        return placedPicture(folder, pictureName, device, file);
    }
};

}  // namespace

HostResult RenderJobs::start(const QString& povray, const PovrayLaunch& launch,
                             const std::string& scenePath, const SavedScene&, RenderStart about) {
    const auto fail = [&](const QString& reason) { return cannotStartRender(scenePath, reason); };
    const QString keeper = programFile(QStringLiteral(TORVEK_KEEPER_INSTALL_PATH),
                                       QStringLiteral(TORVEK_KEEPER_INSTALLED_PATH),
                                       QStringLiteral(TORVEK_KEEPER_BUILD_PATH),
                                       [](const QFileInfo& program) { return program.isFile(); });
    if (keeper.isEmpty())
        return fail(Text::tr("Torvek's render keeper (torvek-render-keeper.exe) is missing."));

    auto job = std::make_unique<Job>();
    auto run = std::make_unique<WinKeeper>();
    run->messagesFile = passedFile("messages");
    run->reportFile = passedFile("report");
    auto progress = std::make_shared<Handle>(passedFile("progress"));
    SECURITY_ATTRIBUTES inheritedEvent{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    run->cancelEvent = Handle(CreateEventW(&inheritedEvent, TRUE, FALSE, nullptr));
    if (!run->messagesFile || !run->reportFile || !*progress || !run->cancelEvent) {
        return fail(
            Text::tr("no file for POV-Ray's messages: %1").arg(systemError(GetLastError())));
    }
    const QString folder = launch.workingDirectory;
    const QByteArray temporary = createTemporaryPicture(folder);
    if (temporary.isEmpty()) {
        return fail(Text::tr("cannot write the picture in %1: %2")
                        .arg(QDir::toNativeSeparators(folder), systemError(GetLastError())));
    }
    const QDir dir(folder);
    const auto dropTemporary = [&] {
        (void)DeleteFileW(native(dir.filePath(QString::fromLatin1(temporary))).c_str());
        (void)DeleteFileW(
            native(dir.filePath(QString::fromStdString(povrayStateFile(temporary.toStdString()))))
                .c_str());
    };

    // A scene name the engine cannot take on its command line (PovrayLaunch.h)
    // is rendered from a copy beside it under a name of Torvek's, so that
    // include files next to it are still found.
    QStringList arguments = launch.arguments;
    QString sceneName = launch.sceneName;
    QString sceneCopy;
    if (!launch.standardInput.isEmpty()) {
        sceneCopy = QString::fromLatin1(temporary.chopped(4)) + QStringLiteral(".pov");
        if (!CopyFileW(native(launch.scene).c_str(), native(dir.filePath(sceneCopy)).c_str(),
                       TRUE)) {
            const DWORD error = GetLastError();
            dropTemporary();
            return fail(systemError(error));
        }
        sceneName = QStringLiteral("./") + sceneCopy;
        arguments.removeIf([](const QString& a) { return a.startsWith(QLatin1String("+I")); });
        arguments << QStringLiteral("+I\"%1\"").arg(sceneName);
    }
    arguments << QStringLiteral("+O\"./%1\"").arg(QString::fromLatin1(temporary));

    std::vector<std::wstring> line{native(keeper),
                                   handleNumber(run->reportFile),
                                   handleNumber(run->messagesFile),
                                   handleNumber(*progress),
                                   handleNumber(run->cancelEvent),
                                   QString::fromLatin1(temporary).toStdWString(),
                                   QFileInfo(launch.outputPicture).fileName().toStdWString(),
                                   sceneCopy.toStdWString(),
                                   native(povray)};
    for (const QString& argument : arguments) line.push_back(argument.toStdWString());
    std::wstring commandLine = win::commandLine(line);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A process of its own, without a console window, that goes on when
    // Torvek ends: out of a job Torvek may run in, where the job allows it.
    const std::wstring workplace = native(folder);
    const auto startKeeper = [&](DWORD flags) {
        return CreateProcessW(line.front().c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                              CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | flags, nullptr,
                              workplace.c_str(), &startup, &process) != 0;
    };
    if (!startKeeper(CREATE_BREAKAWAY_FROM_JOB) && !startKeeper(0)) {
        const DWORD error = GetLastError();
        dropTemporary();
        if (!sceneCopy.isEmpty()) (void)DeleteFileW(native(dir.filePath(sceneCopy)).c_str());
        return fail(Text::tr("could not start povray: %1").arg(systemError(error)));
    }
    CloseHandle(process.hThread);
    run->process = Handle(process.hProcess);
    run->folder = native(folder);
    run->pictureName = QFileInfo(launch.outputPicture).fileName().toStdWString();
    job->scene = {scenePath, sceneName.toStdString(), launch.outputPicture, folder, false};
    job->keeper = std::move(run);
    follow(std::move(job), std::move(about), launch.outputPicture.toStdString(),
           [progress](KeeperProgress& now) {
               const QByteArray bytes = readFrom(progress->value, sizeof now);
               if (bytes.size() != sizeof now) return false;
               std::memcpy(&now, bytes.constData(), sizeof now);
               return true;
           });
    return HostResult::success();
}

}  // namespace torvek
