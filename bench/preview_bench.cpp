// The live preview beside POV-Ray's own time for the same picture, on
// Torvek's own engine.
//
//   torvek_preview_bench [runs] [stock povray, /usr/bin/povray]
//
// The real window (Qt host and the preview renderer on the engine it finds,
// as main.cpp builds it) with the live preview on and the single blade
// chosen. Each run changes the blade texture (Chrome_Metal and Gold_Metal in
// turns) and times the change until the button is painted with the new
// preview; beside it, Debian's stock povray renders the same scene from the
// command line with the same arguments (the same size, +A, -D), cold,
// started with posix_spawn and waited for. The two alternate (preview,
// plain, plain, preview, ...) so that a busier moment of the machine falls
// on both alike. Each change comes once the preview is ready for it, as a
// click after a moment's look does. The ratios are the medians of the
// per-pair ratios: against POV-Ray's own parse plus trace of the plain run
// (its statistics), the limit of any preview, and against the whole cold
// run.
//
// Each change is also taken apart, stage by stage, from the renderer's and
// the live preview's own stage messages (the logging category
// torvek.preview.stages) and from what the kernel saw in the preview's
// folder (an inotify watch of the benchmark's own, in a thread of its own).
// POV-Ray's render starts with the creation of its state file
// (preview.pov-state) and its trace ends with that file's close. The first
// change's marks are printed as they came, on standard error.
//
// Then: the engine's cold start (--version, and a cold run of the same
// scene, to their exits) beside the stock povray's; a render through
// Torvek's renders (View > Render's path) of the axe at 320 x 240 from its
// start until its picture is whole, beside the stock povray to its exit on
// the same scene and options; renderers of their own rendering the axe and
// a scene with nothing in it, the floor of POV-Ray's own steps.
//
// Last the window is left alone for twelve seconds (longer than the ten
// POV-Ray once gave a waiting engine): no timer may fire, neither Torvek nor
// any process it started may use a tick of CPU, and the engine waiting for
// the next change may not wake up once (its threads' context switches).
// Then the first change after this quiet spell is timed as the others.
// All along, the benchmark counts the engines it sees at once.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/PreviewBenchParts.h"
#include "povray/interface/RenderWatcher.h"
#include "povray/interface/RendererCommand.h"
#include "povray/preview/PovrayPreviewRenderer.h"
#include "povray/preview/PreviewPlace.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/render/RenderJobs.h"
#include "povray/settings/PovrayIncludePaths.h"
#include "povray/settings/RenderSettings.h"
#include "scene/SceneGenerator.h"
#include "tests/support/TestProcesses.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

extern char** environ;

using namespace torvek::testing;

namespace {

// The goals: a change painted in at most this many times POV-Ray's own
// parse plus trace of its scene, the first change after a quiet spell in at
// most this many, never more engines at once.
constexpr double kChangeGoal = 2.5;
constexpr double kQuietGoal = 4.0;
constexpr std::size_t kMostEngines = 2;
// A render's picture whole in at most this part of the stock povray's time.
constexpr double kRenderGoal = 0.35;
constexpr int kTimeoutMs = 30000;
constexpr int kIdleMs = 12000;

// The monotonic clock in nanoseconds: the same for the benchmark's events,
// the stage messages and the kernel's events.
qint64 now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// One moment of a change: a stage message ("scene handed over"), or what
// the kernel saw in a run's folder ("open preview.pov").
struct Mark {
    qint64 at = 0;
    std::string what;
};

std::mutex marksLock;
std::vector<Mark> marks;

void mark(std::string what) {
    const qint64 at = now();
    const std::lock_guard<std::mutex> hold(marksLock);
    marks.push_back({at, std::move(what)});
}

std::vector<Mark> marksSince(qint64 from) {
    const std::lock_guard<std::mutex> hold(marksLock);
    std::vector<Mark> out;
    for (const Mark& m : marks) {
        if (m.at >= from) out.push_back(m);
    }
    return out;
}

QtMessageHandler defaultHandler = nullptr;

void stageMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category && std::strcmp(context.category, "torvek.preview.stages") == 0) {
        mark(text.toStdString());
        return;
    }
    defaultHandler(type, context, text);
}

