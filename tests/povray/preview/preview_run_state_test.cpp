// What each event does to a preview povray in each state: the whole table,
// written out here row by row from what the renderer is to do, not read
// from the renderer's own table.

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "povray/preview/PreviewRunState.h"

namespace {

using torvek::nextState;
using torvek::PreviewRunEvent;
using torvek::PreviewRunState;

constexpr std::array kEvents = {
    PreviewRunEvent::SceneWritten, PreviewRunEvent::SceneOpened, PreviewRunEvent::EventsLost,
    PreviewRunEvent::PictureTaken, PreviewRunEvent::TimeLimit,   PreviewRunEvent::OpenLimit,
    PreviewRunEvent::Ended,        PreviewRunEvent::PovrayEnded,
};

// One letter a state: W waiting, F fed, R rendering, O overtime, E ending,
// G gone.
PreviewRunState stateOf(char letter) {
    switch (letter) {
        case 'W':
            return PreviewRunState::Waiting;
        case 'F':
            return PreviewRunState::Fed;
        case 'R':
            return PreviewRunState::Rendering;
        case 'O':
            return PreviewRunState::Overtime;
        case 'E':
            return PreviewRunState::Ending;
        default:
            return PreviewRunState::Gone;
    }
}

struct Row {
    const char* name;
    char state;
    // After each event of kEvents, in that order: scene written, scene
    // opened, events lost, picture taken, time limit, open limit, ended,
    // povray ended.
    const char* after;
};

// clang-format off
const Row kRows[] = {
    // A povray started ahead takes a scene, or is replaced, however long
    // it waits; the events of a render mean nothing to it yet.
    {"waiting",   'W', "FWWWWWEG"},
    // Fed: opening the scene (or lost events) makes it render; its picture
    // may come before the open is seen; the open limit gives it up, the
    // time limit counts from the scene.
    {"fed",       'F', "FRREOEEG"},
    // Rendering: a picture ends it, the time limit makes it overtime.
    {"rendering", 'R', "RRREOREG"},
    // Overtime: killed, but a whole picture that came first is still taken.
    {"overtime",  'O', "OOOEOOEG"},
    // Ending: nothing moves it on but its end.
    {"ending",    'E', "EEEEEEEG"},
    {"gone",      'G', "GGGGGGGG"},
};
// clang-format on

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class PreviewRunStateTable : public ::testing::TestWithParam<Row> {};

TEST_P(PreviewRunStateTable, eachEventMovesItOnAsTheTableSays) {
    const Row& row = GetParam();
    ASSERT_EQ(std::string(row.after).size(), kEvents.size());
    for (std::size_t i = 0; i < kEvents.size(); ++i) {
        EXPECT_EQ(nextState(stateOf(row.state), kEvents[i]), stateOf(row.after[i]))
            << row.name << ", event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PreviewRunStateTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a povray with a scene has a render whose outcome is still to be told.
TEST(PreviewRunStateTest, onlyFedRenderingAndOvertimeRenderARequest) {
    EXPECT_FALSE(torvek::rendersRequest(PreviewRunState::Waiting));
    EXPECT_TRUE(torvek::rendersRequest(PreviewRunState::Fed));
    EXPECT_TRUE(torvek::rendersRequest(PreviewRunState::Rendering));
    EXPECT_TRUE(torvek::rendersRequest(PreviewRunState::Overtime));
    EXPECT_FALSE(torvek::rendersRequest(PreviewRunState::Ending));
    EXPECT_FALSE(torvek::rendersRequest(PreviewRunState::Gone));
}

}  // namespace
