#include "core/panic_log.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/secrets.h"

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

// The entry is the caller's whole text, so all of it is redacted, in one pass:
// a pass for each secret over a 10 MB text takes seconds.
TEST(PanicLog, ATenMegabyteTextWithASecretIsRedactedInOnePass) {
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    const std::string secret = "s3cr3t-agent-value";
    register_secret(secret);
    std::string text, expected;
    while (text.size() < 10'000'000) {
        text += std::string(100, 'x') + secret;
        expected += std::string(100, 'x') + "[REDACTED]";
    }
    const auto start = std::chrono::steady_clock::now();
    PanicLog{folders}.append(text);
    const auto took = std::chrono::steady_clock::now() - start;
    clear_registered_secrets();
    EXPECT_LT(took, std::chrono::seconds(1));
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