// What the kernel sees in the preview's folder: the opens, creations and
// closes of the files in every run's folder, each marked the moment the
// thread hears of it.
class FolderWatch {
public:
    explicit FolderWatch(const QString& folder)
        : inotify_(inotify_init1(IN_CLOEXEC)), stop_(eventfd(0, EFD_CLOEXEC)) {
        top_ = inotify_add_watch(inotify_, QFile::encodeName(folder).constData(),
                                 IN_CREATE | IN_ONLYDIR);
        folder_ = folder.toStdString();
        for (const QString& run : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            watchRun(run.toStdString());
        thread_ = std::thread([this] { loop(); });
    }
    ~FolderWatch() {
        const std::uint64_t one = 1;
        (void)!write(stop_, &one, sizeof one);
        thread_.join();
        close(inotify_);
        close(stop_);
    }
    bool valid() const { return top_ >= 0; }

private:
    void watchRun(const std::string& name) {
        inotify_add_watch(inotify_, (folder_ + "/" + name).c_str(),
                          IN_OPEN | IN_CREATE | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MOVED_TO);
    }
    void loop() {
        alignas(inotify_event) char buffer[8192];
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const ssize_t n = read(inotify_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len ? event->name : "";
                if (event->wd == top_) {
                    if (event->mask & IN_ISDIR) watchRun(name);
                    continue;
                }
                const char* what = (event->mask & IN_OPEN)            ? "open "
                                   : (event->mask & IN_CREATE)        ? "create "
                                   : (event->mask & IN_CLOSE_WRITE)   ? "close-write "
                                   : (event->mask & IN_CLOSE_NOWRITE) ? "close "
                                   : (event->mask & IN_MOVED_TO)      ? "moved-to "
                                                                      : "other ";
                mark(what + name);
            }
        }
    }

    int inotify_;
    int stop_;
    int top_ = -1;
    std::string folder_;
    std::thread thread_;
};

// The stages of a change, each from the first mark of one kind to the
// first of the next kind after it.
struct Stage {
    const char* name;
    const char* until;  // the mark that ends it; empty for the paint
};
const Stage kStages[] = {
    {"design read, scene composed", "scene composed"},
    {"scene written, povray woken", "scene handed over"},
    {"povray opens the scene file", "open preview.pov"},
    {"povray: parse, start of the render", "create preview.pov-state"},
    {"povray: trace", "close-write preview.pov-state"},
    {"povray: end of the render", "create preview.ppm"},
    {"PPM written", "close-write preview.ppm"},
    {"our notice of it (inotify)", "picture closed"},
    {"PPM read, whole-PPM check", "picture whole"},
    {"decode", "picture decoded"},
    {"picture on the button", "picture on the button"},
    {"button painted", ""},
};
constexpr std::size_t kStageCount = std::size(kStages);

// The stages of the change that started at `start` and was painted at
// `painted`; false when a mark is missing. Each mark is looked for after
// the one before; two readers of inotify, the benchmark's thread and the
// program, may hear of the same close in either order, so a mark not found
// there is looked for after the one before that (its stage is then
// negative: the program was first).
bool stagesOf(qint64 start, qint64 painted, std::vector<double>* out, bool print) {
    const std::vector<Mark> seen = marksSince(start);
    if (print) {
        for (const Mark& m : seen) {
            if (m.at <= painted)
                std::fprintf(stderr, "  %8.3f ms  %s\n", (m.at - start) / 1e6, m.what.c_str());
        }
    }
    auto find = [&seen](std::size_t from, const char* what) {
        while (from < seen.size() && seen[from].what != what) ++from;
        return from;
    };
    qint64 from = start;
    std::size_t last = 0, beforeLast = 0;
    std::vector<double> found;
    for (std::size_t i = 0; i < kStageCount; ++i) {
        qint64 until = painted;
        if (*kStages[i].until) {
            std::size_t at = find(last, kStages[i].until);
            if (at == seen.size()) at = find(beforeLast, kStages[i].until);
            if (at == seen.size()) {
                std::fprintf(stderr, "a change without the mark \"%s\"\n", kStages[i].until);
                return false;
            }
            beforeLast = last;
            last = at;
            until = seen[at].at;
        }
        found.push_back((until - from) / 1e6);
        from = until;
    }
    for (std::size_t i = 0; i < kStageCount; ++i) out[i].push_back(found[i]);
    return true;
}

using bench::median;
using bench::PaintWatch;
using bench::spin;

