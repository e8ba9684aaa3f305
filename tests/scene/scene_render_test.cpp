// Renders Torvek's scenes with the real POV-Ray, tiny, to prove that they
// parse and make a picture: the four variants with the initial design, and
// every entry of every choice list in its slot. Scenes find "jewels.inc"
// through the library path, pointed at the project's include folder.
//
// All selected renders are started before the first test, several at a
// time (a renderer spends most of its run waiting), and each test then
// checks its own outcome.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "scene/AxeDesign.h"
#include "scene/ChoiceLists.h"
#include "scene/SceneGenerator.h"
#include "tests/scene/povray_runner.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using render::RenderOutcome;

constexpr int kWidth = 24;
constexpr int kHeight = 18;

struct RenderCase {
    std::string group;  // which list or set the case comes from
    std::string name;   // a test name made from the entry
    AxeDesign design;
    bool withIncludeFolder = true;

    std::string key() const { return group + "/" + name; }
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.key(); }

AxeDesign designOf(BladeType bladeType, bool gemOnTop) {
    AxeDesign design;
    design.bladeType = bladeType;
    design.gemOnTop = gemOnTop;
    return design;
}

// "Brushed_Aluminum" -> "Brushed_Aluminum", " T_Wood1 " -> "T_Wood1".
std::string identifierOf(std::string_view entry) {
    std::string name;
    for (char c : entry) {
        const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (word) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "Empty" : name;
}

// One case per list entry, the entry put into the design's slot. An entry
// that stands in the list twice gets its position added to its name.
template <typename Setter>
std::vector<RenderCase> listCases(const std::string& group,
                                  std::span<const std::string_view> entries, AxeDesign base,
                                  Setter put) {
    std::vector<RenderCase> cases;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string name = identifierOf(entries[i]);
        if (!taken.insert(name).second) name += "_entry" + std::to_string(i + 1);
        AxeDesign design = base;
        put(design, std::string(entries[i]));
        cases.push_back({group, name, design});
    }
    return cases;
}

std::vector<RenderCase> variantCases() {
    return {
        {"Variants", "SingleWithGem", designOf(BladeType::Single, true)},
        {"Variants", "SingleWithoutGem", designOf(BladeType::Single, false)},
        {"Variants", "DoubleWithGem", designOf(BladeType::Double, true)},
        {"Variants", "DoubleWithoutGem", designOf(BladeType::Double, false)},
    };
}

std::vector<RenderCase> bladeTextureCases() {
    return listCases("BladeTextures", ChoiceLists::bladeTextures(),
                     designOf(BladeType::Single, false),
                     [](AxeDesign& d, std::string v) { d.bladeTexture = std::move(v); });
}

std::vector<RenderCase> backColorCases() {
    return listCases("BackColors", ChoiceLists::backColors(), designOf(BladeType::Single, false),
                     [](AxeDesign& d, std::string v) { d.backColor = std::move(v); });
}

std::vector<RenderCase> haftTextureCases() {
    return listCases("HaftTextures", ChoiceLists::haftTextures(),
                     designOf(BladeType::Single, false),
                     [](AxeDesign& d, std::string v) { d.haftTexture = std::move(v); });
}

std::vector<RenderCase> gemTextureCases() {
    return listCases("GemTextures", ChoiceLists::gemTextures(), designOf(BladeType::Double, true),
                     [](AxeDesign& d, std::string v) { d.gemTexture = std::move(v); });
}

// Scenes that must NOT render, to show that a failure is caught at all.
std::vector<RenderCase> brokenCases() {
    AxeDesign unknownTexture = designOf(BladeType::Single, false);
    unknownTexture.bladeTexture = "No_Such_Texture";
    AxeDesign unknownGem = designOf(BladeType::Double, true);
    unknownGem.gemTexture = "No_Such_Gem";
    RenderCase noIncludeFolder{"Broken", "GemSceneWithoutIncludeFolder",
                               designOf(BladeType::Single, true)};
    noIncludeFolder.withIncludeFolder = false;
    return {
        {"Broken", "UnknownBladeTexture", unknownTexture},
        {"Broken", "UnknownGemTexture", unknownGem},
        noIncludeFolder,
    };
}

