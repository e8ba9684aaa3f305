// Opening and saving big scene files through the Qt host, beside reading
// and writing the same bytes with plain QFile.
//
//   torvek_host_bench [folder]
//
// writes 10 MB and 100 MB scenes into the folder (a temporary one by
// default), then measures each step in a process of its own, so that each
// peak memory figure (getrusage's ru_maxrss) belongs to that step alone.
// "open" is loadEditorFile until the editor has painted; "save" is
// saveEditorFile of the loaded text. "idle" is the same window with nothing
// loaded: the memory any open starts from.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "host/QtHostServices.h"
#include "ui/SceneEditorLook.h"

namespace {

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A scene of the kind people keep: mostly ASCII, lines ending in CR LF, LF
// or CR, and, in the Latin-1 variant, old accented comments. The "lf"
// variant is line feeds alone: the most lines a file of its size can have,
// which is what the editor's memory per line is measured on.
QByteArray sceneBytes(qint64 size, const QString& kind) {
    if (kind == "lf") return QByteArray(size, '\n');
    const bool latin1 = kind == "latin1";
    const QByteArray lines[] = {
        "#include \"colors.inc\"\r\n",
        "camera { location <0, 2, -8> look_at <0, 1, 0> angle 40 }\n",
        "light_source { <10, 20, -10> color rgb <1, 1, 1> }\n",
        "union { box { <-1, 0, -0.1>, <1, 2, 0.1> } cylinder { <0, -3, 0>, <0, 0, 0>, 0.15 }\r",
        latin1 ? QByteArray("  // Klinge f\xFCr den Gr\xF6\xDF"
                            "ten \xC4xtling\r\n")
               : QByteArray("  // the blade for the biggest axe of all\r\n"),
        "  texture { T_Stone8 } pigment { color rgb <0.7, 0.6, 0.5> } finish { phong 0.6 }\n",
        "}\n",
    };
    QByteArray out;
    out.reserve(size);
    for (int i = 0; out.size() < size; ++i) out += lines[i % std::size(lines)];
    out.truncate(size);
    return out;
}

struct Figure {
    double ms = 0;  // the median of the runs
    long peakKb = 0;
    double bestMs = 0;
};

// --- the measured steps, each in its own process ---

Figure rawRead(const QString& file) {
    QElapsedTimer timer;
    timer.start();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = in.readAll();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (bytes.isEmpty()) return {};
    return {ms, peakKilobytes()};
}

Figure rawWrite(const QString& file, const QString& out) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = in.readAll();
    QElapsedTimer timer;
    timer.start();
    QFile target(out);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size()) return {};
    target.close();
    return {timer.nsecsElapsed() / 1e6, peakKilobytes()};
}

// Counts the paints of the editor's viewport.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

Figure editorStep(const QString& mode, const QString& file, const QString& out) {
    int argc = 1;
    char name[] = "torvek_host_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    auto* editor = new QsciScintilla(&window);
    auto* button = new QPushButton(&window);
    button->setGeometry(0, 0, 40, 40);
    editor->setGeometry(0, 40, 900, 600);
    window.resize(900, 640);
    // Coloured as in the program: the words' styles cost time in every paint.
    torvek::setUpSceneEditorLook(*editor);
    torvek::QtHostServices host(editor, button, &window);
    window.show();
    PaintCounter counter;
    editor->viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();

    const std::string path = file.toStdString();
    if (mode == "save" && !host.loadEditorFile(path).ok()) return {};
    QElapsedTimer timer;
    timer.start();
    if (mode == "open") {
        const int before = counter.paints;
        if (!host.loadEditorFile(path).ok()) return {};
        editor->viewport()->repaint();  // paints now, not at the next turn of the loop
        if (counter.paints == before) return {};
    } else if (mode == "save") {
        if (!host.saveEditorFile(out.toStdString()).ok()) return {};
    }
    return {timer.nsecsElapsed() / 1e6, peakKilobytes()};
}

