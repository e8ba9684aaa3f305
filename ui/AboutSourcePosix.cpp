#include <QCoreApplication>

#include "ui/AboutBox.h"

namespace torvek {

// Debian's povray is built from Debian's povray source package.
QString povraySourceText() {
    return QCoreApplication::translate(
        "AboutBox",
        "Its source is Debian's povray source package (\"apt-get source povray\", "
        "https://sources.debian.org/src/povray/); POV-Ray's own is at "
        "https://github.com/POV-Ray/povray.");
}

}  // namespace torvek
