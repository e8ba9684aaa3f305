/*
 * Turns the recorded end of one render into the lines the user reads about it. A stage other than
 * Ran gives a single line at once. For a render that ran, povray's messages are parsed when its
 * end was bad or its exit status cannot be relied on, and the errors found help decide whether it
 * succeeded. Lines then come in a fixed order: povray's errors, the include hint, how povray
 * ended, what became of the picture.
 */
#include "RenderOutcome.h"

#include <algorithm>

#include <QCoreApplication>

#include "PovrayMessages.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    // Gives Text a tr() that looks texts up under the context RenderJobs, so translations must be
    // filed under that name and not under Text.
    Q_DECLARE_TR_FUNCTIONS(RenderJobs)
};

// An exit code as the system writes it: Windows' status codes (a crash is
// 0xC0000005) read in hexadecimal.
QString exitCodeText(long long code) {
    // 3221225477 becomes "0xC0000005"; 1 and negative codes stay decimal. Only the digits are put
    // in upper case, which keeps the x of the prefix small.
    if (code >= 0x80000000LL && code <= 0xFFFFFFFFLL)
        return QStringLiteral("0x") + QString::number(code, 16).toUpper();
    return QString::number(code);
}

}  // namespace

std::vector<std::string> renderFailureLines(const RenderOutcome& outcome,
                                            const RenderedScene& scene, std::string_view log,
                                            int& line) {
    using Stage = RenderOutcome::Stage;
    using Picture = RenderOutcome::Picture;
    // Set before any return, so the caller never reads a stale line number.
    line = 0;
    switch (outcome.stage) {
        case Stage::NoFolder:
            return {Text::tr("Could not work in the scene's folder: %1")
                        .arg(qt_error_string(outcome.error))
                        .toStdString()};
        case Stage::NotStarted:
            return {Text::tr("Could not start povray: %1")
                        .arg(qt_error_string(outcome.error))
                        .toStdString()};
        case Stage::Lost:
            return {"The render could not be followed to its end."};
        case Stage::Ran:
            break;
    }
    const bool exitedWell = !outcome.signalled && outcome.exitCode == 0;
    // Where the status cannot tell, the messages are read on every end.
    std::vector<PovrayMessage> errors =
        exitedWell && outcome.statusTellsFailure ? std::vector<PovrayMessage>{} : povrayErrors(log);
    // An exit code of 0 still counts as failure when the status tells nothing and the messages
    // hold an error.
    const bool succeeded = exitedWell && errors.empty();
    if (succeeded && outcome.picture == Picture::Placed) return {};

    std::vector<std::string> lines;
    // The scene as the user knows it, not as povray was given it.
    const std::string& sceneName = scene.sceneName;
    // povray may name "./axe.pov" as "axe.pov", and on Windows as ".\axe.pov".
    const std::string bareName = sceneName.starts_with("./") ? sceneName.substr(2) : std::string{};
    for (PovrayMessage& message : errors) {
        if (message.file == sceneName ||
            (!bareName.empty() && (message.file == bareName || message.file == ".\\" + bareName)))
            message.file = scene.scenePath;
    }
    // Needs the renaming above, since it compares with the full path. A first place in another
    // file, such as an include, leaves `line` at 0.
    if (const PovrayMessage* place = firstPlace(errors); place && place->file == scene.scenePath)
        line = place->line;
    for (const PovrayMessage& message : errors) lines.push_back(describe(message));
    const bool missingInclude = std::any_of(errors.begin(), errors.end(), [](const auto& m) {
        return m.text.find("Cannot open include file") != std::string::npos;
    });
    if (scene.apart && missingInclude) {
        lines.push_back(Text::tr("Other users can write to %1, so POV-Ray reads no include "
                                 "file and no povray.ini from that folder.")
                            .arg(scene.folder)
                            .toStdString());
    }

    if (outcome.signalled) {
        // The exit code is named only when no error line explains the failure; a signal is always
        // told.
        lines.push_back(povrayStoppedLine(outcome.signal,
                                          Text::tr("POV-Ray stopped: signal %1").toStdString()));
    } else if (!exitedWell && lines.empty()) {
        lines.push_back(Text::tr("POV-Ray ended with exit code %1.")
                            .arg(exitCodeText(outcome.exitCode))
                            .toStdString());
    }
    if (outcome.picture == Picture::NotPlaced) {
        lines.push_back(Text::tr("Could not put the picture in place as %1: %2")
                            .arg(scene.picture, qt_error_string(outcome.error))
                            .toStdString());
    } else if (succeeded && outcome.picture == Picture::Discarded) {
        // Said only after a success: a failed render has its reason above already.
        lines.push_back(Text::tr("POV-Ray made no whole picture; %1 was left as it was.")
                            .arg(scene.picture)
                            .toStdString());
    }
    return lines;
}

}  // namespace torvek
