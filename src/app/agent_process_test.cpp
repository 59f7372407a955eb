// Runs the real agent executable.
#include <gtest/gtest.h>

#include "platform/process_runner.h"
#include "platform/registry.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::TempDir;
using testing::write_file;

std::filesystem::path agent() {
    const char* dir = std::getenv("ORVEXIA_TEST_BIN_DIR");
    return std::filesystem::path(dir ? dir : "build/bin") / "orvexia-agent";
}

ProcessRequest isolated(const TempDir& dir, std::vector<std::string> args) {
    ProcessRequest r;
    r.args = std::move(args);
    r.timeout = std::chrono::seconds(20);
    r.env_overrides = {{"LOCALAPPDATA", (dir / "lad").string()},
                       {"APPDATA", (dir / "roaming").string()},
                       {"TMPDIR", (dir / "tmp").string()},
                       {"ORVEXIA_STANDIN_TOOLS_DIR", std::nullopt},
                       {"ORVEXIA_SKIP_AUTO_ELEVATE", "1"}};
    return r;
}

TEST(AgentProcess, BootSafeStartWithAutostartOffCleansUpAndEndsWithZero) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    // What a logon start finds: its Run value and approval, and an old version's value.
    FixedKnownFolders folders{dir / "lad", dir / "tmp"};
    {
        FileRegistry registry(standin_registry_store(folders));
        auto run = registry.create_key("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
        ASSERT_TRUE(run) << run.error();
        ASSERT_TRUE((*run)->set("com.velmora.agent", {reg_type::sz, registry_text_bytes("agent --boot-safe")}));
        ASSERT_TRUE((*run)->set("Orvexia", {reg_type::sz, registry_text_bytes("old.exe")}));
        auto approved =
            registry.create_key("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
        ASSERT_TRUE(approved);
        ASSERT_TRUE((*approved)->set("com.velmora.agent", {reg_type::binary, std::string("\x02", 1)}));
    }
    const auto out = run_executable(agent(), isolated(dir, {"--boot-safe", "--minimized"}));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit_code, 0);
    auto image = FileRegistry(standin_registry_store(folders)).load();
    ASSERT_TRUE(image) << image.error();
    for (const auto& [path, key] : image->keys()) EXPECT_TRUE(key.values.empty()) << key.path;
    EXPECT_EQ(testing::read_file(dir / "lad" / "com.velmora.agent" / "autostart-user-enabled.txt"), "0");
    // No audit initialisation, no window, no boot line.
    EXPECT_FALSE(std::filesystem::exists(dir / "lad" / "Orvexia" / "logs" / "audit.log"));
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp" / "orvexia-panic.log"));
}

TEST(AgentProcess, BootSafeStartWithAutostartOnDoesNotEndEarly) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    write_file(dir / "lad" / "com.velmora.agent" / "autostart-user-enabled.txt", "1\n");
    auto request = isolated(dir, {"--boot-safe"});
    // Without a display the window cannot open and the start ends by itself.
    request.timeout = std::chrono::seconds(30);
    request.env_overrides["DISPLAY"] = std::nullopt;
    request.env_overrides["WAYLAND_DISPLAY"] = std::nullopt;
    const auto out = run_executable(agent(), request);
    ASSERT_TRUE(out) << out.error();
    // It went on to the normal start, which opens the audit log first.
    const std::string audit = testing::read_file(dir / "lad" / "Orvexia" / "logs" / "audit.log");
    EXPECT_NE(audit.find("\tINFO\tlifecycle\tapplication_start (run)\n"), std::string::npos) << audit;
}

}  // namespace
}  // namespace orvexia