// Counts the timer events of the whole program but those of one timer.
// Qt's pixmap cache flushes itself every half minute while it holds
// pixmaps; its events are counted apart.
class TimerCount : public QObject {
public:
    explicit TimerCount(QObject* ignored) : ignored_(ignored) {}
    int timers = 0;
    int cacheFlushes = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer || watched == ignored_) return false;
        if (std::strcmp(watched->metaObject()->className(), "QPMCache") == 0) {
            ++cacheFlushes;
            return false;
        }
        ++timers;
        std::fprintf(stderr, "while idle: a timer event of %s \"%s\"\n",
                     watched->metaObject()->className(), qPrintable(watched->objectName()));
        return false;
    }

private:
    QObject* ignored_;
};

// Whether one of our engines waits for its scene.
bool povrayWaits() {
    for (const qint64 pid : childrenNamed("povray")) {
        if (waitsInFifo(pid)) return true;
    }
    return false;
}

// CPU ticks (user and system) of a process, from /proc.
long long ticksOf(qint64 pid) { return processEntry(pid).ticks; }

// CPU ticks of the program, its povray children and its children ended so
// far.
struct Ticks {
    long long self = 0;
    long long children = 0;
    long long ended = 0;
};

// The program's own ticks are read last before the idle time and first
// after it, so that reading /proc is not counted.
Ticks ticksNow(bool selfLast) {
    Ticks ticks;
    const qint64 self = getpid();
    if (!selfLast) ticks.self = ticksOf(self);
    for (const qint64 pid : childrenNamed("povray")) ticks.children += ticksOf(pid);
    rusage ended{};
    getrusage(RUSAGE_CHILDREN, &ended);
    const long hz = sysconf(_SC_CLK_TCK);
    auto tick = [hz](const timeval& t) {
        return (t.tv_sec * 1000000LL + t.tv_usec) * hz / 1000000;
    };
    ticks.ended = tick(ended.ru_utime) + tick(ended.ru_stime);
    if (selfLast) ticks.self = ticksOf(self);
    return ticks;
}

// POV-Ray's own seconds of one step ("Parse", "Trace"), from its
// statistics.
double secondsOf(const QString& output, const QString& step) {
    const QRegularExpression time(step + QStringLiteral(" Time: .*\\(([0-9.]+) seconds\\)"));
    double seconds = 0;
    for (auto match = time.globalMatch(output); match.hasNext();)
        seconds += match.next().captured(1).toDouble();
    return seconds;
}

struct PlainRun {
    double milliseconds = -1;  // negative when it failed
    double parse = 0;          // seconds
    double trace = 0;
};

// povray on the scene from the command line, waited for.
PlainRun plainPovray(const QString& povray, const QStringList& arguments, const QString& log) {
    std::vector<std::string> words{povray.toStdString()};
    for (const QString& a : arguments) words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string logName = log.toStdString();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    PlainRun run;
    if (spawned != 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.milliseconds = timer.nsecsElapsed() / 1e6;
    QFile output(log);
    if (output.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromLatin1(output.readAll());
        run.parse = secondsOf(text, QStringLiteral("Parse"));
        run.trace = secondsOf(text, QStringLiteral("Trace"));
    }
    return run;
}

// The wake-ups of each thread of a process so far, by thread: its
// voluntary context switches, one each time it went back to sleep. (A
// thread taken off the processor while it runs, on a busy machine, adds an
// involuntary switch, which is no wake-up of its own.) A thread that sleeps
// without waking up adds none.
std::map<QString, long long> switchesOf(qint64 pid) {
    std::map<QString, long long> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        // "Name:" is the status's first line, the switches come later.
        QString name = task;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = task + QLatin1Char(' ') + QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:"))
                threads[name] += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return threads;
}

// The wake-ups between two counts: those of the threads in both, and one
// for each thread that ended or began meanwhile; and which threads they
// were, "tid name N", "tid name ended" or "tid name began".
struct WakeUps {
    long long count = 0;
    QStringList threads;
};
WakeUps wakeUpsBetween(const std::map<QString, long long>& before,
                       const std::map<QString, long long>& after) {
    WakeUps wakeUps;
    for (const auto& [task, count] : before) {
        const auto found = after.find(task);
        if (found == after.end()) {
            wakeUps.count += 1;
            wakeUps.threads << task + QStringLiteral(" ended");
        } else if (found->second != count) {
            wakeUps.count += found->second - count;
            wakeUps.threads << task + QStringLiteral(" %1").arg(found->second - count);
        }
    }
    for (const auto& [task, count] : after) {
        if (before.count(task)) continue;
        wakeUps.count += 1;
        wakeUps.threads << task + QStringLiteral(" began");
    }
    return wakeUps;
}

// Qt's own thread pool (which Qt uses inside, for example to convert
// larger pictures) lets a thread go 30 s after its last task: that thread
// wakes once to end. Waits, up to 40 s, until the pool's threads of the
// work before have gone, so that a quiet spell counts only what an idle
// window does for as long as it is left alone.
void waitForQtsPoolToEmpty() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 40000) {
        bool pooled = false;
        for (const auto& [task, count] : switchesOf(getpid()))
            pooled = pooled || task.endsWith(QStringLiteral(" Thread (pooled)"));
        if (!pooled) return;
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

long long wakeUpsOf(qint64 pid) {
    long long total = 0;
    for (const auto& [task, count] : switchesOf(pid)) total += count;
    return total;
}

// The medians of `runs` cold runs of a program to their exits.
double coldRuns(const QString& program, const QStringList& arguments, const QString& log,
                int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const PlainRun run = plainPovray(program, arguments, log);
        if (run.milliseconds < 0) return -1;
        times.push_back(run.milliseconds);
    }
    return median(times);
}

