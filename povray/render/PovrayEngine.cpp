#include "povray/render/PovrayEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include "povray/render/ProgramFile.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PovrayEngine)
};

bool runnable(const QFileInfo& program) { return program.isFile() && program.isExecutable(); }

}  // namespace

PovrayEngine povrayEngine() {
    PovrayEngine engine;
    // A program run from its build tree may be pointed at another povray, for
    // the tests that stand a program in for POV-Ray: TORVEK_BUILD_TREE_POVRAY
    // names it, or with PATH the one on the PATH. An installed program never
    // looks at it.
    const QString chosen =
        runsFromBuildTree() ? qEnvironmentVariable("TORVEK_BUILD_TREE_POVRAY") : QString();
    if (!chosen.isEmpty() && chosen != QLatin1String("PATH")) {
        if (runnable(QFileInfo(chosen))) {
            engine.program = chosen;
        } else {
            engine.whyMissing = Text::tr("Torvek's POV-Ray engine (%1) is missing.").arg(chosen);
        }
        return engine;
    }
    if (!TORVEK_POVRAY_ENGINE_BUILT || !chosen.isEmpty()) {
        engine.program = QStandardPaths::findExecutable(QStringLiteral("povray"));
        if (engine.program.isEmpty()) {
            engine.whyMissing = Text::tr("POV-Ray 3.7 (the program povray) is not installed, "
                                         "or not on the PATH.");
        }
        return engine;
    }
    ProgramFileRefusal refused;
    engine.program = programFile(QStringLiteral(TORVEK_POVRAY_ENGINE_INSTALL_PATH),
                                 QStringLiteral(TORVEK_POVRAY_ENGINE_INSTALLED_PATH),
                                 QStringLiteral(TORVEK_POVRAY_ENGINE_BUILD_PATH), runnable,
                                 &refused);
    if (engine.program.isEmpty()) {
        engine.whyMissing = Text::tr("Torvek's POV-Ray engine (%1) is missing.")
                                .arg(QStringLiteral(TORVEK_POVRAY_ENGINE_INSTALLED_PATH));
        if (!refused.file.isEmpty()) {
            engine.whyMissing += QLatin1Char(' ') +
                                 Text::tr("The one at %1 is not used: others can change %2.")
                                     .arg(refused.file, refused.open);
        }
    }
    return engine;
}

}  // namespace torvek
