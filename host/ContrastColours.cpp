/*
 * Makes a colour readable on a background by moving its lightness while aiming to keep its hue and
 * saturation. The colour is turned into HSL, then searched towards black and towards white for the
 * nearest lightness that reaches the wanted contrast ratio, and the smaller move wins. Contrast is
 * measured on the rounded 8-bit colour, so what passes the test is exactly what is returned.
 */
#include "ContrastColours.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace torvek {
namespace {

// Undoes the sRGB curve, since luminance adds up only in linear light. Channel 10 (0.039) takes
// the straight part, channel 11 (0.043) the power.
double linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Hue in turns (0 to 1), saturation and lightness from 0 to 1.
struct Hsl {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
};

Hsl toHsl(Rgb colour) {
    const double r = colour.red / 255.0, g = colour.green / 255.0, b = colour.blue / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    Hsl hsl;
    hsl.lightness = (high + low) / 2;
    const double span = high - low;
    // A grey keeps hue and saturation 0; this also spares black and white a division by zero
    // below.
    if (span == 0) return hsl;
    hsl.saturation = span / (1 - std::abs(2 * hsl.lightness - 1));
    double hue = high == r ? (g - b) / span : high == g ? (b - r) / span + 2 : (r - g) / span + 4;
    // Wraps a negative hue into the circle: for magenta (255, 0, 255) hue is -1, and -1/6 + 1
    // gives 5/6.
    hsl.hue = hue / 6 - std::floor(hue / 6);
    return hsl;
}

std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

Rgb toRgb(const Hsl& hsl) {
    const double chroma = (1 - std::abs(2 * hsl.lightness - 1)) * hsl.saturation;
    const double sector = hsl.hue * 6;
    const double x = chroma * (1 - std::abs(std::fmod(sector, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector) % 6) {
        case 0:
            r = chroma, g = x;
            break;
        case 1:
            r = x, g = chroma;
            break;
        case 2:
            g = chroma, b = x;
            break;
        case 3:
            g = x, b = chroma;
            break;
        case 4:
            r = x, b = chroma;
            break;
        default:
            r = chroma, b = x;
            break;
    }
    // Lifts the three channels alike, so that the middle of the highest and lowest is the
    // lightness.
    const double m = hsl.lightness - chroma / 2;
    return {channel(r + m), channel(g + m), channel(b + m)};
}

Rgb withLightness(Hsl hsl, double lightness) {
    hsl.lightness = lightness;
    return toRgb(hsl);
}

struct Candidate {
    Rgb colour;
    double change;  // how far the lightness moved
};

// The lightness nearest to the colour's own, on the way to `end` (0 or 1),
// at which it reads on the background, if any does. Along that way the
// colour only moves away from the background once it has passed it, so the
// lightnesses that read form one stretch that reaches the end.
std::optional<Candidate> nearestReadable(const Hsl& hsl, double end, Rgb background, double ratio) {
    // If the end itself does not read, nothing on the way to it does.
    if (contrastRatio(withLightness(hsl, end), background) < ratio) return std::nullopt;
    double reads = end, fails = hsl.lightness;
    // `reads` passes and `fails` does not, which the caller ensures by checking the colour first.
    // Forty halvings narrow the gap to under 1e-12, far finer than a channel step, and returning
    // `reads` keeps the ratio met.
    for (int step = 0; step < 40; ++step) {
        const double middle = (reads + fails) / 2;
        (contrastRatio(withLightness(hsl, middle), background) >= ratio ? reads : fails) = middle;
    }
    return Candidate{withLightness(hsl, reads), std::abs(reads - hsl.lightness)};
}

}  // namespace

double relativeLuminance(Rgb colour) {
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

// The order of the arguments does not matter. Results run from 1 for equal luminances to 1.05 /
// 0.05 = 21 for black on white.
double contrastRatio(Rgb first, Rgb second) {
    const double a = relativeLuminance(first), b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Rgb readableOn(Rgb colour, Rgb background, double ratio) {
    // Returned untouched, without a rounding trip through HSL.
    if (contrastRatio(colour, background) >= ratio) return colour;
    const Hsl hsl = toHsl(colour);
    const auto darker = nearestReadable(hsl, 0.0, background, ratio);
    const auto lighter = nearestReadable(hsl, 1.0, background, ratio);
    // On a tie the darker one wins.
    if (darker && lighter)
        return darker->change <= lighter->change ? darker->colour : lighter->colour;
    if (darker) return darker->colour;
    if (lighter) return lighter->colour;
    // Neither end reaches the ratio, so the result may fall short of it. For a ratio of 7 on grey
    // 119, black gives about 4.7 and white about 4.5, so black is taken.
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

}  // namespace torvek