// When a render's picture is in place, whole, and when the render ended.
struct RenderTimes : torvek::RenderWatcher {
    qint64 placed = 0;
    qint64 ended = 0;
    bool failed = false;
    void renderStarted(const torvek::RenderStart&) override {}
    void renderProgressed(int, const torvek::RenderProgress&) override {}
    void renderPlaced(int, std::shared_ptr<const torvek::PlacedPicture>) override {
        placed = now();
    }
    void renderEnded(int, const torvek::RenderEnd& end) override {
        ended = now();
        failed = end.outcome != torvek::RenderEnd::Outcome::Succeeded;
    }
};

// A render through Torvek's renders, from its start until its picture is
// whole; negative when it failed.
double renderToPicture(const QString& scene, const torvek::RenderSettings& settings) {
    torvek::RenderJobs jobs;
    RenderTimes times;
    jobs.setWatcher(&times);
    const qint64 start = now();
    const auto started =
        torvek::startRenderer(torvek::rendererCommandLine(scene.toStdString()), jobs, settings);
    if (!started.ok()) {
        std::fprintf(stderr, "the render did not start: %s\n", started.error().c_str());
        return -1;
    }
    QElapsedTimer limit;
    limit.start();
    while (!times.ended && limit.elapsed() < kTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (times.failed || !times.ended) return -1;
    return ((times.placed ? times.placed : times.ended) - start) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const QString stock =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/usr/bin/povray");
    // The settings of a user of their own, and no display needed.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    defaultHandler = qInstallMessageHandler(stageMessages);
    QLoggingCategory::setFilterRules(QStringLiteral("torvek.preview.stages.debug=true"));
    QCoreApplication::setOrganizationName("Torvek");
    QCoreApplication::setApplicationName("torvek");

    const torvek::PreviewEngine engine = torvek::findPreviewEngine();
    if (!engine.unavailable.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(engine.unavailable));
        return 2;
    }
    if (!QFileInfo(stock).isExecutable()) {
        std::fprintf(stderr, "no stock povray at %s\n", qPrintable(stock));
        return 2;
    }
    std::printf("engine: %s; stock povray: %s\n", qPrintable(engine.program), qPrintable(stock));
    const std::unique_ptr<torvek::torvek> program = torvek::makeProgramWindow();
    torvek::torvek& window = *program;
    window.show();
    auto* button = window.findChild<QPushButton*>("pictureButton");
    auto* texture = window.findChild<QComboBox*>("bladeTextureBox");
    window.findChild<QAbstractButton*>("singleBladeOption")->click();
    PaintWatch watch(button, &now);
    watch.expectNewPicture();
    window.findChild<QAction*>("livePreviewAction")->trigger();
    if (!watch.wait(kTimeoutMs)) {
        std::fprintf(stderr, "no first preview: %s\n", qPrintable(button->toolTip()));
        return 1;
    }
    std::size_t mostEngines = 0;
    auto countEngines = [&] {
        mostEngines = std::max(mostEngines, std::size_t(childrenNamed("povray").size()));
    };

    // The preview's folder is the one its povray run in.
    std::unique_ptr<FolderWatch> folderWatch;
    for (const qint64 pid : childrenNamed("povray")) {
        const QString cwd = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
        if (!cwd.isEmpty()) {
            folderWatch = std::make_unique<FolderWatch>(QFileInfo(cwd).absolutePath());
            break;
        }
    }
    if (!folderWatch || !folderWatch->valid()) {
        std::fprintf(stderr, "no preview folder to watch\n");
        return 1;
    }

    // The plain run renders the very picture the preview renders.
    QTemporaryDir plainFolder;
    const qreal ratio = button->devicePixelRatioF();
    const int width = qRound(button->width() * ratio), height = qRound(button->height() * ratio);
    auto plainArguments = [&] {
        const QString scene = plainFolder.filePath("axe.pov");
        QFile file(scene);
        const auto text = torvek::SceneGenerator::composeScene(window.readDesign());
        if (!file.open(QIODevice::WriteOnly) || !text) return QStringList{};
        file.write(text->data(), qint64(text->size()));
        return torvek::PovrayPreviewRenderer::povrayArguments(
            torvek::povrayIncludeFolder(), scene, plainFolder.filePath("axe.ppm"), width, height,
            torvek::povrayStandardIncludeFolders());
    };
    const QString log = plainFolder.filePath("povray.log");
    // The preview is ready for the next change once its engine waits. The
    // event loop runs first in any case, as it does in the program between
    // two clicks: the plain run kept it waiting.
    // A click after a moment's look also comes after the live preview's
    // gathering of quick changes (150 ms) has passed: one sooner would be
    // gathered, as typing is.
    auto* gather = window.findChild<QTimer*>(QStringLiteral("livePreviewGather"));
    auto waitUntilReady = [&] {
        QElapsedTimer waited;
        waited.start();
        do {
            spin(10);
            countEngines();
        } while ((!povrayWaits() || (gather && gather->isActive())) &&
                 waited.elapsed() < kTimeoutMs);
    };

    const char* names[] = {"Gold_Metal", "Chrome_Metal"};
    std::vector<double> previews, plains, limits, toLimit, toPlain, parses, traces;
    std::vector<double> stages[kStageCount];
    int unmatched = 0;
    for (int i = 0; i < runs; ++i) {
        auto preview = [&] {
            waitUntilReady();
            watch.expectNewPicture();
            const qint64 start = now();
            texture->setEditText(names[i % 2]);
            if (!watch.wait(kTimeoutMs)) return -1.0;
            countEngines();
            if (!stagesOf(start, watch.paintedAt(), stages, i == 0)) ++unmatched;
            return (watch.paintedAt() - start) / 1e6;
        };
        PlainRun run;
        auto plain = [&] { run = plainPovray(stock, plainArguments(), log); };
        double p = 0;
        if (i % 2 == 0) {
            p = preview();
            plain();
        } else {
            plain();
            p = preview();
        }
        if (p < 0 || run.milliseconds < 0) {
            std::fprintf(stderr, "run %d failed\n", i);
            return 1;
        }
        const double limit = (run.parse + run.trace) * 1000;
        previews.push_back(p);
        plains.push_back(run.milliseconds);
        parses.push_back(run.parse * 1000);
        traces.push_back(run.trace * 1000);
        limits.push_back(limit);
        toLimit.push_back(p / limit);
        toPlain.push_back(p / run.milliseconds);
    }

    // The engine's cold start beside the stock povray's.
    const int coldCount = std::max(5, runs / 2);
    const QStringList version{QStringLiteral("--version")};
    const double engineVersion = coldRuns(engine.program, version, log, coldCount);
    const double stockVersion = coldRuns(stock, version, log, coldCount);
    const double engineCold = coldRuns(engine.program, plainArguments(), log, coldCount);
    const double stockCold = coldRuns(stock, plainArguments(), log, coldCount);

    // A render through Torvek's renders, start to whole picture, in turns
    // with the stock povray on the same scene and options, to its exit.
    QTemporaryDir renderFolder;
    const QString renderScene = renderFolder.filePath("axe.pov");
    {
        QFile file(renderScene);
        const auto text = torvek::SceneGenerator::composeScene(window.readDesign());
        if (!file.open(QIODevice::WriteOnly) || !text) return 1;
        file.write(text->data(), qint64(text->size()));
    }
    const torvek::RenderSettings renderSettings{false, {320, 240}, torvek::RenderQuality::Normal};
    QStringList stockRender{QStringLiteral("-D")};
    stockRender << torvek::renderOptions(renderSettings)
                << QStringLiteral("+L%1").arg(torvek::povrayIncludeFolder());
    for (const QString& folder : torvek::povrayStandardIncludeFolders())
        stockRender << QStringLiteral("+L%1").arg(folder);
    stockRender << QStringLiteral("+I") + renderScene
                << QStringLiteral("+O") + renderFolder.filePath("stock.png");
    std::vector<double> renders, stockRenders, renderRatios;
    for (int i = 0; i < coldCount; ++i) {
        const double r = renderToPicture(renderScene, renderSettings);
        const PlainRun s = plainPovray(stock, stockRender, log);
        if (r < 0 || s.milliseconds < 0) {
            std::fprintf(stderr, "a render failed\n");
            return 1;
        }
        renders.push_back(r);
        stockRenders.push_back(s.milliseconds);
        renderRatios.push_back(r / s.milliseconds);
    }

    // The floor of POV-Ray's own steps: renderers of their own render, each
    // on an engine that waits for it, the axe and a scene with nothing in it
    // (a camera and a background: nothing to parse, nothing to trace), each
    // from the start to the picture told, in turns.
    std::vector<double> alone[2];
    {
        const std::string axe = *torvek::SceneGenerator::composeScene(window.readDesign());
        const std::string empty =
            "#version 3.7;\ncamera { location <0, 0, -4> look_at 0 }\nbackground { rgb 1 }\n";
        torvek::PovrayPreviewRenderer renderer;
        renderer.prepare(width, height);
        const std::string* scenes[] = {&axe, &empty};
        for (int i = 0; i < 2 * runs; ++i) {
            QElapsedTimer waited;
            waited.start();
            do {
                spin(10);
            } while (!waitsInFifo(renderer.waitingProcessId()) && waited.elapsed() < kTimeoutMs);
            bool told = false;
            const qint64 start = now();
            qint64 end = 0;
            renderer.start(*scenes[i % 2], width, height, [&](const torvek::PreviewPicture& p) {
                told = p.ok();
                end = now();
            });
            QElapsedTimer limit;
            limit.start();
            while (!end && limit.elapsed() < kTimeoutMs)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            if (!told) {
                std::fprintf(stderr, "a render of a renderer alone failed\n");
                return 1;
            }
            alone[i % 2].push_back((end - start) / 1e6);
        }
    }

    // Idle: the design stays as it is, an engine waits for the next change.
    // No timer may fire, nothing may use CPU, the engine may not wake up.
    waitUntilReady();
    waitForQtsPoolToEmpty();
    spin(500);
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    TimerCount timers(&end);
    const QList<qint64> idleEngines = childrenNamed("povray");
    long long wakeUpsBefore = 0;
    for (const qint64 pid : idleEngines) wakeUpsBefore += wakeUpsOf(pid);
    app.installEventFilter(&timers);
    const auto ownBefore = switchesOf(getpid());
    const Ticks before = ticksNow(true);
    end.start(kIdleMs);
    loop.exec();
    const Ticks after = ticksNow(false);
    const auto ownAfter = switchesOf(getpid());
    const WakeUps own = wakeUpsBetween(ownBefore, ownAfter);
    const long long ownWakeUps = own.count;
    app.removeEventFilter(&timers);
    long long wakeUpsAfter = 0;
    for (const qint64 pid : idleEngines) wakeUpsAfter += wakeUpsOf(pid);
    QStringList states;
    for (const qint64 pid : childrenNamed("povray")) {
        const char state = processState(pid);
        states << (state == 0 ? QStringLiteral("gone") : QString(QLatin1Char(state)));
    }
    // The first change after the quiet spell.
    watch.expectNewPicture();
    const qint64 wakeStart = now();
    texture->setEditText(names[runs % 2]);
    const double afterQuiet = watch.wait(kTimeoutMs) ? (watch.paintedAt() - wakeStart) / 1e6 : -1.0;
    countEngines();

    const double limit = median(limits);
    std::printf("%d runs, picture %d x %d device pixels (the middle of a %dx%d render)\n", runs,
                width, height, (height * 4 + 1) / 3, height);
    std::printf("change to preview painted, median: %.1f ms\n", median(previews));
    {
        std::vector<double> sorted = previews;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  each, sorted:");
        for (const double p : sorted) std::printf(" %.0f", p);
        std::printf(" ms\n");
    }
    std::printf("stock povray, same picture, cold to its exit, median: %.1f ms\n", median(plains));
    std::printf("stock povray's own parse + trace, median: %.1f ms (parse %.1f, trace %.1f)\n",
                limit, median(parses), median(traces));
    std::printf("the stages of a change, median over %zu changes%s:\n", stages[0].size(),
                unmatched ? " (some changes missed a mark)" : "");
    double sum = 0;
    for (std::size_t i = 0; i < kStageCount; ++i) {
        if (stages[i].empty()) continue;
        sum += median(stages[i]);
        std::printf("  %-40s %7.2f ms\n", kStages[i].name, median(stages[i]));
    }
    std::printf("  %-40s %7.2f ms\n", "(sum of the medians)", sum);
    std::printf(
        "a renderer alone, start to picture, median: the axe %.1f ms; a scene with nothing in "
        "it %.1f ms (the floor of the engine's own steps)\n",
        median(alone[0]), median(alone[1]));
    std::printf(
        "engine cold start, median of %d: --version %.1f ms (stock %.1f ms, %.3fx); "
        "the preview's scene to its exit %.1f ms (stock %.1f ms, %.3fx)\n",
        coldCount, engineVersion, stockVersion, engineVersion / stockVersion, engineCold, stockCold,
        engineCold / stockCold);
    const double renderRatio = median(renderRatios);
    std::printf(
        "render of the axe at 320 x 240 (Normal) through Torvek's renders, start to whole "
        "picture, median of %d: %.1f ms; stock povray to its exit %.1f ms; ratio %.3f "
        "(goal at most %.2f: %s)\n",
        coldCount, median(renders), median(stockRenders), renderRatio, kRenderGoal,
        renderRatio <= kRenderGoal ? "met" : "NOT MET");
    const long long self = after.self - before.self;
    const long long children = (after.children - before.children) + (after.ended - before.ended);
    const long long wakeUps = wakeUpsAfter - wakeUpsBefore;
    // Torvek's process wakes up once, when the benchmark's own timer ends
    // the spell; that wake-up may be charged a tick.
    const bool quiet =
        timers.timers == 0 && ownWakeUps <= 1 && self <= 1 && children == 0 && wakeUps == 0;
    std::printf(
        "idle %d s, an engine waiting: %d timer events (and %d of Qt's pixmap cache); Torvek's "
        "wake-ups %lld (1: the benchmark's own end of the spell), CPU ticks %lld; its "
        "processes' CPU ticks %lld, the waiting engine's wake-ups %lld; engines: %s%s\n",
        kIdleMs / 1000, timers.timers, timers.cacheFlushes, ownWakeUps, self, children, wakeUps,
        states.isEmpty() ? "none" : qPrintable(states.join(' ')), quiet ? "" : " NOT IDLE");
    if (ownWakeUps > 0)
        std::printf("  Torvek's threads that woke up: %s\n",
                    qPrintable(own.threads.join(QStringLiteral(", "))));
    const double changeRatio = median(toLimit);
    const double quietRatio = afterQuiet / limit;
    std::printf(
        "ratio to the stock povray's parse + trace, median of pairs: %.2f (goal at most "
        "%.1f: %s)\n",
        changeRatio, kChangeGoal, changeRatio <= kChangeGoal ? "met" : "NOT MET");
    std::printf("ratio to a cold stock povray run, median of pairs: %.3f\n", median(toPlain));
    std::printf(
        "first change after the quiet spell painted: %.1f ms, %.2fx the median parse + "
        "trace (goal at most %.1f: %s)\n",
        afterQuiet, quietRatio, kQuietGoal,
        afterQuiet > 0 && quietRatio <= kQuietGoal ? "met" : "NOT MET");
    std::printf("engines at once, most seen: %zu (goal at most %zu: %s)\n", mostEngines,
                kMostEngines, mostEngines <= kMostEngines ? "met" : "NOT MET");
    const bool met = changeRatio <= kChangeGoal && afterQuiet > 0 && quietRatio <= kQuietGoal &&
                     quiet && mostEngines <= kMostEngines;
    return met ? 0 : 1;
}
