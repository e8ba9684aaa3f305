// The live preview beside POV-Ray's own time for the same picture.
//
//   torvek_preview_bench [runs]
//
// The real window (Qt host and povray preview renderer, as main.cpp builds
// it) with the live preview on and the single blade chosen. Each run
// changes the blade texture (Chrome_Metal and Gold_Metal in turns) and
// times the change until the button is painted with the new preview; beside
// it, povray renders the same scene from the command line with the same
// arguments (the same size, +A, -D), cold, started with posix_spawn and
// waited for. The two alternate (preview, plain, plain, preview, ...) so
// that a busier moment of the machine falls on both alike. Each change
// comes once the preview is ready for it, as a click after a moment's look
// does: the povray started ahead of time waits in its FIFO. The ratio is
// the median of the per-pair ratios. POV-Ray's own parse and trace time of
// the plain runs, as it reports them, is the limit of any preview.
//
// Each change is also taken apart, stage by stage, from the renderer's and
// the live preview's own stage messages (the logging category
// torvek.preview.stages) and from what the kernel saw in the preview's
// folder (an inotify watch of the benchmark's own, in a thread of its own):
// the median of each stage over the changes is printed beside POV-Ray's
// own parse and trace times from the plain runs' statistics. POV-Ray's
// render starts with the creation of its state file (preview.pov-state)
// and its trace ends with that file's close. The first change's marks are
// printed as they came, on standard error.
//
// Then the window is left alone: once the povray waiting for the next
// change has waited its time and gone, for ten seconds no timer may fire,
// and neither Torvek nor any process it started may use a single tick of
// CPU. Then the first change after this quiet spell is timed as the
// others: it runs plainly. Last, after two more quiet spells, the mouse
// comes over the window first (an enter event on the blade texture's box),
// which starts a povray ahead again: the change that follows once it waits,
// and one that follows 150 ms after the mouse.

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
#include <QEnterEvent>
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
#include "povray/preview/PovrayPreviewRenderer.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/settings/PovrayIncludePaths.h"
#include "scene/SceneGenerator.h"
#include "tests/support/TestProcesses.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

extern char** environ;

using namespace torvek::testing;