bool makeScene(const QString& file, qint64 size, const QString& kind) {
    QFile f(file);
    const QByteArray bytes = sceneBytes(size, kind);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int child(const QStringList& args) {
    const QString mode = args.value(0), file = args.value(1), out = args.value(2);
    if (mode == "make") return makeScene(file, args.value(2).toLongLong(), args.value(3)) ? 0 : 1;
    Figure f;
    if (mode == "read")
        f = rawRead(file);
    else if (mode == "write")
        f = rawWrite(file, out);
    else
        f = editorStep(mode, file, out);
    if (f.peakKb == 0) return 1;
    std::printf("%.3f %ld\n", f.ms, f.peakKb);
    return 0;
}

// --- the driver ---

Figure runChild(const QString& self, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, QStringList{"--step"} + args);
    if (!process.waitForFinished(600000) || process.exitCode() != 0) return {-1, 0};
    const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2) return {-1, 0};
    return {parts[0].toDouble(), parts[1].toLong()};
}

// The median and the best time and the largest peak of some runs.
Figure measure(const QString& self, const QStringList& args, int runs) {
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const Figure f = runChild(self, args);
        if (f.ms < 0) return {-1, 0};
        times.push_back(f.ms);
        peak = std::max(peak, f.peakKb);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak, times.front()};
}

int driver(const QString& self, const QString& folderArg) {
    QTemporaryDir temporary;
    const QString folder = folderArg.isEmpty() ? temporary.path() : folderArg;
    const qint64 mb = 1000 * 1000;
    std::printf("%-18s %8s %8s %6s %6s %8s %8s %6s %8s %8s %8s %6s\n", "scene", "read ms",
                "open ms", "ratio", "best", "write ms", "save ms", "ratio", "idle MB", "open MB",
                "save MB", "xsize");
    for (qint64 size : {10 * mb, 100 * mb}) {
        for (const char* kind : {"latin1", "ascii", "lf"}) {
            const QString name = QStringLiteral("%1MB-%2.pov").arg(size / mb).arg(kind);
            const QString file = QDir(folder).filePath(name);
            const QString out = QDir(folder).filePath("out-" + name);
            // Made by a process of its own: a child's peak memory starts
            // from its parent's size (Linux keeps ru_maxrss across exec).
            QProcess make;
            make.start(self, {"--step", "make", file, QString::number(size), kind});
            if (!make.waitForFinished(600000) || make.exitCode() != 0) return 1;
            const int runs = size > 10 * mb ? 3 : 7;
            (void)runChild(self, {"read", file});  // the file into the page cache
            const Figure read = measure(self, {"read", file}, runs);
            const Figure open = measure(self, {"open", file}, runs);
            const Figure write = measure(self, {"write", file, out}, runs);
            const Figure save = measure(self, {"save", file, out}, runs);
            const Figure idle = measure(self, {"idle", file}, 1);
            if (read.ms < 0 || open.ms < 0 || write.ms < 0 || save.ms < 0 || idle.ms < 0) {
                std::fprintf(stderr, "a step failed for %s\n", qPrintable(name));
                return 1;
            }
            const double fileMb = double(size) / mb;
            auto toMb = [](long kb) { return kb * 1024.0 / 1e6; };
            std::printf("%-18s %8.1f %8.1f %6.1f %6.1f %8.1f %8.1f %6.1f %8.1f %8.1f %8.1f %6.1f\n",
                        qPrintable(name), read.ms, open.ms, open.ms / read.ms,
                        open.bestMs / read.bestMs, write.ms, save.ms, save.ms / write.ms,
                        toMb(idle.peakKb), toMb(open.peakKb), toMb(save.peakKb),
                        toMb(std::max(open.peakKb, save.peakKb)) / fileMb);
            std::fflush(stdout);
            QFile::remove(file);
            QFile::remove(out);
        }
    }
    std::printf(
        "times are medians; ratio: open to read, save to write; best: the fastest open to "
        "the fastest read;\nMB: peak resident memory of the step's process; xsize: the "
        "larger peak over the file size\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.value(0) == "--step") return child(args.mid(1));
    QCoreApplication app(argc, argv);
    return driver(QCoreApplication::applicationFilePath(), args.value(0));
}
