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
// Then the window is left alone: once the povray waiting for the next
// change has waited its time and gone, for ten seconds no timer may fire,
// and neither Torvek nor any process it started may use a single tick of
// CPU. Last, the first change after this quiet spell is timed as the
// others: it runs plainly.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "PovrayLaunch.h"
#include "PovrayPreviewRenderer.h"
#include "ProgramWindow.h"
#include "SceneGenerator.h"
#include "TestProcesses.h"
#include "torvek.h"

extern char** environ;

using namespace torvek::testing;

namespace {

// At most this fraction of a cold povray run of the same picture.
constexpr double kGoal = 0.3;
constexpr int kTimeoutMs = 30000;
constexpr int kIdleMs = 10000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the event loop for a while.
void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The time of the button's first paint with a picture other than `before`.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QAbstractButton* button) : button_(button) {
        button_->installEventFilter(this);
    }
    void expectNewPicture() {
        before_ = button_->icon().cacheKey();
        painted_ = false;
    }

    // Runs the event loop until the new picture is painted, or for at most
    // timeoutMs; no polling, so nothing is added to the time.
    bool wait(int timeoutMs) {
        if (painted_) return true;
        QEventLoop loop;
        // A timer of its own, which goes with this wait.
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
        return painted_;
    }
    qint64 paintedAt() const { return paintedAt_; }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_ && button_->icon().cacheKey() != before_) {
            // The paint event is about to be handled: the frame holds the
            // picture once it returns.
            painted_ = true;
            paintedAt_ = clock.nsecsElapsed();
            if (loop_) loop_->quit();
        }
        return false;
    }

    QElapsedTimer clock;

private:
    QAbstractButton* button_;
    QEventLoop* loop_ = nullptr;
    qint64 before_ = 0;
    bool painted_ = false;
    qint64 paintedAt_ = 0;
};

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

// POV-Ray's own parse and trace seconds, from its statistics.
double parseAndTrace(const QByteArray& output) {
    static const QRegularExpression time(
        QStringLiteral("(Parse|Trace) Time: .*\\(([0-9.]+) seconds\\)"));
    double seconds = 0;
    for (auto match = time.globalMatch(QString::fromLatin1(output)); match.hasNext();)
        seconds += match.next().captured(2).toDouble();
    return seconds;
}

struct PlainRun {
    double milliseconds = -1;  // negative when it failed
    double parseAndTrace = 0;  // seconds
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
    if (output.open(QIODevice::ReadOnly)) run.parseAndTrace = parseAndTrace(output.readAll());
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
    auto* button = window.findChild<QPushButton*>("Command1");
    auto* texture = window.findChild<QComboBox*>("cbobladetex");
    window.findChild<QAbstractButton*>("Option1")->click();
    PaintWatch watch(button);
    watch.clock.start();
    watch.expectNewPicture();
    window.findChild<QAction*>("mnupreview")->trigger();
    if (!watch.wait(kTimeoutMs)) {
        std::fprintf(stderr, "no first preview\n");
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
            torvek::povrayIncludeFolder(), scene, plainFolder.filePath("axe.png"), width, height);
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
    std::vector<double> previews, plains, pairRatios, limits;
    for (int i = 0; i < runs; ++i) {
        auto preview = [&] {
            waitUntilReady();
            watch.expectNewPicture();
            const qint64 start = watch.clock.nsecsElapsed();
            texture->setEditText(names[i % 2]);
            if (!watch.wait(kTimeoutMs)) return -1.0;
            return (watch.paintedAt() - start) / 1e6;
        };
        auto plain = [&] {
            const PlainRun run =
                plainPovray(povray, plainArguments(), plainFolder.filePath("povray.log"));
            limits.push_back(run.parseAndTrace * 1000);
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

    // Idle: the design stays as it is. Once the waiting povray is gone, only
    // the timer that ends the wait may fire.
    spin(torvek::PovrayPreviewRenderer::kWaitLimitMilliseconds + 1000);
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
    const qint64 wakeStart = watch.clock.nsecsElapsed();
    texture->setEditText(names[runs % 2]);
    const double afterQuiet = watch.wait(kTimeoutMs) ? (watch.paintedAt() - wakeStart) / 1e6 : -1.0;

    const double pairRatio = median(pairRatios);
    std::printf("%d runs, picture %d x %d device pixels (the middle of a %dx%d render)\n", runs,
                width, height, (height * 4 + 1) / 3, height);
    std::printf("change to preview painted, median: %.1f ms\n", median(previews));
    std::printf("plain povray, same picture, median: %.1f ms\n", median(plains));
    std::printf("povray's own parse + trace, median: %.1f ms (the limit)\n", median(limits));
    std::printf("ratio, median of pairs: %.3f (goal <= %.2f)\n", pairRatio, kGoal);
    std::printf("first change after the quiet spell painted: %.1f ms\n", afterQuiet);
    const long long self = after.self - before.self;
    const long long children = (after.children - before.children) + (after.ended - before.ended);
    const bool quiet = timers.timers == 0 && self == 0 && children == 0;
    std::printf(
        "idle %d s once no povray waits: %d timer events (and %d of Qt's pixmap cache), CPU "
        "ticks: Torvek %lld, its processes %lld; povray: %s%s\n",
        kIdleMs / 1000, timers.timers, timers.cacheFlushes, self, children,
        states.isEmpty() ? "none" : qPrintable(states.join(' ')), quiet ? "" : " NOT IDLE");
    return pairRatio <= kGoal && quiet && afterQuiet > 0 ? 0 : 1;
}
