// The live preview beside POV-Ray's own time for the same picture.
//
//   torvek_preview_bench [runs]
//
// The real window (Qt host and povray preview renderer, as main.cpp builds
// it) with the live preview on and the single blade chosen. Each run
// changes the blade texture (Chrome_Metal and Gold_Metal in turns) and
// times the change until the button is painted with the new preview; beside
// it, povray renders the same scene from the command line with the same
// arguments (the same size, +A, -D), started with posix_spawn and waited
// for. The two alternate (preview, plain, plain, preview, ...) so that a
// busier moment of the machine falls on both alike. Each change comes after
// a quiet moment, as a click or a pick from a list does, so it is rendered
// at once; the ratio is the median of the per-pair ratios.
//
// Then the window is left alone for two seconds: no povray may start, no
// timer may fire, and the process should use next to no CPU.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "LivePreview.h"
#include "PovrayLaunch.h"
#include "PovrayPreviewRenderer.h"
#include "ProgramWindow.h"
#include "SceneGenerator.h"
#include "torvek.h"

extern char** environ;

namespace {

constexpr double kGoal = 1.15;
constexpr int kTimeoutMs = 30000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
    bool painted() const { return painted_; }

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
class TimerCount : public QObject {
public:
    explicit TimerCount(QObject* ignored) : ignored_(ignored) {}
    int timers = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && watched != ignored_) {
            ++timers;
            std::fprintf(stderr, "while idle: a timer event of %s \"%s\"\n",
                         watched->metaObject()->className(), qPrintable(watched->objectName()));
        }
        return false;
    }

private:
    QObject* ignored_;
};

// This process's povray children, running or not yet reaped.
int povrayChildren() {
    int found = 0;
    const QByteArray self = QByteArray::number(qint64(getpid()));
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0) continue;
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const auto open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < 0 || line.mid(open + 1, close - open - 1) != "povray") continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self) ++found;
    }
    return found;
}

// CPU time used so far, by the program and by its ended children.
struct Cpu {
    double self = 0;
    double children = 0;
};

Cpu cpuMs() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {ms(self.ru_utime) + ms(self.ru_stime), ms(children.ru_utime) + ms(children.ru_stime)};
}

// povray on the scene from the command line, waited for; its wall time in
// milliseconds, or a negative number when it failed.
double plainPovray(const QString& povray, const QStringList& arguments) {
    std::vector<std::string> words{povray.toStdString()};
    for (const QString& a : arguments) words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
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

    const char* names[] = {"Gold_Metal", "Chrome_Metal"};
    std::vector<double> previews, plains, pairRatios;
    for (int i = 0; i < runs; ++i) {
        auto preview = [&] {
            watch.expectNewPicture();
            const qint64 start = watch.clock.nsecsElapsed();
            texture->setEditText(names[i % 2]);
            if (!watch.wait(kTimeoutMs)) return -1.0;
            return (watch.paintedAt() - start) / 1e6;
        };
        auto plain = [&] { return plainPovray(povray, plainArguments()); };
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

    // Idle: the design stays as it is. Only the timer that ends the wait
    // may fire.
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(500);
    loop.exec();
    TimerCount timers(&end);
    app.installEventFilter(&timers);
    const Cpu before = cpuMs();
    end.start(2000);
    loop.exec();
    const Cpu after = cpuMs();
    app.removeEventFilter(&timers);
    const int running = povrayChildren();

    const double pairRatio = median(pairRatios);
    std::printf("%d runs, picture %d x %d device pixels (the middle of a %dx%d render)\n", runs,
                width, height, (height * 4 + 1) / 3, height);
    std::printf("change to preview painted, median: %.1f ms\n", median(previews));
    std::printf("plain povray, same picture, median: %.1f ms\n", median(plains));
    std::printf("ratio, median of pairs: %.3f (goal <= %.2f)\n", pairRatio, kGoal);
    const bool quiet = running == 0 && timers.timers == 0 && after.children == before.children;
    std::printf("idle 2 s: %d timer events, %d povray running, %.1f ms CPU (children %.1f ms)%s\n",
                timers.timers, running, after.self - before.self, after.children - before.children,
                quiet ? "" : " NOT IDLE");
    return pairRatio <= kGoal && quiet ? 0 : 1;
}
