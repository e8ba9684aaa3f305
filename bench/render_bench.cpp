// A render from its start to a whole picture, through Torvek's renders
// (the keeper, the private folder, the progress: RenderJobs) on the engine
// this build renders with, beside Debian's povray run on the same scene
// with the same options to its exit; and the engine's own cold runs beside
// Debian's: --version, an empty scene, a small one, one with six standard
// includes, the CPU time of a render, and how soon a cancel (SIGTERM) ends
// a render on two threads. All in one run, in turns, medians shown.
//
//   torvek_render_bench [TURNS]
//
// The goal for the render through Torvek: its picture whole in at most
// 0.35x the time Debian's povray takes to its exit (TURNS: 9).

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include "povray/interface/RenderWatcher.h"
#include "povray/interface/RenderFailure.h"
#include "povray/interface/RendererCommand.h"
#include "povray/render/PovrayEngine.h"
#include "povray/render/RenderJobs.h"
#include "povray/settings/RenderSettings.h"
#include "tests/support/SlowScene.h"

namespace {

const QByteArray kSmallScene = R"(#version 3.7;
#include "colors.inc"
camera { location <0, 1, -4> look_at 0 }
light_source { <5, 5, -5> White }
sphere { 0, 1 pigment { granite scale 0.5 } finish { phong 0.5 } }
plane { y, -1 pigment { checker White Gray50 } }
)";

const QByteArray kSixIncludes = R"(#version 3.7;
#include "colors.inc"
#include "textures.inc"
#include "woods.inc"
#include "metals.inc"
#include "glass.inc"
#include "stones.inc"
camera { location <0, 1, -4> look_at 0 }
light_source { <5, 5, -5> White }
sphere { 0, 1 texture { T_Wood10 } }
)";

// A scene that keeps two threads busy for many seconds.
const QByteArray kLongScene = torvek::testing::slowScene(400);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double childCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double seconds = 0;
    double cpu = 0;
};

// One program run to its exit, in `folder`.
Run runToExit(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const double cpu = childCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed\n", qPrintable(program), qPrintable(arguments.join(' ')));
        std::exit(1);
    }
    return {clock.nsecsElapsed() / 1e9, childCpuSeconds() - cpu};
}

// How long a render on two threads takes to end after a SIGTERM, a second
// into it.
double cancelSeconds(const QString& program, const QString& folder) {
    QProcess process;
    process.setProgram(program);
    process.setArguments({"+Ilong.pov", "+Olong.png", "-D", "+W640", "+H480", "+WT2"});
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    process.waitForStarted();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 pid = process.processId();
    if (process.state() != QProcess::Running || pid <= 0) {
        std::fprintf(stderr, "%s ended before its cancel\n", qPrintable(program));
        std::exit(1);
    }
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    process.waitForFinished(60000);
    return clock.nsecsElapsed() / 1e9;
}

// Records when Torvek knows the picture is in place and whole: the render's
// successful end (the keeper has moved the whole picture into place and
// ended).
struct PlacedWatch : torvek::RenderWatcher {
    QElapsedTimer* clock = nullptr;
    double placed = -1;
    void renderStarted(const torvek::RenderStart&) override {}
    void renderProgressed(int, const torvek::RenderProgress&) override {}
    void renderPlaced(int, std::shared_ptr<const torvek::PlacedPicture>) override {}
    void renderEnded(int, const torvek::RenderEnd& end) override {
        if (end.outcome == torvek::RenderEnd::Outcome::Succeeded) placed = clock->nsecsElapsed() / 1e9;
    }
};

