#include "desktop/app_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/secrets.h"
#include "shell/fake_host.h"
#include "testing/peak_memory.h"
#include "testing/scoped_secret.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

TEST(StatusLevelFor, MapsTheTrimmedLowerCasedWord) {
    const std::pair<const char*, StatusLevel> cases[] = {
        {" RISK ", StatusLevel::red},
        {"", StatusLevel::yellow},
        {"Secure", StatusLevel::green},
        {"ok", StatusLevel::green},
        {"GREEN", StatusLevel::green},
        {"\tIsolated\n", StatusLevel::red},
        {"red", StatusLevel::red},
        {"\xC2\xA0ok\xE2\x80\x83", StatusLevel::green},  // no-break and em spaces are white space
        {"yellow", StatusLevel::yellow},
        {"warning", StatusLevel::yellow},
        {"critical", StatusLevel::yellow},
        {"o k", StatusLevel::yellow},
        {"secure!", StatusLevel::yellow},
        {"\xC4\xB0solated", StatusLevel::yellow},  // U+0130 lower-cases to "i" and a combining dot
        {"\xEF\xBC\xB2\xEF\xBC\xA9\xEF\xBC\xB3\xEF\xBC\xAB",
         StatusLevel::yellow},  // full-width RISK
    };
    for (const auto& [word, level] : cases)
        EXPECT_EQ(status_level_for(word), level) << word;
}

// Fails every change, as an icon whose tray host went away does.
struct RecordingTray final : TrayIcon {
    std::vector<RgbaImage>& pictures;
    std::vector<std::string>& tooltips;
    RecordingTray(std::vector<RgbaImage>& p, std::vector<std::string>& t)
        : pictures(p), tooltips(t) {}
    std::expected<void, std::string> set_picture(const RgbaImage& picture) override {
        pictures.push_back(picture);
        return std::unexpected(std::string("ignored"));
    }
    std::expected<void, std::string> set_tooltip(const std::string& text) override {
        tooltips.push_back(text);
        return std::unexpected(std::string("ignored"));
    }
};

class AppStatusTest : public ::testing::Test {
  protected:
    std::string call(std::string_view status) { return set_app_status(seams, *state, status); }
    std::string panic_log_text() {
        auto path = panic_log.path();
        return path && std::filesystem::exists(*path) ? testing::read_file(*path) : std::string();
    }

    testing::TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir / "tmp"};
    PanicLog panic_log{folders};
    std::ostringstream err;
    std::vector<StatusLevel> drawn;
    AppStatusSeams seams{panic_log, err, [this](StatusLevel level) {
                             drawn.push_back(level);
                             RgbaImage p;
                             p.width = static_cast<int>(level) + 1;
                             return p;
                         }};
    std::vector<std::string> tray_log;  // outlives the state, whose icon writes to it
    RuntimeUiStateHandle state = std::make_shared<RuntimeUiState>();
};

TEST_F(AppStatusTest, LogsEveryCallWithItsMapping) {
    std::filesystem::create_directories(dir / "tmp");
    const char* statuses[] = {"ok", "Secure", " risk", "RISK", "", "warning", "ok"};
    const char* logged[] = {"\"ok\" mapped=green", "\"Secure\" mapped=green",
                            "\"risk\" mapped=red", "\"RISK\" mapped=red",
                            "\"\" mapped=yellow",  "\"warning\" mapped=yellow",
                            "\"ok\" mapped=green"};
    for (const char* status : statuses)
        EXPECT_EQ(call(status), "ok");
    std::string panic_lines, err_lines;
    for (const char* line : logged) {
        panic_lines += std::string("[tray] set_app_status raw=") + line + "\n";
        err_lines += std::string("[orvexia][tray] set_app_status raw=") + line + "\n";
    }
    // The same level twice in a row is written twice: each call leaves its line.
    EXPECT_EQ(panic_log_text(), panic_lines);
    EXPECT_EQ(err.str(), err_lines);
    EXPECT_EQ(drawn.size(), 7u);
}

TEST_F(AppStatusTest, TheRawValueIsEscapedIntoOneLine) {
    std::filesystem::create_directories(dir / "tmp");
    call("  a\"b\\c\td\re\nf\x01g  ");
    EXPECT_EQ(panic_log_text(),
              "[tray] set_app_status raw=\"a\\\"b\\\\c\\td\\re\\nf\\u{1}g\" mapped=yellow\n");
}

// The page's text is cut as an audit field is (its first 3,990 bytes and "…")
// before anything else is done with it, so ten megabytes cost a short line and
// next to no memory.
TEST_F(AppStatusTest, ALongTextIsCutToOneShortLine) {
    std::filesystem::create_directories(dir / "tmp");
    const std::string huge = "  " + std::string(10 << 20, 'x') + "\t";
    std::string answered;
    const std::uint64_t growth = testing::peak_memory_growth([&] { answered = call(huge); });
    EXPECT_EQ(answered, "ok");
    const std::string logged =
        "set_app_status raw=\"" + std::string(3990, 'x') + "\xE2\x80\xA6\" mapped=yellow\n";
    EXPECT_EQ(panic_log_text(), "[tray] " + logged);
    EXPECT_EQ(err.str(), "[orvexia][tray] " + logged);
    EXPECT_LT(growth, 4 * testing::k_mebibyte);
    // At the bound nothing is cut.
    std::filesystem::remove(dir / "tmp" / k_panic_log_name);
    call(std::string(4000, 'y'));
    EXPECT_EQ(panic_log_text(),
              "[tray] set_app_status raw=\"" + std::string(4000, 'y') + "\" mapped=yellow\n");
}

