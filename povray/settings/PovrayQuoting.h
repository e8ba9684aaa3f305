#pragma once

#include <QString>

namespace torvek {

// The longest scene name (in bytes) given to povray on its command line.
inline constexpr int kPovrayNameLimit = 150;

// Whether POV-Ray reads the name correctly inside +I"..." or +L"...".
bool povrayCanQuote(const QString& text);

}  // namespace torvek
