#include "app/boot_safe.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace orvexia {
namespace {

struct FakeRegistration final : AutostartRegistration {
    std::expected<std::string, std::string> exe = "C:\\Program Files\\Orvexia\\orvexia.exe";
    std::optional<std::string> run_value;
    std::optional<std::string> approval;
    mutable int registry_reads = 0;

    std::expected<std::string, std::string> current_exe_path() const override { return exe; }
    bool autostart_registered(const std::string& path) const override {
        ++registry_reads;
        return autostart_entry_matches(run_value, path, approval);
    }
};

class BootSafeGateTest : public ::testing::Test {
protected:
    void TearDown() override { set_boot_safe_mode(false); }
};

TEST_F(BootSafeGateTest, OutsideBootSafeModeAnswersTrueWithoutReadingTheRegistry) {
    FakeRegistration reg;
    EXPECT_TRUE(boot_safe_gate(reg));
    EXPECT_EQ(reg.registry_reads, 0);
}

TEST_F(BootSafeGateTest, InBootSafeModeRequiresOurOwnApprovedEntry) {
    set_boot_safe_mode(true);
    const std::string ours = "\"C:\\Program Files\\Orvexia\\orvexia.exe\" --boot-safe --minimized";
    const struct {
        const char* what;
        std::optional<std::string> run_value;
        std::optional<std::string> approval;
        bool gate;
    } cases[] = {
        {"registered, approval unreadable", ours, std::nullopt, true},
        {"approved (first byte 2)", ours, std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12), true},
        {"path in other letter case", "\"c:\\PROGRAM FILES\\orvexia\\ORVEXIA.EXE\" --boot-safe",
         std::nullopt, true},
        {"disabled by the user (first byte 3)", ours, std::string("\x03\0\0\0", 4), false},
        {"empty approval", ours, std::string(), false},
        {"no Run value", std::nullopt, std::nullopt, false},
        {"another copy", "\"D:\\Old\\orvexia.exe\" --boot-safe", std::nullopt, false},
        // Substring match on purpose: a longer path that contains ours still counts.
        {"longer path", "\"C:\\Program Files\\Orvexia\\orvexia.exe.old\"", std::nullopt, true},
    };
    for (const auto& c : cases) {
        FakeRegistration reg;
        reg.run_value = c.run_value;
        reg.approval = c.approval;
        EXPECT_EQ(boot_safe_gate(reg), c.gate) << c.what;
    }
}

TEST_F(BootSafeGateTest, NoExecutablePathMeansNo) {
    set_boot_safe_mode(true);
    FakeRegistration reg;
    reg.exe = std::unexpected(std::string("current_exe: gone"));
    reg.run_value = "anything";
    EXPECT_FALSE(boot_safe_gate(reg));
}

TEST(AutostartUserEnabled, OnOnlyWhenTheTrimmedTextIsOne) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"1", true}, {" 1\r\n", true}, {"0", false}, {"", false},
        {"true", false}, {"11", false}, {std::nullopt, false},
    };
    for (const auto& [content, on] : cases) {
        testing::TempDir dir;
        FixedKnownFolders folders{dir.path(), dir.path()};
        if (content) testing::write_file(dir / "com.velmora.agent" / "autostart-user-enabled.txt", *content);
        EXPECT_EQ(autostart_user_enabled(folders), on) << content.value_or("<missing>");
    }
}

}  // namespace
}  // namespace orvexia
