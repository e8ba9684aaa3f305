#include <sys/stat.h>

#include "ui/RecentScenesPlatform.h"

namespace torvek {

// The name's own bytes: a name that is no UTF-8 is looked up as it is.
bool isPlainFile(const QByteArray& name) {
    struct stat status {};
    return !name.isEmpty() && ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// The desktops keep their own lists from the file dialogs; Torvek's menu
// is its own.
void addToSystemRecentDocuments(const QByteArray&) {}

}  // namespace torvek
