#include "povray/preview/PreviewPlace.h"

#include <windows.h>
#include <winternl.h>

#include <map>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWinEventNotifier>

#include "povray/preview/PreviewFolderWin.h"
#include "povray/preview/PreviewRun.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/render/ProgramFile.h"
#include "povray/settings/PovrayQuoting.h"

// The live preview on Windows, with POV-Ray's own Windows console engine
// (engine\povray.exe beside Torvek.exe). That engine reads a scene only
// from a file it can seek in: a pipe, its standard input or a named one,
// fails its first seek, and no open of a file waits on Windows the way a
// FIFO's does. So an engine started ahead of time is started on a small
// scene of Torvek's own, kStartName, which marks that the engine's start-up
// is over (it writes kReadyName) and then waits for kGoName to appear before
// it includes the design's scene, kSceneName. The moment the mark appears,
// Torvek suspends the engine: it waits without taking any CPU. A render
// writes the scene and kGoName, and lets the engine go on.
//
// Every engine is in a job object that ends them all when Torvek goes,
// however it goes. The folder of each run is watched through the handle
// Torvek opened (ReadDirectoryChangesW): the mark, and each write of the
// picture, which is taken once it is whole.

namespace torvek {
namespace {

constexpr qint64 kPictureLimit = 64 * 1024 * 1024;
constexpr const char* kStartName = "start.pov";
constexpr const wchar_t* kReadyName = L"ready";
constexpr const wchar_t* kGoName = L"go";
constexpr ULONG kOpenReparsePoint = 0x00200000;

// The scene an engine started ahead of time begins with. file_exists looks
// for "go" in the folder the engine works in.
constexpr const char* kStartScene =
    "#fopen TorvekReady \"ready\" write\n"
    "#fclose TorvekReady\n"
    "#while (!file_exists(\"go\"))\n"
    "#end\n"
    "#include \"preview.pov\"\n";

// The texts the user reads, in Qt's translations: the renderer's.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PovrayPreviewRenderer)
};

using ProcessCall = LONG(NTAPI*)(HANDLE);

ProcessCall ntdllCall(const char* name) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll
               ? reinterpret_cast<ProcessCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
               : nullptr;
}

std::wstring wideName(const QString& name) { return name.toStdWString(); }

// What the place keeps of one run: its folder, held, the watch over it,
// and its engine's process, to suspend and resume it.
struct RunFiles {
    WinHandle folder;
    WinHandle watched;  // the folder again, for overlapped change reads
    WinHandle changed;  // the event of those reads
    OVERLAPPED overlapped{};
    alignas(DWORD) unsigned char changes[8192];
    QWinEventNotifier* notifier = nullptr;
    bool reading = false;
    WinHandle process;
    bool ready = false;   // its engine came to its wait
    bool parked = false;  // suspended there
    bool handed = false;  // its scene is written

    ~RunFiles() {
        if (reading) {
            CancelIoEx(watched.get(), &overlapped);
            DWORD n = 0;
            GetOverlappedResult(watched.get(), &overlapped, &n, TRUE);
        }
        if (notifier) {
            notifier->setEnabled(false);
            QObject::disconnect(notifier, nullptr, nullptr, nullptr);
            notifier->deleteLater();  // it may be telling of this very change
        }
    }
};

}  // namespace

struct PreviewPlace::Private {
    std::unique_ptr<PreviewFolderWin> folder;
    WinHandle job;  // every engine; closed, it ends them all
    std::map<PreviewRun*, std::unique_ptr<RunFiles>> runs;
    ProcessCall suspend = ntdllCall("NtSuspendProcess");
    ProcessCall resume = ntdllCall("NtResumeProcess");

    RunFiles* filesOf(const PreviewRun& run) {
        const auto found = runs.find(const_cast<PreviewRun*>(&run));
        return found == runs.end() ? nullptr : found->second.get();
    }
};

// The engine and its stock include files as the renders find them, beside
// Torvek.exe; Torvek's own include folder as the renders have it.
PreviewEngine findPreviewEngine() {
    PreviewEngine engine;
    engine.program = programFile(
        QStringLiteral("engine/povray.exe"), QString(), QString(),
        +[](const QFileInfo& f) { return f.isFile(); });
    engine.includeFolder = povrayIncludeFolder();
    const QString standard = programFile(
        QStringLiteral("engine/include"), QString(), QString(),
        +[](const QFileInfo& f) { return f.isDir(); });
    if (!standard.isEmpty()) engine.standardFolders = {standard};
    if (engine.program.isEmpty()) {
        engine.unavailable = Text::tr(
            "The live preview needs Torvek's own POV-Ray engine "
            "(engine\\povray.exe beside Torvek.exe), which is "
            "missing: install Torvek again.");
    } else if (engine.includeFolder.isEmpty()) {
        engine.unavailable =
            Text::tr("The live preview needs Torvek's POV-Ray include folder, which is missing.");
    } else if (!povrayCanQuote(engine.includeFolder) ||
               (!standard.isEmpty() && !povrayCanQuote(standard))) {
        engine.unavailable = Text::tr(
                                 "POV-Ray cannot read the name of Torvek's include folder "
                                 "%1; it takes only plain ASCII there, without double "
                                 "quotes.")
                                 .arg(QDir::toNativeSeparators(engine.includeFolder));
    }
    return engine;
}

