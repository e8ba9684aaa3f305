/*
 * Tries candidates in order and returns the first that passes: the two installed ones need the
 * ownership checks, the tree path needs a program running from inside its build tree.
 */
#include "povray/render/ProgramFile.h"

#include "povray/render/OwnedPath.h"

#include <QCoreApplication>
#include <QDir>

namespace torvek {

bool runsFromBuildTree() {
    const QString tree = QFileInfo(QStringLiteral(TORVEK_BUILD_TREE)).canonicalFilePath();
    if (tree.isEmpty() || !QCoreApplication::instance()) return false;
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // The added slash keeps a sibling folder from matching: with the tree /src/build, a program in
    // /src/build2 is outside.
    return program == tree || program.startsWith(tree + QLatin1Char('/'));
}

QString programFile(const QString& besidePath, const QString& installedPath,
                    const QString& treePath, bool (*usable)(const QFileInfo&),
                    ProgramFileRefusal* refused) {
    if (!QCoreApplication::instance()) return {};
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + besidePath);
    for (const QString& candidate : {beside, installedPath}) {
        if (candidate.isEmpty() || !usable(QFileInfo(candidate))) continue;
        QString open;
        if (ownedAllTheWay(candidate, &open) &&
            (!QFileInfo(candidate).isDir() || ownedInside(candidate, &open)))
            return candidate;
        // Only the first refusal is kept, and a later candidate may still be returned, so a filled
        // `refused` alone does not mean failure.
        if (refused && refused->file.isEmpty()) *refused = {candidate, open};
    }
    if (!treePath.isEmpty() && runsFromBuildTree() && usable(QFileInfo(treePath))) return treePath;
    return {};
}

}  // namespace torvek
