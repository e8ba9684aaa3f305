#include "ui/ContrastColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// gtest finds PrintTo through the namespace of the argument's type, and QColor is a global type,
// so this overload has to stay outside torvek to be used in failure messages.
void PrintTo(const QColor& c, std::ostream* os) {
    *os << "rgb(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}

namespace torvek {
namespace {

// Figures from the WCAG 2 definitions, worked out by hand: sRGB 0x76 is the
// lightest grey that reads on white (4.54:1), 0x77 just misses (4.48:1).
struct RatioCase {
    // Becomes part of the gtest name, so it must be unique in its table and free of spaces and
    // dashes.
    const char* name;
    QColor first;
    QColor second;
    double ratio;
};

void PrintTo(const RatioCase& c, std::ostream* os) { *os << c.name; }

class ContrastRatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(ContrastRatioTest, MeasuresAsTheGuidelinesDo) {
    const RatioCase& c = GetParam();
    // The ratio does not depend on which colour is the text, hence both orders; 0.005 is the
    // rounding of the table's two decimals.
    EXPECT_NEAR(contrastRatio(c.first, c.second), c.ratio, 0.005);
    EXPECT_NEAR(contrastRatio(c.second, c.first), c.ratio, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ContrastRatioTest,
    ::testing::Values(
        RatioCase{"BlackOnWhite", {0, 0, 0}, {255, 255, 255}, 21.0},
        RatioCase{"Same", {90, 20, 200}, {90, 20, 200}, 1.0},
        RatioCase{"Grey76OnWhite", {0x76, 0x76, 0x76}, {255, 255, 255}, 4.54},
        RatioCase{"Grey77OnWhite", {0x77, 0x77, 0x77}, {255, 255, 255}, 4.48},
        RatioCase{"PureRedOnBlack", {255, 0, 0}, {0, 0, 0}, 5.25},
        RatioCase{"PureBlueOnWhite", {0, 0, 255}, {255, 255, 255}, 8.59},
        // The editor's keywords in the light colours on a dark window's grey.
        RatioCase{"LightKeywordOnDarkWindow", {0x06, 0x06, 0x6E}, {0x22, 0x20, 0x20}, 1.03}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelativeLuminanceTest, RunsFromBlackToWhite) {
    EXPECT_DOUBLE_EQ(relativeLuminance(QColor(0, 0, 0)), 0.0);
    EXPECT_NEAR(relativeLuminance(QColor(255, 255, 255)), 1.0, 1e-12);
    EXPECT_NEAR(relativeLuminance(QColor(0, 255, 0)), 0.7152, 1e-12);
}

// The hue as an angle in radians: red gives 0, green about 2.09, blue about -2.09. Scaling the
// channels or adding the same amount to each leaves it unchanged. A grey gives atan2(0, 0), which
// says nothing about hue.
double hueOf(const QColor& c) {
    const double r = c.red(), g = c.green(), b = c.blue();
    return std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b);
}

struct ReadableCase {
    const char* name;
    QColor colour;
    QColor background;
    double ratio;
    bool kept;    // the colour reads already and stays as it is
    bool darker;  // otherwise: it has to become darker (else lighter)
};

void PrintTo(const ReadableCase& c, std::ostream* os) { *os << c.name; }

class ReadableOnTest : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableOnTest, ReadsWithTheSameHueAndTheLeastChange) {
    const ReadableCase& c = GetParam();
    const QColor result = readableOn(c.colour, c.background, c.ratio);
    EXPECT_GE(contrastRatio(result, c.background), c.ratio);
    if (c.kept) {
        EXPECT_EQ(result, c.colour);
        return;
    }
    const double before = relativeLuminance(c.colour), after = relativeLuminance(result);
    // An unchanged colour cannot pass as "lighter": it would already have failed the ratio check
    // above.
    EXPECT_EQ(after < before, c.darker);
    const bool grey = c.colour.red() == c.colour.green() && c.colour.green() == c.colour.blue();
    if (grey) {
        EXPECT_TRUE(result.red() == result.green() && result.green() == result.blue());
    } else {
        EXPECT_NEAR(hueOf(result), hueOf(c.colour), 0.1);
    }
    // No more change than needed: halfway back to the colour no longer reads.
    const auto halfway = [](int a, int b) { return (a + b) / 2; };
    const QColor back(halfway(result.red(), c.colour.red()),
                      halfway(result.green(), c.colour.green()),
                      halfway(result.blue(), c.colour.blue()));
    // Integer halves can land on the result itself, as 10 and 11 give 10; then no colour lies
    // between to be tried.
    if (back != result) {
        EXPECT_LT(contrastRatio(back, c.background), c.ratio);
    }
}

// The background decides the direction. On 0x80 grey white reaches only about 3.95:1 and black
// about 5.32:1, so purple can reach 4.5 only by darkening.
INSTANTIATE_TEST_SUITE_P(
    Colours, ReadableOnTest,
    ::testing::Values(
        ReadableCase{"ReadsAlready", {0x00, 0x00, 0x7F}, {0xEF, 0xEF, 0xEF}, 4.5, true, false},
        ReadableCase{
            "KeywordOnDarkGrey", {0x06, 0x06, 0x6E}, {0x22, 0x20, 0x20}, 4.5, false, false},
        ReadableCase{"BlackOnDarkGrey", {0, 0, 0}, {0x22, 0x20, 0x20}, 4.5, false, false},
        ReadableCase{"YellowOnWhite", {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}, 4.5, false, true},
        ReadableCase{"OliveOnWhite", {0x7F, 0x7F, 0x00}, {0xFF, 0xFF, 0xFF}, 4.5, false, true},
        ReadableCase{"WhiteOnWhite", {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, 4.5, false, true},
        ReadableCase{"GreenOnBlack", {0x00, 0x7F, 0x00}, {0x00, 0x00, 0x00}, 4.5, false, false},
        ReadableCase{"PurpleOnMidGrey", {0x7F, 0x00, 0x7F}, {0x80, 0x80, 0x80}, 4.5, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadableOnTest, TakesTheBetterOfBlackAndWhiteWhereNothingReads) {
    // On a mid grey no colour reaches 7:1; black comes nearest.
    EXPECT_EQ(readableOn(QColor(0x7F, 0x00, 0x7F), QColor(0x77, 0x77, 0x77), 7.0),
              QColor(Qt::black));
    // The nearer end flips on this darker grey: white gives about 6.29:1 and black about 3.34:1,
    // while on 0x77 black leads with 4.69 to 4.48.
    EXPECT_EQ(readableOn(QColor(0x7F, 0x00, 0x7F), QColor(0x60, 0x60, 0x60), 7.0),
              QColor(Qt::white));
}

}  // namespace
}  // namespace torvek