PreviewPlace::PreviewPlace(QObject* parent) : QObject(parent), d_(std::make_unique<Private>()) {
    d_->job.reset(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!d_->job || !SetInformationJobObject(d_->job.get(), JobObjectExtendedLimitInformation,
                                             &limits, sizeof limits)) {
        d_->job.reset();
    }
    d_->folder = std::make_unique<PreviewFolderWin>();
}

PreviewPlace::~PreviewPlace() {
    d_->runs.clear();
    d_->folder.reset();
}

bool PreviewPlace::valid() const { return d_->job && d_->folder->valid(); }

QString PreviewPlace::error() const {
    if (!d_->job) {
        return Text::tr("Could not make the job object that ends POV-Ray with Torvek: %1")
            .arg(windowsErrorText(GetLastError()));
    }
    return d_->folder->error();
}

QString PreviewPlace::path() const { return d_->folder->path(); }

void PreviewPlace::removeAbandoned() {
    PreviewFolderWin::removeAbandoned(PreviewFolderWin::parent());
}

bool PreviewPlace::canWait() const { return valid() && d_->suspend && d_->resume; }

// The engine names a scene by the name it was found under: in its folder,
// the bare name; some messages give the whole path.
bool PreviewPlace::namesScene(const std::string& file) {
    const std::string name = PreviewRun::kSceneName;
    if (file == name) return true;
    return file.size() > name.size() && file.ends_with(name) &&
           (file[file.size() - name.size() - 1] == '\\' ||
            file[file.size() - name.size() - 1] == '/');
}

QString PreviewPlace::sceneArgument(const PreviewRun& run) const {
    return QLatin1String(run.startedAhead ? kStartName : PreviewRun::kSceneName);
}

bool PreviewPlace::makeRun(PreviewRun& run, const std::string* scene, QString* error) {
    auto files = std::make_unique<RunFiles>();
    const std::wstring name = wideName(run.name);
    DWORD code = 0;
    files->folder = openIn(d_->folder->handle(), name,
                           FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE |
                               FILE_ADD_SUBDIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                           FILE_DIRECTORY_FILE | kOpenReparsePoint, &code);
    const auto fail = [&] {
        files.reset();
        removeEntryIn(d_->folder->handle(), name);
        return false;
    };
    if (!files->folder) {
        *error = Text::tr("Could not make a folder for the preview in %1: %2")
                     .arg(QDir::toNativeSeparators(path()), windowsErrorText(code));
        return fail();
    }
    const QString runPath = QDir(path()).filePath(run.name);
    const auto write = [&](const char* file, const QByteArray& bytes) {
        if (writeNewFileIn(files->folder.get(), wideName(QLatin1String(file)), bytes, &code))
            return true;
        *error = Text::tr("Could not write the preview's scene %1: %2")
                     .arg(QDir::toNativeSeparators(QDir(runPath).filePath(QLatin1String(file))),
                          windowsErrorText(code));
        return false;
    };
    if (scene && !write(PreviewRun::kSceneName, QByteArray::fromStdString(*scene))) return fail();
    if (!scene && !write(kStartName, QByteArray(kStartScene))) return fail();
    // The watch: the mark of a wait, the picture's writes.
    files->watched = openIn(files->folder.get(), L"", FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                            FILE_DIRECTORY_FILE, &code, nullptr, true);
    files->changed.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!files->watched || !files->changed) {
        *error = Text::tr("Could not watch the preview's folder %1: %2")
                     .arg(QDir::toNativeSeparators(runPath), windowsErrorText(code));
        return fail();
    }
    files->overlapped.hEvent = files->changed.get();
    RunFiles* watched = files.get();
    PreviewRun* owner = &run;
    const auto readChanges = [watched] {
        ResetEvent(watched->changed.get());
        watched->reading = ReadDirectoryChangesW(
            watched->watched.get(), watched->changes, sizeof watched->changes, FALSE,
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE,
            nullptr, &watched->overlapped, nullptr);
    };
    readChanges();
    if (!files->reading) {
        *error = Text::tr("Could not watch the preview's folder %1: %2")
                     .arg(QDir::toNativeSeparators(runPath), windowsErrorText(GetLastError()));
        return fail();
    }
    files->notifier = new QWinEventNotifier(files->changed.get());
    connect(
        files->notifier, &QWinEventNotifier::activated, this, [this, watched, owner, readChanges] {
            DWORD n = 0;
            watched->reading = false;
            if (!GetOverlappedResult(watched->watched.get(), &watched->overlapped, &n, FALSE))
                n = 0;
            bool ready = false;
            bool picture = false;
            for (unsigned char* at = watched->changes; n > 0;) {
                const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
                const std::wstring name(change->FileName, change->FileNameLength / sizeof(wchar_t));
                if (name == kReadyName && change->Action == FILE_ACTION_ADDED) ready = true;
                if (name == wideName(QLatin1String(PreviewRun::kPictureName))) picture = true;
                if (change->NextEntryOffset == 0) break;
                at += change->NextEntryOffset;
            }
            const bool lost = n == 0;
            readChanges();
            if (ready && !watched->ready) {
                watched->ready = true;
                if (watched->handed) {
                    Q_EMIT sceneOpened(owner);
                    if (!d_->runs.count(owner)) return;
                } else if (watched->process && d_->suspend(watched->process.get()) >= 0) {
                    watched->parked = true;
                }
            }
            // Each signal may end the run, and this watch with it.
            const auto lives = [this, owner] { return d_->runs.count(owner) != 0; };
            if (lost && lives()) {
                Q_EMIT eventsLost();
            } else if (picture && lives()) {
                Q_EMIT pictureClosed(owner);
            }
        });
    d_->runs.emplace(&run, std::move(files));
    return true;
}

