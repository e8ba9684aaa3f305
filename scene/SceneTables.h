#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "scene/AxeDesign.h"

// The fixed text of the scene sections, shared by the two halves of the
// scene library: sectionText gives one section, composeScene joins them.
// Not part of the library's interface.
namespace torvek::detail {

// Where a section's design value goes in. No fixed text holds this
// character, and each section that takes a value holds it exactly once.
inline constexpr char kValueMark = '$';

// The POV-Ray text of the ten scene sections, one literal per line, without
// line feeds; kValueMark stands where the design value goes in.
// clang-format off
inline constexpr std::array<std::string_view, 8> kIncludesAndBackground = {
    "// ==== Standard POV-Ray Includes ==== ",
    "#include \"colors.inc\"// Standard Color definitions",
    "#include \"textures.inc\"// Standard Texture definitions",
    "#include \"woods.inc\"",
    "#include \"jewels.inc\"",
    "",
    "background {color $}",
    "",
};

inline constexpr std::array<std::string_view, 8> kCamera = {
    "camera",
    "{",
    "  location  <0.0 , -2 ,-9>",
    "  look_at   <0.0 , -2 , 0.0>",
    "//  up       <0,1,0>",
    "//  right    <.53521,0,0>",
    "}",
    "",
};

inline constexpr std::array<std::string_view, 76> kGemDeclaration = {
    "//This is the declaration for the gem",
    "#declare Facets=union{",
    "#declare facet=box",
    "{",
    "  <-1, .8, -1>  // one corner position <X1 Y1 Z1>",
    "  < 1,  1,  1>  // other corner position <X2 Y2 Z2>",
    "rotate 55*z",
    "translate .35*y",
    "}",
    "",
    "object {facet}",
    "object {facet rotate 90*y}",
    "object {facet rotate 180*y}",
    "object {facet rotate 270*y}",
    "object {facet rotate 45*y}",
    "object {facet rotate 135*y}",
    "object {facet rotate 225*y}",
    "object {facet rotate 315*y}",
    "",
    "#declare facet2=box",
    "{",
    "  <-1, .8, -1>  // one corner position <X1 Y1 Z1>",
    "  < 1,  1,  1>  // other corner position <X2 Y2 Z2>",
    "rotate 40*z",
    "translate .52*y",
    "}",
    "",
    "object {facet2}",
    "object {facet2 rotate 90*y}",
    "object {facet2 rotate 180*y}",
    "object {facet2 rotate 270*y}",
    "object {facet2 rotate 45*y}",
    "object {facet2 rotate 135*y}",
    "object {facet2 rotate 225*y}",
    "object {facet2 rotate 315*y}",
    "",
    "#declare facet3=box",
    "{",
    "  <-1, .8, -1>  // one corner position <X1 Y1 Z1>",
    "    < 1,  1,  1>  // other corner position <X2 Y2 Z2>",
    "rotate 15*z",
    "translate .65*y",
    "}",
    "",
    "object {facet3}",
    "object {facet3 rotate 90*y}",
    "object {facet3 rotate 180*y}",
    "object {facet3 rotate 270*y}",
    "object {facet3 rotate 45*y}",
    "object {facet3 rotate 135*y}",
    "object {facet3 rotate 225*y}",
    "object {facet3 rotate 315*y}",
    "}",
    "",
    "#declare GEM=difference{",
    "difference{",
    "// create a sphere shape",
    "sphere",
    "{",
    "<0, 1, 0> // center of sphere <X Y Z>",
    "  0.5       // radius of sphere",
    "",
    "}",
    "",
    "object {Facets}",
    "object {Facets rotate 15*y}}",
    "// create a box that extends between the 2 specified points",
    "box",
    "{",
    "  <-1, -1, -1>  // one corner position <X1 Y1 Z1>",
    "  < 1,  1,  1>  // other corner position <X2 Y2 Z2>",
    "  translate .1*y",
    "",
    "  }}",
    "//The Gem Declaration End here",
    "",
};

inline constexpr std::array<std::string_view, 13> kLights = {
    "light_source",
    "{",
    "  0*x // light's position (translated below)",
    "  color red 1.0  green 1.0  blue 1.0  // light's color",
    "  translate <10.0 , 10.0 ,-50.0>",
    "}",
    "",
    "light_source",
    "{",
    "  0*x // light's position (translated below)",
    "  color red 1.0  green 1.0  blue 1.0  // light's color",
    "  translate <0.0 , 3.0 ,0>",
    "}",
};

inline constexpr std::array<std::string_view, 30> kBladeBody = {
    "//This union makes the enitire blade",
    "union{",
    "//this makes the blade",
    "difference{",
    "// create a sphere shape",
    "sphere",
    "{",
    "  <0, 1, 0> // center of sphere <X Y Z>",
    "  2       // radius of sphere",
    "  scale <1,1,.3> // <= Note: Spheres can become ellipses by uneven scaling",
    "}",
    "",
    "//This creates the edge of the blade on one side",
    "torus",
    "{",
    "  2.05,",
    "  0.75",
    "rotate 90*x",
    "translate -.6*z",
    "translate 1*y}",
    "",
    "//This creates the edge of the blade on the other side",
    "torus",
    "{",
    "  2.05,",
    "  0.75",
    "rotate 90*x",
    "translate .6*z",
    "translate 1*y}",
    "",
};

inline constexpr std::array<std::string_view, 18> kDoubleBladeCutouts = {
    "//These two cylinders create the cutous from the blade so it's not just a complete circle",
    "cylinder",
    "{",
    "  1*z,  -1*z, 1",
    "  translate -.2*y",
    "  texture {Chrome_Metal}",
    "  // open",
    "}",
    "",
    "cylinder",
    "{",
    "  1*z,  -1*z, 1",
    "  translate 2.2*y",
    "}",
    "",
    "scale <1,1,.25>}texture{$}}",
    "//the blade ends here",
    "",
};

inline constexpr std::array<std::string_view, 25> kSingleBladeCutouts = {
    "//These two cylinders create the cutous from the blade so it's not just a complete circle",
    "cylinder",
    "{",
    "  1*z,  -1*z, 1",
    "  translate -.2*y",
    "",
    "  // open",
    "}",
    "",
    "cylinder",
    "{",
    "  1*z,  -1*z, 1",
    "  translate 2.2*y",
    "}",
    "box",
    "{",
    "  <-1, -2, -1>  // one corner position <X1 Y1 Z1>",
    "  < 1,  2,  1>  // other corner position <X2 Y2 Z2>",
    "translate 1*x",
    "translate 1*y",
    "}",
    "",
    "scale <1,1,.25>}texture{$}}",
    "//the blade ends here",
    "",
};

inline constexpr std::array<std::string_view, 4> kBladeCollar = {
    "cylinder",
    "{",
    ".5*y,  1.5*y, .3",
    "texture {$}}",
};

inline constexpr std::array<std::string_view, 11> kHaft = {
    "//This is the haft",
    "union{",
    "cylinder",
    "{",
    "  -6*y,  1.5*y, .2",
    "}",
    "",
    "sphere {",
    "<0,-6,0>,.2}",
    "texture {$ rotate 80*x}}",
    "",
};

inline constexpr std::array<std::string_view, 5> kGemObject = {
    "object {GEM",
    "texture {$}",
    "finish {ambient 1}",
    "scale <.6,1,.6>",
    "translate .4*y}",
};
// clang-format on

// The lines of one table joined at compile time, each followed by a line
// feed except, where the section asks for it, the last.
template <const auto& Lines, bool FinalLineFeed>
struct JoinedLines {
    static constexpr std::size_t size = [] {
        std::size_t n = FinalLineFeed ? Lines.size() : Lines.size() - 1;
        for (std::string_view line : Lines) n += line.size();
        return n;
    }();