// A registered secret in the page's text is blanked before the text is quoted
// (which would respell its quotes and backslashes) and before it is cut (which
// would leave the start of one that crosses the cut), on both streams: standard
// error is a log too.
TEST_F(AppStatusTest, NoSecretReachesEitherLineWhereverItStands) {
    std::filesystem::create_directories(dir / "tmp");
    const std::string token = "status tok\"en\\0123456789-abcdefghij";
    const testing::ScopedSecret registered(token);
    const std::string line = "set_app_status raw=\"[REDACTED]\" mapped=yellow\n";
    call(" " + token + "\n");
    EXPECT_EQ(panic_log_text(), "[tray] " + line);
    EXPECT_EQ(err.str(), "[orvexia][tray] " + line);
    for (std::size_t at = 3'970; at < 4'000; ++at) {
        std::filesystem::remove(dir / "tmp" / k_panic_log_name);
        err.str("");
        call(std::string(at, 'x') + token + std::string(100, 'y'));
        const std::string content = std::string(at, 'x') + "[REDACTED]" + std::string(100, 'y');
        const std::string logged =
            "set_app_status raw=\"" + content.substr(0, 3'990) + "\xE2\x80\xA6\" mapped=yellow\n";
        ASSERT_EQ(panic_log_text(), "[tray] " + logged) << "at " << at;
        ASSERT_EQ(err.str(), "[orvexia][tray] " + logged) << "at " << at;
    }
}

// The quoted text is what is cut, so its escapes count, and the cut never
// leaves an escape in part.
TEST_F(AppStatusTest, TheCutKeepsEveryEscapeWhole) {
    std::filesystem::create_directories(dir / "tmp");
    for (std::size_t at = 3'980; at < 3'992; ++at) {
        std::filesystem::remove(dir / "tmp" / k_panic_log_name);
        call(std::string(at, 'a') + "\x1b\"" + std::string(100, 'b'));
        const std::string content = std::string(at, 'a') + "\\u{1b}\\\"" + std::string(100, 'b');
        // At byte 3,990, or before an escape that would cross it.
        std::size_t cut = 3'990;
        if (at < 3'990 && at + 8 > 3'990)
            cut = at + 6 <= 3'990 ? at + 6 : at;
        EXPECT_EQ(panic_log_text(), "[tray] set_app_status raw=\"" + content.substr(0, cut) +
                                        "\xE2\x80\xA6\" mapped=yellow\n")
            << "at " << at;
    }
}

TEST_F(AppStatusTest, ChangesThePictureAndTooltipOfTheTrayWhenThereIsOne) {
    // No tray yet: answered all the same, nothing drawn onto anything.
    EXPECT_EQ(call("risk"), "ok");
    std::vector<RgbaImage> pictures;
    std::vector<std::string> tooltips;
    **state->tray.lock() = std::make_unique<RecordingTray>(pictures, tooltips);
    EXPECT_EQ(call("secure"), "ok");  // the icon's failures are ignored
    EXPECT_EQ(call("isolated"), "ok");
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].width, 1);  // green's picture
    EXPECT_EQ(pictures[1].width, 3);  // red's
    // A picture the host refused does not keep the words from following.
    EXPECT_EQ(tooltips, (std::vector<std::string>{"Orvexia \xE2\x80\x94 Protected",
                                                  "Orvexia \xE2\x80\x94 At risk"}));

    // A slot whose holder died is left alone.
    try {
        auto slot = state->tray.lock();
        throw std::runtime_error("holder died");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(call("ok"), "ok");
    EXPECT_EQ(pictures.size(), 2u);
    EXPECT_EQ(tooltips.size(), 2u);
}

// The words say what the colour means, level by level: only green says protected.
TEST_F(AppStatusTest, TheTooltipFollowsTheLevelOfEachWord) {
    **state->tray.lock() = std::make_unique<shell::testing::FakeTrayIcon>(tray_log);
    const std::string protected_text = "Orvexia \xE2\x80\x94 Protected";
    const std::string attention = "Orvexia \xE2\x80\x94 Needs attention";
    const std::string at_risk = "Orvexia \xE2\x80\x94 At risk";
    const std::pair<const char*, std::string> cases[] = {
        {"ok", protected_text},   {" GREEN ", protected_text}, {"secure", protected_text},
        {"red", at_risk},         {"Risk", at_risk},           {"isolated", at_risk},
        {"", attention},          {"yellow", attention},       {"warning", attention},
        {"protected", attention}, {"ok", protected_text},      {"ok", protected_text},
    };
    tray_log.clear();
    for (const auto& [word, tooltip] : cases) {
        EXPECT_EQ(call(word), "ok");
        // One picture and one tooltip a call, the same level twice included.
        EXPECT_EQ(tray_log.size(), 2u) << word;
        EXPECT_EQ(std::count(tray_log.begin(), tray_log.end(), "tooltip " + tooltip), 1)
            << "status \"" << word << "\"";
        tray_log.clear();
    }
}

}  // namespace
}  // namespace orvexia
