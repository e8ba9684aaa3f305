#include "ProgramFile.h"

#include <QCoreApplication>
#include <QDir>

namespace torvek {

QString programFile(const QString& installedPath, const QString& treePath,
                    bool (*usable)(const QFileInfo&)) {
    if (QCoreApplication::instance()) {
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                  QLatin1Char('/') + installedPath);
        if (usable(QFileInfo(installed))) return installed;
    }
    if (usable(QFileInfo(treePath))) return treePath;
    return {};
}

}  // namespace torvek
