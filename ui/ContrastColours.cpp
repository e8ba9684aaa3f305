#include "ui/ContrastColours.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace torvek {
namespace {

double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// An 8-bit RGB colour, as the editor draws it.
QColor drawn(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return QColor(rgb.red(), rgb.green(), rgb.blue());
}

// The colour of `hsl`'s hue and saturation at another HSL lightness.
QColor withLightness(const QColor& hsl, double lightness) {
    return drawn(QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(),
                                  static_cast<float>(std::clamp(lightness, 0.0, 1.0))));
}

struct Candidate {
    QColor colour;
    double change;  // how far the lightness moved
};

// The lightness nearest to the colour's own, on the way to `end` (0 or 1),
// at which it reads on the background, if any does. Along that way the
// colour only moves away from the background once it has passed it, so the
// lightnesses that read form one stretch that reaches the end.
std::optional<Candidate> nearestReadable(const QColor& hsl, double end, const QColor& background,
                                         double ratio) {
    if (contrastRatio(withLightness(hsl, end), background) < ratio) return std::nullopt;
    const double own = hsl.lightnessF();
    double reads = end, fails = own;
    for (int step = 0; step < 40; ++step) {
        const double middle = (reads + fails) / 2;
        (contrastRatio(withLightness(hsl, middle), background) >= ratio ? reads : fails) = middle;
    }
    return Candidate{withLightness(hsl, reads), std::abs(reads - own)};
}

}  // namespace

double relativeLuminance(const QColor& colour) {
    const QColor rgb = drawn(colour);
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first), b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background, double ratio) {
    if (contrastRatio(colour, background) >= ratio) return drawn(colour);
    const QColor hsl = drawn(colour).toHsl();
    const auto darker = nearestReadable(hsl, 0.0, background, ratio);
    const auto lighter = nearestReadable(hsl, 1.0, background, ratio);
    if (darker && lighter)
        return darker->change <= lighter->change ? darker->colour : lighter->colour;
    if (darker) return darker->colour;
    if (lighter) return lighter->colour;
    const QColor black(Qt::black), white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

}  // namespace torvek