void PreviewPlace::prepareProcess(PreviewRun& run, QProcess& process) {
    process.setWorkingDirectory(QDir(path()).filePath(run.name));
    // Started suspended, to be in the job before it runs.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_SUSPENDED | CREATE_NO_WINDOW;
    });
}

bool PreviewPlace::started(PreviewRun& run, QProcess& process) {
    RunFiles* files = d_->filesOf(run);
    if (!files) return false;
    files->process.reset(OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE |
                                         PROCESS_SUSPEND_RESUME | PROCESS_QUERY_INFORMATION |
                                         SYNCHRONIZE,
                                     FALSE, static_cast<DWORD>(process.processId())));
    if (!files->process || !AssignProcessToJobObject(d_->job.get(), files->process.get()) ||
        !d_->resume || d_->resume(files->process.get()) < 0) {
        return false;
    }
    return true;
}

// The scene, then the sign to go on; an engine already at its wait is let
// go, one still starting finds both when it comes there.
bool PreviewPlace::handOver(PreviewRun& run, const std::string& scene) {
    RunFiles* files = d_->filesOf(run);
    if (!files || files->handed) return false;
    DWORD code = 0;
    if (!writeNewFileIn(files->folder.get(), wideName(QLatin1String(PreviewRun::kSceneName)),
                        QByteArray::fromStdString(scene), &code) ||
        !writeNewFileIn(files->folder.get(), kGoName, {}, &code)) {
        return false;
    }
    files->handed = true;
    if (files->parked) {
        if (d_->resume(files->process.get()) < 0) return false;
        files->parked = false;
    }
    if (files->ready) {
        QPointer<PreviewPlace> self(this);
        PreviewRun* owner = &run;
        QTimer::singleShot(0, this, [self, owner] {
            if (self && self->d_->filesOf(*owner)) Q_EMIT self->sceneOpened(owner);
        });
    }
    return true;
}

void PreviewPlace::handOverAgain(PreviewRun&, const std::string&) {}

void PreviewPlace::sceneTaken(PreviewRun&) {}

QImage PreviewPlace::takePicture(const PreviewRun& run, int width, int height) {
    RunFiles* files = d_->filesOf(run);
    if (!files) return {};
    return previewPicture(
        readFileIn(files->folder.get(), wideName(QLatin1String(PreviewRun::kPictureName)),
                   kPictureLimit),
        width, height);
}

// The run's handles go at once; its files a moment later, from the event
// loop: removing them takes Wine some milliseconds, which the picture just
// told is not to wait for.
void PreviewPlace::removeRun(PreviewRun& run) {
    d_->runs.erase(&run);
    QTimer::singleShot(
        0, this, [this, name = wideName(run.name)] { removeEntryIn(d_->folder->handle(), name); });
}

}  // namespace torvek
