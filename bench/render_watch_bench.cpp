// The cost of watching a long render in View > Renders: the progress
// reports that reach the window each second, and the CPU time Torvek's own
// process spends, with the window following the render beside the same
// render followed by nobody, in turns.
//
//   torvek_render_watch_bench [SECONDS_PER_TURN] [TURNS]
//
// Each turn renders the same long scene at 1600 x 1200, High, for the given
// seconds (10), after three to settle, and cancels it: watched by the window on the screen, by the
// window closed, and by nobody (as before there was a window); the figures
// are over all the turns (3). Run it on a real
// display or under tests/support/in_private_x_server.py.

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "povray/interface/RenderWatcher.h"
#include "povray/interface/RendererCommand.h"
#include "povray/render/RenderJobs.h"
#include "povray/settings/RenderSettings.h"
#include "tests/support/SlowScene.h"
#include "ui/RendersWindow.h"

namespace {

const QByteArray kLongScene = torvek::testing::slowScene(400);

// Runs the event loop for `milliseconds`, with no timer of its own
// meanwhile, or until `jobs` has seen a render end.
void runEvents(int milliseconds, const torvek::RenderJobs* jobs = nullptr) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    if (jobs) QObject::connect(jobs, &torvek::RenderJobs::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr int kSettleMilliseconds = 3000;

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Passes everything on to the window, counting the progress reports.
struct Counting : torvek::RenderWatcher {
    torvek::RenderWatcher& window;
    int reports = 0;

    explicit Counting(torvek::RenderWatcher& to) : window(to) {}
    void renderStarted(const torvek::RenderStart& render) override { window.renderStarted(render); }
    void renderProgressed(int id, const torvek::RenderProgress& progress) override {
        ++reports;
        window.renderProgressed(id, progress);
    }
    void renderPlaced(int id, std::shared_ptr<const torvek::PlacedPicture> picture) override {
        window.renderPlaced(id, std::move(picture));
    }
    void renderEnded(int id, const torvek::RenderEnd& end) override { window.renderEnded(id, end); }
};

struct Turn {
    double seconds = 0;
    double cpu = 0;
    int reports = 0;

    void add(const Turn& other) {
        seconds += other.seconds;
        cpu += other.cpu;
        reports += other.reports;
    }
    double cpuMilliseconds() const { return 1000 * cpu / seconds; }
};

// One render for `seconds`, then cancelled and waited for.
Turn renderFor(const QString& scene, int seconds, Counting* watcher) {
    torvek::RenderJobs jobs;
    if (watcher) jobs.setWatcher(watcher);
    int finished = 0;
    QObject::connect(&jobs, &torvek::RenderJobs::finished, [&finished] { ++finished; });
    const torvek::RenderSettings settings{false, {1600, 1200}, torvek::RenderQuality::High};
    const auto started =
        torvek::startRenderer(torvek::rendererCommandLine(scene.toStdString()), jobs, settings);
    if (!started.ok()) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        std::exit(1);
    }
    // Measured once the render runs: its start (povray's parse, the row's
    // first layout) is no part of the watching.
    runEvents(kSettleMilliseconds);
    const int before = watcher ? watcher->reports : 0;
    const double cpu = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    runEvents(seconds * 1000);
    const Turn turn{clock.elapsed() / 1000.0, cpuSeconds() - cpu,
                    watcher ? watcher->reports - before : 0};
    jobs.cancel(1);
    if (finished == 0) runEvents(60000, &jobs);
    if (finished != 1) {
        std::fprintf(stderr, "the render did not end\n");
        std::exit(1);
    }
    return turn;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int turns = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    const QString scene = dir.filePath("long.pov");
    QFile file(scene);
    if (!file.open(QIODevice::WriteOnly) || file.write(kLongScene) != kLongScene.size()) return 1;
    file.close();

    QWidget main;
    main.show();
    auto* window = new torvek::RendersWindow(&main);
    Counting counting(*window);
    Turn shown;
    Turn hidden;
    Turn none;
    for (int turn = 0; turn < turns; ++turn) {
        window->showWindow();
        shown.add(renderFor(scene, seconds, &counting));
        window->hide();
        hidden.add(renderFor(scene, seconds, &counting));
        none.add(renderFor(scene, seconds, nullptr));
    }
    std::printf("window shown:  %.1f progress reports a second, %.2f ms CPU a second\n",
                shown.reports / shown.seconds, shown.cpuMilliseconds());
    std::printf("window closed: %.1f progress reports a second, %.2f ms CPU a second\n",
                hidden.reports / hidden.seconds, hidden.cpuMilliseconds());
    std::printf("no watcher:    %.2f ms CPU a second\n", none.cpuMilliseconds());
    return 0;
}
