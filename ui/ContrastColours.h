#pragma once

// Colour contrast as the Web Content Accessibility Guidelines measure it:
// the relative luminance of an sRGB colour and the contrast ratio of two,
// from 1:1 (the same) to 21:1 (black on white). Colours count as the 8-bit
// red, green and blue they are drawn with.

#include <QColor>

namespace torvek {

// The ratio that normal text needs (level AA).
inline constexpr double kReadableContrast = 4.5;

// 0 for black to 1 for white.
double relativeLuminance(const QColor& colour);

// (lighter + 0.05) / (darker + 0.05), whichever order the colours come in.
double contrastRatio(const QColor& first, const QColor& second);

// The colour itself when it reads on the background with at least the given
// ratio; otherwise the colour of the same hue and saturation whose lightness
// is the nearest that does (darker on a light background, lighter on a dark
// one). Where neither way gets there, the better of black and white.
QColor readableOn(const QColor& colour, const QColor& background, double ratio = kReadableContrast);

}  // namespace torvek