    static constexpr std::array<char, size> chars = [] {
        std::array<char, size> out{};
        std::size_t at = 0;
        for (std::size_t i = 0; i < Lines.size(); ++i) {
            for (char c : Lines[i]) out[at++] = c;
            if (FinalLineFeed || i + 1 < Lines.size()) out[at++] = '\n';
        }
        return out;
    }();

    static constexpr std::string_view text{chars.data(), size};

    // Where the value mark stands, counted over the characters themselves:
    // string_view::find tests a pointer against null, which GCC's
    // -fsanitize=null no longer takes for a constant expression.
    static constexpr std::size_t markAt(std::size_t from) {
        for (std::size_t i = from; i < size; ++i)
            if (chars[i] == kValueMark) return i;
        return std::string_view::npos;
    }
};

// The design value that a section takes, if any. Every section takes at
// most one, in one place.
enum class ValueSlot { None, BackColor, BladeTexture, HaftTexture, GemTexture };

// A section's text cut at the place of its design value. A section without
// a value holds all of its text in `before`.
struct SectionPieces {
    std::string_view before;
    std::string_view after;
    ValueSlot slot = ValueSlot::None;
};

template <const auto& Lines, bool FinalLineFeed, ValueSlot Slot>
constexpr SectionPieces makePieces() {
    using Joined = JoinedLines<Lines, FinalLineFeed>;
    constexpr std::string_view text = Joined::text;
    constexpr std::size_t mark = Joined::markAt(0);
    if constexpr (Slot == ValueSlot::None) {
        static_assert(mark == std::string_view::npos, "section without a value holds a mark");
        return {text, {}, Slot};
    } else {
        static_assert(mark != std::string_view::npos, "section with a value holds no mark");
        static_assert(Joined::markAt(mark + 1) == std::string_view::npos,
                      "section holds its value mark twice");
        return {text.substr(0, mark), text.substr(mark + 1), Slot};
    }
}

// The pieces of the ten sections, in the order of the SceneSection
// enumeration (SceneSection.h); the tables are what the sections are made
// of, so they do not name them.
// clang-format off
inline constexpr std::array<SectionPieces, 10> kSectionPieces{{
    makePieces<kIncludesAndBackground, true, ValueSlot::BackColor>(),
    makePieces<kCamera, true, ValueSlot::None>(),
    makePieces<kGemDeclaration, true, ValueSlot::None>(),
    makePieces<kLights, true, ValueSlot::None>(),
    makePieces<kBladeBody, true, ValueSlot::None>(),
    makePieces<kDoubleBladeCutouts, true, ValueSlot::BladeTexture>(),
    makePieces<kSingleBladeCutouts, true, ValueSlot::BladeTexture>(),
    // The collar and the gem object end without a line feed: whatever
    // follows them in a scene continues their last line.
    makePieces<kBladeCollar, false, ValueSlot::BladeTexture>(),
    makePieces<kHaft, true, ValueSlot::HaftTexture>(),
    makePieces<kGemObject, false, ValueSlot::GemTexture>(),
}};
// clang-format on

// The pieces of the section at `index` of the enumeration; none for a value
// outside it.
constexpr SectionPieces sectionPieces(std::size_t index) {
    return index < kSectionPieces.size() ? kSectionPieces[index] : SectionPieces{};
}

inline std::string_view slotValue(ValueSlot slot, const AxeDesign& design) {
    switch (slot) {
        case ValueSlot::BackColor:
            return design.backColor;
        case ValueSlot::BladeTexture:
            return design.bladeTexture;
        case ValueSlot::HaftTexture:
            return design.haftTexture;
        case ValueSlot::GemTexture:
            return design.gemTexture;
        case ValueSlot::None:
            break;
    }
    return {};
}

}  // namespace torvek::detail