// One render through Torvek's renders, from its start to its successful end.
double renderThroughTorvek(const QString& scene) {
    torvek::RenderJobs jobs;
    PlacedWatch watch;
    QElapsedTimer clock;
    watch.clock = &clock;
    jobs.setWatcher(&watch);
    bool failed = false;
    jobs.setFailureHandler([&failed](const torvek::RenderFailure& failure) {
        failed = true;
        for (const std::string& line : failure.lines) std::fprintf(stderr, "%s\n", line.c_str());
    });
    QEventLoop loop;
    QObject::connect(&jobs, &torvek::RenderJobs::finished, &loop, &QEventLoop::quit);
    QFile::remove(QFileInfo(scene).path() + "/small.png");
    clock.start();
    const auto started =
        torvek::startRenderer(torvek::rendererCommandLine(scene.toStdString()), jobs,
                              torvek::RenderSettings{false, {320, 240}, torvek::RenderQuality::Normal});
    if (!started.ok()) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        std::exit(1);
    }
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    if (failed || watch.placed < 0) {
        std::fprintf(stderr, "the render through Torvek failed\n");
        std::exit(1);
    }
    return watch.placed;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QString engine = torvek::povrayEngine().program;
    const QString debian = QStandardPaths::findExecutable("povray", {"/usr/bin"});
    if (engine.isEmpty() || debian.isEmpty()) {
        std::fprintf(stderr, "needs the engine (%s) and Debian's povray\n",
                     qPrintable(torvek::povrayEngine().whyMissing));
        return 1;
    }
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
    };
    write("small.pov", kSmallScene);
    write("empty.pov", "");
    write("six.pov", kSixIncludes);
    write("long.pov", kLongScene);
    std::printf("engine: %s\nDebian: %s\n%d turns, medians; each pair in alternating turns\n\n",
                qPrintable(engine), qPrintable(debian), turns);

    // The renders through Torvek use the same options as POV-Ray runs here:
    // Torvek's size and quality for 320 x 240, Normal.
    const QStringList options{"-D", "+W320", "+H240", "+A0.3"};
    struct Case {
        const char* name;
        QStringList arguments;
    };
    const std::vector<Case> cases{
        {"--version", {"--version"}},
        {"empty scene", QStringList{"+Iempty.pov", "+Oempty.png"} + options},
        {"small scene", QStringList{"+Ismall.pov", "+Osmall-run.png"} + options},
        {"six includes", QStringList{"+Isix.pov", "+Osix.png"} + options},
    };
    std::printf("%-14s %12s %12s %8s %14s %14s\n", "cold run", "engine ms", "Debian ms", "ratio",
                "engine CPU ms", "Debian CPU ms");
    double debianSmall = 0;
    for (const Case& c : cases) {
        std::vector<double> ours, theirs, oursCpu, theirsCpu;
        for (int turn = 0; turn < turns; ++turn) {
            const Run a = runToExit(engine, c.arguments, dir.path());
            const Run b = runToExit(debian, c.arguments, dir.path());
            ours.push_back(a.seconds);
            theirs.push_back(b.seconds);
            oursCpu.push_back(a.cpu);
            theirsCpu.push_back(b.cpu);
        }
        if (QByteArray(c.name) == "small scene") debianSmall = median(theirs);
        std::printf("%-14s %12.1f %12.1f %7.2fx %14.1f %14.1f\n", c.name, 1000 * median(ours),
                    1000 * median(theirs), median(ours) / median(theirs), 1000 * median(oursCpu),
                    1000 * median(theirsCpu));
    }

    std::vector<double> torvekRenders;
    for (int turn = 0; turn < turns; ++turn) torvekRenders.push_back(renderThroughTorvek(dir.filePath("small.pov")));
    const double through = median(torvekRenders);
    std::printf("\nsmall scene through Torvek (start to the picture in place): %.1f ms, "
                "%.2fx Debian's povray to its exit (goal: at most 0.35x)\n",
                1000 * through, through / debianSmall);

    std::vector<double> ourCancel, theirCancel;
    for (int turn = 0; turn < std::min(turns, 3); ++turn) {
        ourCancel.push_back(cancelSeconds(engine, dir.path()));
        theirCancel.push_back(cancelSeconds(debian, dir.path()));
    }
    std::printf("cancel (SIGTERM a second into a render at +WT2) to the exit: engine %.0f ms, "
                "Debian %.0f ms\n",
                1000 * median(ourCancel), 1000 * median(theirCancel));
    return 0;
}
