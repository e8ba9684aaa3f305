#include <QCoreApplication>

#include "ui/AboutBox.h"

namespace torvek {

// The engine Torvek installs is built from Debian's povray source package,
// handed out beside the installer (engine\README.txt).
QString povraySourceText() {
    return QCoreApplication::translate(
        "AboutBox",
        "Its source is Debian's povray source package, in the folder povray-source beside "
        "Torvek's installer and at https://snapshot.debian.org/package/povray/; "
        "engine\\README.txt beside Torvek.exe tells how it is built.");
}

}  // namespace torvek
