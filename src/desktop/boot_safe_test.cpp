/*
 * Checks the gate against a fake registration whose path and answer each test can set. The fake
 * also records the paths it is asked about, so a test can prove that no question was asked.
 */
#include "desktop/boot_safe.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

struct FakeRegistration final : AutostartRegistration {
    std::expected<std::string, std::string> exe = "C:\\Program Files\\Orvexia\\orvexia.exe";
    bool registered = false;
    mutable std::vector<std::string> asked;

    std::expected<std::string, std::string> current_exe_path() const override { return exe; }
    bool autostart_registered(const std::string& path) const override {
        asked.push_back(path);
        return registered;
    }
};

class BootSafeGateTest : public ::testing::Test {
  protected:
    // The flag is process-wide, so without this reset a test that sets it would leave boot-safe
    // mode on for the next one.
    void TearDown() override { set_boot_safe_mode(false); }
};

TEST_F(BootSafeGateTest, OutsideBootSafeModeAnswersTrueWithoutReadingTheRegistry) {
    FakeRegistration reg;
    EXPECT_TRUE(boot_safe_gate(reg));
    EXPECT_TRUE(reg.asked.empty());
}

TEST_F(BootSafeGateTest, InBootSafeModeRequiresThisExecutablesOwnRegistration) {
    set_boot_safe_mode(true);
    FakeRegistration reg;
    EXPECT_FALSE(boot_safe_gate(reg));
    reg.registered = true;
    EXPECT_TRUE(boot_safe_gate(reg));
    EXPECT_EQ(reg.asked, std::vector<std::string>(2, "C:\\Program Files\\Orvexia\\orvexia.exe"));
}

TEST_F(BootSafeGateTest, NoExecutablePathMeansNo) {
    set_boot_safe_mode(true);
    FakeRegistration reg;
    reg.exe = std::unexpected(std::string("current_exe: gone"));
    // Registered on purpose: the refusal can then come only from the missing path.
    reg.registered = true;
    EXPECT_FALSE(boot_safe_gate(reg));
    EXPECT_TRUE(reg.asked.empty());
}

}  // namespace
}  // namespace orvexia