std::vector<RenderCase> allCases() {
    std::vector<RenderCase> all;
    for (auto make : {variantCases, bladeTextureCases, backColorCases, haftTextureCases,
                      gemTextureCases, brokenCases}) {
        std::vector<RenderCase> part = make();
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Renders every case that the run selected, once, before the first test.
class RenderRun : public ::testing::Environment {
public:
    static const std::string& problem() { return problem_; }

    static const RenderOutcome* outcomeFor(const RenderCase& c) {
        const auto it = outcomes_.find(c.key());
        return it == outcomes_.end() ? nullptr : &it->second;
    }

    void SetUp() override {
        const std::string povray = render::findOnPath("povray");
        if (povray.empty()) {
            problem_ = "povray is not on PATH: install Debian's povray and povray-includes";
            return;
        }
        const std::optional<fs::path> root = makeTemporaryFolder();
        if (!root) {
            problem_ = "cannot make a temporary folder under " + fs::temp_directory_path().string();
            return;
        }
        root_ = *root;

        const std::set<std::string> selected = selectedKeys();
        std::vector<RenderCase> cases;
        std::vector<render::RenderJob> jobs;
        for (const RenderCase& c : allCases()) {
            if (selected.count(c.key()) == 0) continue;
            const fs::path folder = root_ / std::to_string(jobs.size());
            fs::create_directory(folder);
            const fs::path library = c.withIncludeFolder ? fs::path(TORVEK_POVRAY_INCLUDE_DIR) : "";
            jobs.push_back({folder, SceneGenerator::composeScene(c.design).value_or(""), library});
            cases.push_back(c);
        }

        render::RenderOptions options;
        options.povray = povray;
        options.width = kWidth;
        options.height = kHeight;
        const std::vector<RenderOutcome> outcomes = render::renderAll(jobs, options);
        for (std::size_t i = 0; i < cases.size(); ++i) outcomes_[cases[i].key()] = outcomes[i];
    }

    void TearDown() override {
        if (root_.empty()) return;
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    // Each render runs in a folder of its own under the system's temporary
    // folder (/tmp unless TMPDIR says otherwise), which is also the
    // renderer's working directory. POV-Ray's stock povray.conf permits
    // reading and writing below /tmp and in the working directory, so this
    // holds even where its "restricted" setting is enforced; Debian's 3.7.0
    // reads the file but does not enforce that setting, so no option is
    // needed to read the include folder either. Should a renderer refuse a
    // file, its "not permitted" line fails the test.
    static std::optional<fs::path> makeTemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "torvek-render-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
        return fs::path(pattern);
    }

    static std::set<std::string> selectedKeys() {
        std::set<std::string> keys;
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& info = *suite.GetTestInfo(t);
                if (info.should_run() && info.value_param() != nullptr)
                    keys.insert(info.value_param());
            }
        }
        return keys;
    }

    static inline std::string problem_;
    static inline fs::path root_;
    static inline std::map<std::string, RenderOutcome> outcomes_;
};

[[maybe_unused]] ::testing::Environment* const kRenderRun =
    ::testing::AddGlobalTestEnvironment(new RenderRun);

std::string report(const RenderOutcome& outcome) {
    std::ostringstream out;
    if (!outcome.started) out << "povray could not be started; ";
    out << "povray exit code " << outcome.exitCode;
    if (outcome.signal != 0) out << ", ended by signal " << outcome.signal;
    if (outcome.timedOut) out << ", timed out";
    if (!outcome.png.valid) out << ", no PNG picture written";
    for (const std::string& line : outcome.errors) out << "\n  " << line;
    if (outcome.errors.empty() && outcome.exitCode != 0) out << "\n" << outcome.log;
    return out.str();
}

class SceneRenders : public ::testing::TestWithParam<RenderCase> {};

TEST_P(SceneRenders, ParsesAndMakesAPicture) {
    ASSERT_TRUE(RenderRun::problem().empty()) << RenderRun::problem();
    // An empty scene would render too, and prove nothing.
    ASSERT_TRUE(SceneGenerator::composeScene(GetParam().design).has_value());
    const RenderOutcome* outcome = RenderRun::outcomeFor(GetParam());
    ASSERT_NE(outcome, nullptr);
    ASSERT_TRUE(outcome->rendered()) << report(*outcome);
    EXPECT_EQ(outcome->png.width, unsigned{kWidth});
    EXPECT_EQ(outcome->png.height, unsigned{kHeight});
}

std::string caseName(const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Variants, SceneRenders, ::testing::ValuesIn(variantCases()), caseName);
INSTANTIATE_TEST_SUITE_P(BladeTextures, SceneRenders, ::testing::ValuesIn(bladeTextureCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(BackColors, SceneRenders, ::testing::ValuesIn(backColorCases()), caseName);
INSTANTIATE_TEST_SUITE_P(HaftTextures, SceneRenders, ::testing::ValuesIn(haftTextureCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(GemTextures, SceneRenders, ::testing::ValuesIn(gemTextureCases()),
                         caseName);

// The checks above are only worth something if a broken scene fails them.
class BrokenSceneFails : public ::testing::TestWithParam<RenderCase> {};

TEST_P(BrokenSceneFails, WithAParseError) {
    ASSERT_TRUE(RenderRun::problem().empty()) << RenderRun::problem();
    const RenderOutcome* outcome = RenderRun::outcomeFor(GetParam());
    ASSERT_NE(outcome, nullptr);
    ASSERT_TRUE(outcome->started);
    EXPECT_FALSE(outcome->rendered());
    EXPECT_NE(outcome->exitCode, 0);
    EXPECT_FALSE(outcome->errors.empty()) << "no error line found in:\n" << outcome->log;
}

INSTANTIATE_TEST_SUITE_P(Broken, BrokenSceneFails, ::testing::ValuesIn(brokenCases()), caseName);

}  // namespace
}  // namespace torvek
