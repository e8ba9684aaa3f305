/*
 * Holds four fixed tables of names and hands each out as a read-only span. The tables are
 * constexpr and live as long as the program, as do the literals behind their views, so a caller
 * may keep a span or a name without copying it. Nothing changes at run time, so the calls may come
 * in any order.
 */
#include "scene/ChoiceLists.h"

#include <array>

namespace torvek {

namespace {

// The names offered by the four combo boxes, in the order the window shows
// them. "Brushed_Aluminum" is offered twice on purpose; the haft names carry
// a blank on each side.
// clang-format off
constexpr std::array<std::string_view, 37> kBladeTextures = {
    "NBglass",
    "NBoldglass",
    "NBwinebottle",
    "NBbeerbottle",
    "Ruby_Glass",
    "Dark_Green_Glass",
    "Yellow_Glass",
    "Orange_Glass",
    "Vicks_Bottle_Glass",
    "Soft_Silver",
    "New_Penny",
    "Tinny_Brass",
    "Gold_Nugget",
    "Aluminum",
    "Bright_Bronze",
    "Lightening1",
    "Lightening2",
    "Brushed_Aluminum",
    "Starfield",
    "Shadow_Clouds",
    "Brass_Metal",
    "Bronze_Metal",
    "Gold_Metal",
    "Silver_Metal",
    "Copper_Metal",
    "Chrome_Metal",
    "Polished_Chrome",
    "Polished_Brass",
    "New_Brass",
    "Spun_Brass",
    "Brushed_Aluminum",
    "Silver1",
    "Silver2",
    "Silver3",
    "Brass_Valley",
    "Rust",
    "Rusty_Iron",
};

// A chosen colour replaces the mark in "background {color $}", so "Blue" gives "background {color
// Blue}".
constexpr std::array<std::string_view, 9> kBackColors = {
    "White",
    "Black",
    "Blue",
    "Green",
    "Yellow",
    "Red",
    "Orange",
    "Silver",
    "Gold",
};

// The blanks are part of the names and the scene code does not trim them: " T_Wood1 " turns
// "texture {$ rotate 80*x}}" into "texture { T_Wood1  rotate 80*x}}".
constexpr std::array<std::string_view, 34> kHaftTextures = {
    " T_Wood1 ",
    " T_Wood2 ",
    " T_Wood3 ",
    " T_Wood4 ",
    " T_Wood5 ",
    " T_Wood6 ",
    " T_Wood7 ",
    " T_Wood8 ",
    " T_Wood9 ",
    " T_Wood10 ",
    " T_Wood11 ",
    " T_Wood12 ",
    " T_Wood13 ",
    " T_Wood14 ",
    " T_Wood15 ",
    " T_Wood16 ",
    " T_Wood17 ",
    " T_Wood18 ",
    " T_Wood19 ",
    " T_Wood20 ",
    " T_Wood21 ",
    " T_Wood22 ",
    " T_Wood23 ",
    " T_Wood24 ",
    " T_Wood25 ",
    " T_Wood26 ",
    " T_Wood27 ",
    " T_Wood28 ",
    " T_Wood29 ",
    " T_Wood30 ",
    " T_Wood31 ",
    " T_Wood32 ",
    " T_Wood33 ",
    " T_Wood34 ",
};

// The length is spelled out: a surplus name fails to compile, but a missing one leaves an empty
// view at the end, so change the number together with the list.
constexpr std::array<std::string_view, 18> kGemTextures = {
    "WhiteOpal",
    "BlackOpal",
    "FireOpal",
    "Diamond",
    "Peridot",
    "Amethyst",
    "Garnet",
    "Ruby",
    "Topaz",
    "BlueTopaz",
    "CreamPearl",
    "PinkPearl",
    "WhitePearl",
    "BlackPearl",
    "Obsidian",
    "PaleEmerald",
    "MalachitePolished",
    "Malachite",
};
// clang-format on

}  // namespace

std::span<const std::string_view> ChoiceLists::bladeTextures() { return kBladeTextures; }

std::span<const std::string_view> ChoiceLists::backColors() { return kBackColors; }

std::span<const std::string_view> ChoiceLists::haftTextures() { return kHaftTextures; }

std::span<const std::string_view> ChoiceLists::gemTextures() { return kGemTextures; }

}  // namespace torvek
