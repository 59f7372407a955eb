#include "core/panic_log.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "core/secrets.h"
#include "core/standard_error.h"
#include "platform/test_support.h"
#include "testing/cost_ratio.h"
#include "testing/shown_escaped.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(PanicLog, AppendsTheTextAndOneLineFeedUnchanged) {
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    PanicLog log{folders};
    log.append("panicked at src/a.cpp:1:2:\nboom");
    log.append("");
    log.append("ends with newline\n");
    EXPECT_EQ(read_file(dir / k_panic_log_name),
              "panicked at src/a.cpp:1:2:\nboom\n\nends with newline\n\n");
    EXPECT_EQ(
        std::filesystem::status(dir / k_panic_log_name).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Panic messages, tool output and other outside text reach the panic log and
// standard error, so both write what could hide or rewrite the text around it
// visibly: every control but the line feed and the tab (an entry spans lines),
// every separator and format character, a carriage return unless a line feed
// follows it (a Windows tool's line end, whose return is dropped), and each
// byte that is not UTF-8.
TEST(VisibleLogText, ThePanicLogAndStandardErrorWriteEveryHidingCharacterVisibly) {
    std::vector<std::pair<std::string, std::string>> cases = {
        {"line\nnext\tcolumn", "line\nnext\tcolumn"},
        {"tool line\r\nnext\r\n", "tool line\nnext\n"},
        {"over\rwritten", "over\\u{d}written"},
        {"ends\r", "ends\\u{d}"},
        {"\r\r\n", "\\u{d}\n"},
        {"csi \x9b"
         "2J",
         "csi \\x9b2J"},
        {"cut \xc3", "cut \\xc3"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"cut key \xf0\x9f\x94", "cut key \\xf0\\x9f\\x94"},
        {"\xff\xfe", "\\xff\\xfe"},
    };
    for (const std::uint32_t cp : testing::k_shown_escaped) {
        if (cp != '\n' && cp != '\t' && cp != '\r')
            cases.emplace_back("a" + testing::utf8_of(cp) + "b",
                               "a" + testing::visible_escape_of(cp) + "b");
    }
    for (const std::uint32_t cp : testing::k_shown_as_they_are) {
        const std::string text = "a" + testing::utf8_of(cp) + "b";
        cases.emplace_back(text, text);
    }
    for (const auto& [text, written] : cases) {
        SCOPED_TRACE(written);
        TempDir dir;
        FixedKnownFolders folders{dir / "lad", dir.path()};
        PanicLog{folders}.append(text);
        EXPECT_EQ(read_file(dir / k_panic_log_name), written + "\n");

        std::stringbuf target;
        RedactedLineBuffer buffer{target};
        std::ostream err{&buffer};
        // The line's own end after a text, not a carriage return's line feed.
        err << text << " end\n";
        EXPECT_EQ(target.str(), written + " end\n");
    }
}

TEST(PanicLog, EntriesAccumulateAcrossRuns) {
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    PanicLog{folders}.append("first run");
    PanicLog{folders}.append("second run");
    EXPECT_EQ(read_file(dir / k_panic_log_name), "first run\nsecond run\n");
}

TEST(PanicLog, KeepsOneOlderGenerationAboveTheThreshold) {
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    PanicLog log{folders};
    const auto file = dir / k_panic_log_name;
    write_file(file, "");
    std::filesystem::resize_file(file, k_panic_log_rotate_above_bytes);
    log.append("at the threshold");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".1"));
    log.append("above it");
    EXPECT_EQ(std::filesystem::file_size(file.string() + ".1"),
              k_panic_log_rotate_above_bytes + std::string("at the threshold\n").size());
    EXPECT_EQ(read_file(file), "above it\n");
}

// The entry is the caller's whole text, so all of it is redacted, in one pass
// whose cost grows with the text's length and no faster: ten times the text
// costs about ten times as much (a rescan for each secret found would make it a
// hundred, and far more at this many secrets). The pass is timed apart from the
// file write: how long the system takes to take in ten fresh megabytes (page
// faults, the page cache) grows faster than the size on some machines, and is
// not the log's to answer for.
TEST(PanicLog, ALongTextWithSecretsIsRedactedInOnePass) {
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    const std::string secret = "s3cr3t-agent-value";
    register_secret(secret);
    std::map<std::size_t, std::string> texts;
    std::string expected;
    for (const std::size_t size : {1'000'000u, 10'000'000u}) {
        std::string& text = texts[size];
        expected.clear();
        while (text.size() < size) {
            text += std::string(100, 'x') + secret;
            expected += std::string(100, 'x') + "[REDACTED]";
        }
    }
    const double ratio = testing::cost_ratio(
        [&](std::size_t size) { EXPECT_FALSE(redact_secrets(texts[size]).empty()); }, 1'000'000,
        10'000'000);
    PanicLog{folders}.append(texts[10'000'000]);
    clear_registered_secrets();
    EXPECT_LT(ratio, 30.0);
    EXPECT_TRUE(read_file(dir / k_panic_log_name) == expected + "\n");
}

TEST(PanicLog, MissingOrUnusableTemporaryFolderIsSilent) {
    TempDir dir;
    FixedKnownFolders missing{dir / "lad", dir / "does" / "not" / "exist"};
    PanicLog{missing}.append("lost");
    FixedKnownFolders none{dir / "lad", {}};
    PanicLog{none}.append("lost");
    EXPECT_FALSE(std::filesystem::exists(dir / "does"));
}

// In a shared temporary folder another user may have made the file first: the
// agent's lines never land in it.
TEST(PanicLog, LeavesAFileAnotherUserMadeAlone) {
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    write_file(dir / k_panic_log_name, "theirs\n");
    if (!testing::give_to_another_user(dir / k_panic_log_name))
        GTEST_SKIP() << "this user cannot give a file away";
    PanicLog{folders}.append("ours");
    EXPECT_EQ(read_file(dir / k_panic_log_name), "theirs\n");
}

// Like the audit log, it writes a URL without its user information.
TEST(PanicLog, WritesAUrlWithoutItsUserInformation) {
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    PanicLog{folders}.append("request to https://svc:pw@portal.example/api failed\nat line 2");
    EXPECT_EQ(read_file(dir / k_panic_log_name),
              "request to https://portal.example/api failed\nat line 2\n");
}

TEST(PanicLog, DoesNotFollowAPlantedLink) {
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    write_file(dir / "victim", "keep me\n");
    std::filesystem::create_symlink(dir / "victim", dir / k_panic_log_name);
    PanicLog{folders}.append("redirected?");
    EXPECT_EQ(read_file(dir / "victim"), "keep me\n");
}

}  // namespace
}  // namespace orvexia
