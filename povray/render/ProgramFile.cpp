#include "povray/render/ProgramFile.h"

#include <QCoreApplication>
#include <QDir>

namespace torvek {

bool runsFromBuildTree() {
    const QString tree = QFileInfo(QStringLiteral(TORVEK_BUILD_TREE)).canonicalFilePath();
    if (tree.isEmpty() || !QCoreApplication::instance()) return false;
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    return program == tree || program.startsWith(tree + QLatin1Char('/'));
}

QString programFile(const QString& installedPath, const QString& treePath,
                    bool (*usable)(const QFileInfo&)) {
    if (!QCoreApplication::instance()) return {};
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + installedPath);
    if (usable(QFileInfo(installed))) return installed;
    if (!treePath.isEmpty() && runsFromBuildTree() && usable(QFileInfo(treePath))) return treePath;
    return {};
}

}  // namespace torvek
