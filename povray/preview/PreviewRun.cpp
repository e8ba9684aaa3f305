#include "povray/preview/PreviewRun.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QColorSpace>
#include <QCoreApplication>
#include <QImage>

#include "povray/preview/PreviewPlace.h"
#include "povray/render/PovrayMessages.h"

namespace torvek {

Q_LOGGING_CATEGORY(previewStages, "torvek.preview.stages", QtWarningMsg)

namespace {

// A scene line quoted in a message is cut to this many characters.
constexpr std::size_t kQuotedLineLimit = 120;

// Line `number` (counted from 1) of the text, without its line end and the
// blanks around it.
std::string lineOf(std::string_view text, int number) {
    for (int i = 1; i < number && !text.empty(); ++i) {
        const auto end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    text = text.substr(0, text.find('\n'));
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    if (text.size() > kQuotedLineLimit)
        return std::string(text.substr(0, kQuotedLineLimit)) + "...";
    return std::string(text);
}

// The last line of the text that is not blank, cut to a quotable length.
std::string lastLine(std::string_view text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos) return {};
    text = text.substr(0, end + 1);
    const auto start = text.find_last_of('\n');
    if (start != std::string_view::npos) text = text.substr(start + 1);
    const auto first = text.find_first_not_of(" \t\r");
    text = text.substr(first);
    if (text.size() > kQuotedLineLimit)
        return std::string(text.substr(0, kQuotedLineLimit)) + "...";
    return std::string(text);
}

}  // namespace

int previewRenderWidth(int width, int height) { return std::max(width, (height * 4 + 1) / 3); }

namespace {

// The offset of the pixels in a binary PPM (P6) of width x height with one
// byte a sample, and whether it is all there: "P6", then width, height and
// the largest sample (at most 255), each after blanks or comment lines,
// then one blank and the pixels. 0 when it is not such a PPM, or not whole.
qsizetype wholePpm(const QByteArray& bytes, int width, int height) {
    qsizetype at = 2;
    if (!bytes.startsWith("P6")) return 0;
    const auto number = [&](long long* value) {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at >= bytes.size() || bytes[at] != '#') break;
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        }
        const qsizetype start = at;
        *value = 0;
        while (at < bytes.size() && at - start < 9 && std::isdigit(static_cast<unsigned char>(bytes[at])))
            *value = *value * 10 + (bytes[at++] - '0');
        return at > start;
    };
    long long w = 0, h = 0, largest = 0;
    if (!number(&w) || !number(&h) || !number(&largest) || w != width || h != height ||
        largest < 1 || largest > 255 || at >= bytes.size() ||
        !std::isspace(static_cast<unsigned char>(bytes[at]))) {
        return 0;
    }
    ++at;
    return bytes.size() == at + w * h * 3 ? at : 0;
}

}  // namespace

// POV-Ray writes its picture once, whole, when the render is done: the
// bytes read once are checked for their end and decoded.
QImage previewPicture(const QByteArray& bytes, int width, int height) {
    const int whole = previewRenderWidth(width, height);
    if (!wholePpm(bytes, whole, height)) return {};
    qCDebug(previewStages, "picture whole");
    const QImage image = QImage::fromData(bytes, "PPM");
    if (image.isNull()) return {};
    QImage picture = image.copy((whole - width) / 2, 0, width, height);
    // POV-Ray encodes its PPM in sRGB, as its PNG, which says so.
    picture.setColorSpace(QColorSpace::SRgb);
    qCDebug(previewStages, "picture decoded");
    return picture;
}

// On a crash, QProcess's exit code is the signal. (The texts name their
// context outright: lupdate loses Text's in a function that gives a
// std::string.)
std::string povrayFailureText(const std::string& output, const std::string& scene,
                              const QProcess& process) {
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    std::string stopped;
    if (crashed) {
        stopped = povrayStoppedLine(
            process.exitCode(),
            QCoreApplication::translate("PovrayPreviewRenderer", "POV-Ray stopped: signal %1")
                .toStdString());
    }
    const std::vector<PovrayMessage> errors = povrayErrors(output);
    if (!errors.empty()) {
        const PovrayMessage& first = errors.front();
        std::string text = describe(first);
        if (first.line > 0 && PreviewPlace::namesScene(first.file)) {
            const std::string line = lineOf(scene, first.line);
            if (!line.empty()) {
                text += QCoreApplication::translate("PovrayPreviewRenderer", "\nLine %1: %2")
                            .arg(QString::number(first.line), QString::fromStdString(line))
                            .toStdString();
            }
        }
        if (crashed) {
            text += '\n';
            text += stopped;
        }
        return text;
    }
    if (crashed) return stopped;
    if (process.exitCode() != 0) {
        // Not a word of POV-Ray's: the last line it wrote says what went
        // wrong, as a program that cannot start at all says what it lacks.
        const std::string last = lastLine(output);
        if (!last.empty()) {
            return QCoreApplication::translate("PovrayPreviewRenderer",
                                               "POV-Ray ended with exit code %1: %2")
                .arg(process.exitCode())
                .arg(QString::fromLocal8Bit(last.data(), qsizetype(last.size())))
                .toStdString();
        }
        return QCoreApplication::translate("PovrayPreviewRenderer",
                                           "POV-Ray ended with exit code %1.")
            .arg(process.exitCode())
            .toStdString();
    }
    return QCoreApplication::translate("PovrayPreviewRenderer", "POV-Ray wrote no picture.")
        .toStdString();
}

}  // namespace torvek
