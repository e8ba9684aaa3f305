// The live preview on Windows beside a cold run of the stock engine on the
// same picture.
//
//   torvek_preview_bench_win.exe [runs] [stock engine's povray.exe]
//                                        (beside the installed Torvek.exe)
//
// The real window (Qt host and the preview renderer over POV-Ray's console
// engine, as Torvek.exe builds it) with the live preview on and the single
// blade chosen. Each run changes the blade texture (Chrome_Metal and
// Gold_Metal in turns) and times the change until the button is painted
// with the new preview; beside it, the stock engine (POV-Ray's console
// engine without Torvek's patches; without one given, Torvek's own engine)
// renders the same scene with the same arguments, cold, started with
// QProcess and waited for. The two alternate (preview, plain, plain,
// preview, ...) so that a busier moment falls on both alike; each change
// comes once the engine started ahead waits for it, as a click after a
// moment's look does. The ratios are the medians of the per-pair ratios:
// against the cold stock run, and against its own parse plus trace (its
// statistics). Then the engine's cold start beside the stock one's (the
// same scene, to their exits), and, after twelve quiet seconds (longer than
// the ten POV-Ray once gave a waiting engine), the first change.
//
// Each change is also taken apart, stage by stage, from the renderer's and
// the live preview's own stage messages (the logging category
// torvek.preview.stages) and from what Windows told a watch of the
// benchmark's own over the preview's folder (ReadDirectoryChangesW, in a
// thread of its own): the median of each stage is printed, and the first
// change's marks as they came, on standard error.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/PreviewBenchParts.h"
#include "povray/preview/PovrayPreviewRenderer.h"
#include "povray/preview/PreviewPlace.h"
#include "scene/SceneGenerator.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

namespace {

constexpr int kTimeoutMs = 30000;
constexpr int kQuietMs = 12000;
// A change painted in at most this part of a cold stock engine run.
constexpr double kGoal = 0.06;

// POV-Ray's own seconds of one step ("Parse", "Trace"), from its
// statistics.
double secondsOf(const QString& output, const QString& step) {
    const QRegularExpression time(step + QStringLiteral(" Time: .*\\(([0-9.]+) seconds\\)"));
    double seconds = 0;
    for (auto match = time.globalMatch(output); match.hasNext();)
        seconds += match.next().captured(1).toDouble();
    return seconds;
}

qint64 now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<qint64>(counter.QuadPart * 1e9 / frequency.QuadPart);
}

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

// What Windows tells of the preview's folder and every run's folder in it:
// each file added, changed or removed, marked the moment the thread hears
// of it.
class FolderWatch {
public:
    explicit FolderWatch(const QString& folder) {
        folder_ = CreateFileW(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(folder).utf16()),
            FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (valid()) thread_ = std::thread([this] { loop(); });
    }
    ~FolderWatch() {
        SetEvent(stop_);
        if (thread_.joinable()) thread_.join();
        CloseHandle(stop_);
        if (valid()) CloseHandle(folder_);
    }
    bool valid() const { return folder_ != INVALID_HANDLE_VALUE; }

private:
    void loop() {
        alignas(DWORD) unsigned char buffer[32768];
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (;;) {
            ResetEvent(overlapped.hEvent);
            if (!ReadDirectoryChangesW(folder_, buffer, sizeof buffer, TRUE,
                                       FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                           FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE,
                                       nullptr, &overlapped, nullptr)) {
                break;
            }
            HANDLE both[] = {overlapped.hEvent, stop_};
            if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(folder_, &overlapped);
                DWORD n = 0;
                GetOverlappedResult(folder_, &overlapped, &n, TRUE);
                break;
            }
            DWORD n = 0;
            GetOverlappedResult(folder_, &overlapped, &n, FALSE);
            for (unsigned char* at = buffer; n > 0;) {
                const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
                QString name = QString::fromWCharArray(change->FileName,
                                                       change->FileNameLength / sizeof(wchar_t));
                name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
                const char* what = change->Action == FILE_ACTION_ADDED      ? "added "
                                   : change->Action == FILE_ACTION_REMOVED  ? "removed "
                                   : change->Action == FILE_ACTION_MODIFIED ? "modified "
                                                                            : "renamed ";
                mark(what + name.toStdString());
                if (change->NextEntryOffset == 0) break;
                at += change->NextEntryOffset;
            }
        }
        CloseHandle(overlapped.hEvent);
    }

    HANDLE folder_ = INVALID_HANDLE_VALUE;
    HANDLE stop_ = nullptr;
    std::thread thread_;
};