namespace {

// A change painted within this median. A scene with nothing in it, rendered
// the same way in the same run, shows how much of a change is POV-Ray's own
// and cannot go.
constexpr double kGoalMilliseconds = 40;
constexpr int kTimeoutMs = 30000;
constexpr int kIdleMs = 10000;
// A quick hand: from the mouse over the window to the change.
constexpr int kHandMilliseconds = 150;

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
    {"povray: end of the render", "create preview.png"},
    {"PNG written", "close-write preview.png"},
    {"our notice of it (inotify)", "picture closed"},
    {"PNG read, whole-PNG check", "picture whole"},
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

// Whether one of our povray waits in the open of its FIFO.
bool povrayWaits() {
    for (const qint64 pid : childrenNamed("povray")) {
        if (waitsForScene(pid)) return true;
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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // The settings of a user of their own, and no display needed.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    defaultHandler = qInstallMessageHandler(stageMessages);
    QLoggingCategory::setFilterRules(QStringLiteral("torvek.preview.stages.debug=true"));
    QCoreApplication::setOrganizationName("Torvek");
    QCoreApplication::setApplicationName("torvek");

    const QString povray = QStandardPaths::findExecutable("povray");
    if (povray.isEmpty()) {
        std::fprintf(stderr, "povray is not installed\n");
        return 2;
    }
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
        std::fprintf(stderr, "no first preview\n");
        return 1;
    }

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
            torvek::povrayIncludeFolder(), scene, plainFolder.filePath("axe.png"), width, height,
            torvek::povrayStandardIncludeFolders());
    };
    // The preview is ready for the next change once its povray waits. The
    // event loop runs first in any case, as it does in the program between
    // two clicks: the plain run kept it waiting.
    auto waitUntilReady = [] {
        QElapsedTimer waited;
        waited.start();
        do {
            spin(10);
        } while (!povrayWaits() && waited.elapsed() < kTimeoutMs);
    };

    const char* names[] = {"Gold_Metal", "Chrome_Metal"};
    std::vector<double> previews, plains, pairRatios, parses, traces;
    std::vector<double> stages[kStageCount];
    int unmatched = 0;
    for (int i = 0; i < runs; ++i) {
        auto preview = [&] {
            waitUntilReady();
            watch.expectNewPicture();
            const qint64 start = now();
            texture->setEditText(names[i % 2]);
            if (!watch.wait(kTimeoutMs)) return -1.0;
            if (!stagesOf(start, watch.paintedAt(), stages, i == 0)) ++unmatched;
            return (watch.paintedAt() - start) / 1e6;
        };
        auto plain = [&] {
            const PlainRun run =
                plainPovray(povray, plainArguments(), plainFolder.filePath("povray.log"));
            parses.push_back(run.parse * 1000);
            traces.push_back(run.trace * 1000);
            return run.milliseconds;
        };
        double p = 0, q = 0;
        if (i % 2 == 0) {
            p = preview();
            q = plain();
        } else {
            q = plain();
            p = preview();
        }
        if (p < 0 || q < 0) {
            std::fprintf(stderr, "run %d failed\n", i);
            return 1;
        }
        previews.push_back(p);
        plains.push_back(q);
        pairRatios.push_back(p / q);
    }

    // The floor of POV-Ray's own steps: renderers of their own render, each
    // on a povray that waits for it, the axe and a scene with nothing in it
    // (a camera and a background: nothing to parse, nothing to trace), each
    // from the start to the picture told. The axe also goes to a renderer
    // whose folder is on a private tmpfs (/dev/shm), beside the one in the
    // folder this session gives ($XDG_RUNTIME_DIR, else the temporary
    // folder). The three take turns.
    std::vector<double> alone[3];
    QString sessionFolder, shmFolder;
    {
        const std::string axe = *torvek::SceneGenerator::composeScene(window.readDesign());
        const std::string empty =
            "#version 3.7;\ncamera { location <0, 0, -4> look_at 0 }\nbackground { rgb 1 }\n";
        torvek::PovrayPreviewRenderer inSession, onShm;
        inSession.prepare(width, height);
        QTemporaryDir shm(QStringLiteral("/dev/shm/torvek-bench-XXXXXX"));
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", shm.path().toLocal8Bit());
        onShm.prepare(width, height);
        if (hadRuntime) {
            qputenv("XDG_RUNTIME_DIR", runtime);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        sessionFolder = QFileInfo(inSession.folderPath()).absolutePath();
        shmFolder = QFileInfo(onShm.folderPath()).absolutePath();
        torvek::PovrayPreviewRenderer* renderers[] = {&inSession, &onShm, &inSession};
        const std::string* scenes[] = {&axe, &axe, &empty};
        for (int i = 0; i < 3 * runs; ++i) {
            torvek::PovrayPreviewRenderer& renderer = *renderers[i % 3];
            QElapsedTimer waited;
            waited.start();
            do {
                spin(10);
            } while (
                !(renderer.waitingProcessId() > 0 && waitsForScene(renderer.waitingProcessId())) &&
                waited.elapsed() < kTimeoutMs);
            bool told = false;
            const qint64 start = now();
            qint64 end = 0;
            renderer.start(*scenes[i % 3], width, height, [&](const torvek::PreviewPicture& p) {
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
            alone[i % 3].push_back((end - start) / 1e6);
        }
    }

    // Idle: the design stays as it is. Once the waiting povray is gone, only
    // the timer that ends the wait may fire.
    spin(12000);
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    TimerCount timers(&end);
    app.installEventFilter(&timers);
    const Ticks before = ticksNow(true);
    end.start(kIdleMs);
    loop.exec();
    const Ticks after = ticksNow(false);
    app.removeEventFilter(&timers);
    QStringList states;
    for (const qint64 pid : childrenNamed("povray")) {
        const char state = processState(pid);
        states << (state == 0 ? QStringLiteral("gone") : QString(QLatin1Char(state)));
    }
    // The first change after the quiet spell: no povray waits for it.
    watch.expectNewPicture();
    const qint64 wakeStart = now();
    texture->setEditText(names[runs % 2]);
    const double afterQuiet = watch.wait(kTimeoutMs) ? (watch.paintedAt() - wakeStart) / 1e6 : -1.0;

    // Another quiet spell; then the mouse comes over the window, on its way
    // to the blade texture, as a user's does, and the change follows once a
    // povray waits again, and in another one right after the mouse.
    auto quietSpell = [&] {
        spin(12000);
        return childrenNamed("povray").isEmpty();
    };
    auto mouseComes = [&] {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(texture, &enter);
    };
    auto change = [&](int n) {
        watch.expectNewPicture();
        const qint64 changed = now();
        texture->setEditText(names[n % 2]);
        return watch.wait(kTimeoutMs) ? (watch.paintedAt() - changed) / 1e6 : -1.0;
    };
    double readyAfterMouse = -1, afterMouse = -1, rightAfterMouse = -1;
    if (quietSpell()) {
        const qint64 came = now();
        mouseComes();
        QElapsedTimer waited;
        waited.start();
        while (!povrayWaits() && waited.elapsed() < kTimeoutMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        readyAfterMouse = (now() - came) / 1e6;
        afterMouse = change(runs + 1);
    }
    if (quietSpell()) {
        mouseComes();
        spin(kHandMilliseconds);
        rightAfterMouse = change(runs);
    }

    const double pairRatio = median(pairRatios);
    std::printf("%d runs, picture %d x %d device pixels (the middle of a %dx%d render)\n", runs,
                width, height, (height * 4 + 1) / 3, height);
    std::printf("change to preview painted, median: %.1f ms\n", median(previews));
    std::printf("plain povray, same picture, median: %.1f ms\n", median(plains));
    std::vector<double> limits;
    for (std::size_t i = 0; i < parses.size(); ++i) limits.push_back(parses[i] + traces[i]);
    std::printf("povray's own parse + trace, median: %.1f ms (the limit)\n", median(limits));
    std::printf("the stages of a change, median over %zu changes%s:\n", stages[0].size(),
                unmatched ? " (some changes missed a mark)" : "");
    double sum = 0;
    for (std::size_t i = 0; i < kStageCount; ++i) {
        if (stages[i].empty()) continue;
        sum += median(stages[i]);
        std::printf("  %-40s %7.2f ms\n", kStages[i].name, median(stages[i]));
    }
    std::printf("  %-40s %7.2f ms\n", "(sum of the medians)", sum);
    std::printf("  beside it, plain povray's own statistics: parse %.1f ms, trace %.1f ms\n",
                median(parses), median(traces));
    std::printf("ratio, median of pairs: %.3f\n", pairRatio);
    std::printf(
        "a renderer alone, start to picture, median: the axe %.1f ms in %s, %.1f ms in %s; a "
        "scene with nothing in it %.1f ms (the floor of POV-Ray's own steps)\n",
        median(alone[0]), qPrintable(sessionFolder), median(alone[1]), qPrintable(shmFolder),
        median(alone[2]));
    std::printf("first change after the quiet spell painted: %.1f ms\n", afterQuiet);
    std::printf(
        "after another, the mouse over the window first: povray waits %.1f ms after the mouse "
        "came; the change then painted in %.1f ms; a change %d ms after the mouse, in %.1f ms\n",
        readyAfterMouse, afterMouse, kHandMilliseconds, rightAfterMouse);
    const long long self = after.self - before.self;
    const long long children = (after.children - before.children) + (after.ended - before.ended);
    const bool quiet = timers.timers == 0 && self == 0 && children == 0;
    std::printf(
        "idle %d s once no povray waits: %d timer events (and %d of Qt's pixmap cache), CPU "
        "ticks: Torvek %lld, its processes %lld; povray: %s%s\n",
        kIdleMs / 1000, timers.timers, timers.cacheFlushes, self, children,
        states.isEmpty() ? "none" : qPrintable(states.join(' ')), quiet ? "" : " NOT IDLE");
    const double floor = median(alone[2]);
    const bool fast = median(previews) <= kGoalMilliseconds;
    std::printf(
        "goal: a change painted within %.0f ms median: %s (%.1f ms; POV-Ray's own floor "
        "%.1f ms, ours %.1f ms)\n",
        kGoalMilliseconds, fast ? "met" : "NOT MET", median(previews), floor,
        median(previews) - floor);
    return fast && quiet && afterQuiet > 0 && afterMouse > 0 && rightAfterMouse > 0 ? 0 : 1;
}
