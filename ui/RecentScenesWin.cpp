#include <QDir>
#include <QFileInfo>
#include <QString>

// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "ui/RecentScenesPlatform.h"

namespace torvek {

bool isPlainFile(const QByteArray& name) {
    const QFileInfo file(QString::fromUtf8(name));
    return !name.isEmpty() && file.isFile();
}

// The system's recent documents, which the taskbar's jump list shows.
void addToSystemRecentDocuments(const QByteArray& name) {
    const std::wstring path = QDir::toNativeSeparators(QString::fromUtf8(name)).toStdWString();
    SHAddToRecentDocs(SHARD_PATHW, path.c_str());
}

}  // namespace torvek