struct Stage {
    const char* name;
    const char* until;  // the mark that ends it; empty for the paint
};
const Stage kStages[] = {
    {"design read, scene composed", "scene composed"},
    {"scene and go written, engine resumed", "scene handed over"},
    {"engine: the scene found, parse", "added preview.pov-state"},
    {"engine: trace", "removed preview.pov-state"},
    {"engine: end of the render", "added preview.ppm"},
    {"PPM written, our notice of it", "picture whole"},
    {"decode", "picture decoded"},
    {"picture on the button", "picture on the button"},
    {"button painted", ""},
};
constexpr std::size_t kStageCount = std::size(kStages);

bool stagesOf(qint64 start, qint64 painted, std::vector<double>* out, bool print) {
    const std::vector<Mark> seen = marksSince(start);
    if (print) {
        for (const Mark& m : seen) {
            if (m.at <= painted)
                std::fprintf(stderr, "  %8.3f ms  %s\n", (m.at - start) / 1e6, m.what.c_str());
        }
    }
    qint64 from = start;
    std::size_t last = 0;
    std::vector<double> found;
    for (std::size_t i = 0; i < kStageCount; ++i) {
        qint64 until = painted;
        if (*kStages[i].until) {
            std::size_t at = last;
            while (at < seen.size() && seen[at].what != kStages[i].until) ++at;
            if (at == seen.size()) {
                std::fprintf(stderr, "a change without the mark \"%s\"\n", kStages[i].until);
                return false;
            }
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

// This process's preview folder, once it is there.
QString ownPreviewFolder() {
    const QDir temp(QDir::tempPath());
    const QStringList found = temp.entryList(
        {QStringLiteral("torvek-preview-%1-*").arg(GetCurrentProcessId())}, QDir::Dirs, QDir::Time);
    return found.isEmpty() ? QString() : temp.filePath(found.first());
}

// Whether an engine started ahead has come to its wait (its mark is
// there) and has not been given a scene yet.
bool engineWaits(const QString& folder) {
    const QDir place(folder);
    for (const QString& run : place.entryList({QStringLiteral("run-*")}, QDir::Dirs)) {
        const QDir dir(place.filePath(run));
        if (QFile::exists(dir.filePath(QStringLiteral("ready"))) &&
            !QFile::exists(dir.filePath(QStringLiteral("go"))))
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QApplication app(argc, argv);
    const QString stockArgument = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    defaultHandler = qInstallMessageHandler(stageMessages);
    QLoggingCategory::setFilterRules(QStringLiteral("torvek.preview.stages.debug=true"));
    QCoreApplication::setOrganizationName("Torvek Benchmark");
    QCoreApplication::setApplicationName("torvek");

    const torvek::PreviewEngine engine = torvek::findPreviewEngine();
    if (!engine.unavailable.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(engine.unavailable));
        return 2;
    }
    const QString stock = stockArgument.isEmpty() ? engine.program : stockArgument;
    if (!QFileInfo(stock).isFile()) {
        std::fprintf(stderr, "no stock engine at %s\n", qPrintable(stock));
        return 2;
    }
    std::printf("engine: %s; stock engine: %s\n", qPrintable(engine.program), qPrintable(stock));
    const std::unique_ptr<torvek::torvek> program = torvek::makeProgramWindow();
    torvek::torvek& window = *program;
    window.show();
    auto* button = window.findChild<QPushButton*>("pictureButton");
    auto* texture = window.findChild<QComboBox*>("bladeTextureBox");
    window.findChild<QAbstractButton*>("singleBladeOption")->click();
    PaintWatch watch(button, &now);
    watch.expectNewPicture();
    auto* toggle = window.findChild<QAction*>("livePreviewAction");
    if (!toggle->isChecked()) toggle->trigger();
    if (!watch.wait(kTimeoutMs)) {
        std::fprintf(stderr, "no first preview: %s\n", qPrintable(button->toolTip()));
        return 1;
    }
    const QString folder = ownPreviewFolder();
    FolderWatch folderWatch(folder);
    if (folder.isEmpty() || !folderWatch.valid()) {
        std::fprintf(stderr, "no preview folder to watch\n");
        return 1;
    }

    QTemporaryDir plainFolder;
    const qreal ratio = button->devicePixelRatioF();
    const int width = qRound(button->width() * ratio), height = qRound(button->height() * ratio);
    struct PlainRun {
        double milliseconds = -1;  // negative when it failed
        double parse = 0;          // milliseconds, from its statistics
        double trace = 0;
    };
    auto plainRun = [&](const QString& program) -> PlainRun {
        PlainRun run;
        QFile file(plainFolder.filePath("axe.pov"));
        const auto text = torvek::SceneGenerator::composeScene(window.readDesign());
        if (!text) {
            std::fprintf(stderr, "the design gave no scene\n");
            return run;
        }
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            return run;
        }
        file.write(text->data(), qint64(text->size()));
        file.close();
        QProcess process;
        process.setProgram(program);
        process.setArguments(torvek::PovrayPreviewRenderer::povrayArguments(
            engine.includeFolder, QStringLiteral("axe.pov"), QStringLiteral("axe.ppm"), width,
            height, engine.standardFolders));
        process.setWorkingDirectory(plainFolder.path());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(plainFolder.filePath("engine.log"));
        QFile::remove(plainFolder.filePath("axe.ppm"));
        QElapsedTimer timer;
        timer.start();
        process.start();
        if (!process.waitForFinished(kTimeoutMs)) {
            std::fprintf(stderr, "%s did not end: %s\n", qPrintable(program),
                         qPrintable(process.errorString()));
            return run;
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!QFile::exists(plainFolder.filePath("axe.ppm"))) {
            QFile said(plainFolder.filePath("engine.log"));
            if (said.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "%s: no picture; it said:\n%s\n", qPrintable(program),
                             said.readAll().right(600).constData());
            return run;
        }
        run.milliseconds = ms;
        QFile output(plainFolder.filePath("engine.log"));
        if (output.open(QIODevice::ReadOnly)) {
            const QString said = QString::fromLatin1(output.readAll());
            run.parse = secondsOf(said, QStringLiteral("Parse")) * 1000;
            run.trace = secondsOf(said, QStringLiteral("Trace")) * 1000;
        }
        return run;
    };
    // A click after a moment's look also comes after the live preview's
    // gathering of quick changes (150 ms) has passed.
    auto* gather = window.findChild<QTimer*>(QStringLiteral("livePreviewGather"));
    auto waitUntilReady = [&] {
        QElapsedTimer waited;
        waited.start();
        do {
            spin(10);
        } while ((!engineWaits(folder) || (gather && gather->isActive())) &&
                 waited.elapsed() < kTimeoutMs);
        spin(20);  // suspended the moment its mark is seen
    };

    const char* names[] = {"Gold_Metal", "Chrome_Metal"};
    std::vector<double> previews, plains, pairRatios, limits, limitRatios;
    std::vector<double> stages[kStageCount];
    int unmatched = 0;
    // One change first that is not counted: the folder watch sees the runs'
    // folders made after it only.
    for (int i = -1; i < runs; ++i) {
        auto preview = [&] {
            waitUntilReady();
            watch.expectNewPicture();
            const qint64 start = now();
            texture->setEditText(names[(i + 1) % 2]);
            if (!watch.wait(kTimeoutMs)) return -1.0;
            if (i >= 0 && !stagesOf(start, watch.paintedAt(), stages, i == 0)) ++unmatched;
            return (watch.paintedAt() - start) / 1e6;
        };
        double p = 0;
        PlainRun q;
        if (i % 2 != 0) {
            p = preview();
            q = plainRun(stock);
        } else {
            q = plainRun(stock);
            p = preview();
        }
        if (p < 0 || q.milliseconds < 0) {
            std::fprintf(stderr, "run %d failed (preview %.1f ms, plain %.1f ms)\n", i, p,
                         q.milliseconds);
            return 1;
        }
        if (i < 0) continue;
        previews.push_back(p);
        plains.push_back(q.milliseconds);
        pairRatios.push_back(p / q.milliseconds);
        limits.push_back(q.parse + q.trace);
        if (q.parse + q.trace > 0) limitRatios.push_back(p / (q.parse + q.trace));
    }

    // The engine's cold start beside the stock one's, in turns.
    std::vector<double> engineCold, stockCold;
    for (int i = 0; i < std::max(3, runs / 2); ++i) {
        const PlainRun e = plainRun(engine.program);
        const PlainRun s = plainRun(stock);
        if (e.milliseconds < 0 || s.milliseconds < 0) {
            std::fprintf(stderr, "a cold run failed\n");
            return 1;
        }
        engineCold.push_back(e.milliseconds);
        stockCold.push_back(s.milliseconds);
    }

    // The first change after a quiet spell.
    waitUntilReady();
    spin(kQuietMs);
    watch.expectNewPicture();
    const qint64 quietStart = now();
    texture->setEditText(names[(runs + 1) % 2]);  // the other texture than the last change's
    const double afterQuiet = watch.wait(kTimeoutMs) ? (watch.paintedAt() - quietStart) / 1e6 : -1;
    if (afterQuiet < 0)
        std::fprintf(stderr, "no preview after the quiet spell: %s\n", qPrintable(button->toolTip()));

    std::printf("%d runs, picture %d x %d device pixels\n", runs, width, height);
    std::printf("change to preview painted, median: %.1f ms\n", median(previews));
    std::printf("cold stock engine run, same picture, median: %.1f ms\n", median(plains));
    std::printf("its own parse + trace, median: %.1f ms\n", median(limits));
    std::printf("the stages of a change, median over %zu changes%s:\n", stages[0].size(),
                unmatched ? " (some changes lacked a mark)" : "");
    double sum = 0;
    for (std::size_t i = 0; i < kStageCount; ++i) {
        sum += median(stages[i]);
        std::printf("  %-40s %7.2f ms\n", kStages[i].name, median(stages[i]));
    }
    std::printf("  %-40s %7.2f ms\n", "(sum of the medians)", sum);
    std::printf("engine cold start, the same scene to its exit, median: %.1f ms (stock %.1f ms, "
                "%.3fx)\n",
                median(engineCold), median(stockCold), median(engineCold) / median(stockCold));
    std::printf("first change after %d quiet seconds painted: %.1f ms (%.3fx the cold stock "
                "run)\n",
                kQuietMs / 1000, afterQuiet, afterQuiet / median(plains));
    if (!limitRatios.empty())
        std::printf("ratio to the stock engine's own parse + trace, median of pairs: %.2f\n",
                    median(limitRatios));
    const double pairRatio = median(pairRatios);
    std::printf("ratio to a cold stock engine run, median of pairs: %.3f\n", pairRatio);
    std::printf("goal: at most %.2fx: %s\n", kGoal, pairRatio <= kGoal ? "met" : "NOT met");
    return pairRatio <= kGoal && afterQuiet > 0 ? 0 : 1;
}
