#include "povray/settings/PovrayQuoting.h"

namespace torvek {

bool povrayCanQuote(const QString& text) {
    for (QChar c : text) {
        // POV-Ray also declares the scene's name as a string of its scene
        // language, where a backslash starts an escape.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == QLatin1Char('"') ||
            c == QLatin1Char('\\')) {
            return false;
        }
    }
    return true;
}

}  // namespace torvek
