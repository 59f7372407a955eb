// Runs the real agent executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/process_runner.h"
#include "platform/registry.h"
#include "platform/test_support.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::TempDir;
using testing::write_file;

std::filesystem::path bin_dir() {
    const char* dir = std::getenv("ORVEXIA_TEST_BIN_DIR");
    return dir ? dir : "build/bin";
}

std::filesystem::path agent() {
    return bin_dir() / "orvexia-agent";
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

// The windowless sync pays for nothing of the window: the dynamic loader's own
// record of every library it maps (needed or opened later) names no GTK, WebKit,
// tray or notification library, for a run that goes as far as its transfer.
TEST(AgentProcess, BackgroundModeLoadsNoUiLibrary) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    write_file(dir / "lad" / "com.velmora.agent" / "portal-device-id.txt", "dev-1\n");
    write_file(dir / "lad" / "com.velmora.agent" / "portal-agent-sync-url.txt",
               "https://127.0.0.1:1/api/agent/sync\n");
    auto request = isolated(dir, {"--orvexia-background-sync"});
    request.timeout = std::chrono::seconds(30);
    request.env_overrides["LD_DEBUG"] = "files";
    request.env_overrides["DISPLAY"] = std::nullopt;
    request.env_overrides["WAYLAND_DISPLAY"] = std::nullopt;
    const auto out = run_executable(agent(), request);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit_code, 1) << out->stderr_text;
    std::vector<std::string> loaded;
    std::istringstream lines(out->stderr_text);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("file=");
        if (at != std::string::npos)
            loaded.push_back(line.substr(at + 5, line.find_first_of(" ;", at) - at - 5));
    }
    // The record is there: the transfer's library was mapped.
    EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), [](const std::string& l) {
        return l.starts_with("libcurl");
    })) << out->stderr_text.substr(0, 2000);
    for (const auto& library : loaded) {
        for (const char* ui : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libayatana",
                               "libappindicator", "libnotify", "orvexia-desktop-host"})
            EXPECT_FALSE(library.starts_with(ui)) << library;
    }
}

// Standard error is a log: the agent's lines go out without a stored secret (the
// entry registers them before anything runs) or a URL's user information; here
// the portal client's notice of its extra roots, which quotes the path as given.
TEST(AgentProcess, StandardErrorIsWrittenAsALog) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    const std::string token = "mgr-session-0123456789abcdefghij";
    auto store = isolated(dir, {"store_manager_session_token", R"({"token":")" + token + R"("})"});
    const auto stored = run_executable(bin_dir() / "orvexia-invoke", store);
    ASSERT_TRUE(stored && stored->exit_code == 0);
    write_file(dir / "lad" / "com.velmora.agent" / "portal-device-id.txt", "dev-1\n");
    write_file(dir / "lad" / "com.velmora.agent" / "portal-agent-sync-url.txt",
               "https://127.0.0.1:1/api/agent/sync\n");
    auto request = isolated(dir, {"--orvexia-background-sync"});
    const std::string roots = dir.path().string() + "/" + token + "/https://svc:Secret9@host/r.pem";
    request.env_overrides["ORVEXIA_EXTRA_TLS_ROOTS"] = roots;
    const auto out = run_executable(agent(), request);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit_code, 1) << out->stderr_text;
    EXPECT_NE(out->stderr_text.find("ORVEXIA_EXTRA_TLS_ROOTS=\"" + dir.path().string() +
                                    "/[REDACTED]/https://host/r.pem\""),
              std::string::npos)
        << out->stderr_text;
    EXPECT_EQ(out->stderr_text.find(token), std::string::npos) << out->stderr_text;
    EXPECT_EQ(out->stderr_text.find("Secret9"), std::string::npos) << out->stderr_text;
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
        ASSERT_TRUE((*run)->set("com.velmora.agent",
                                {reg_type::sz, registry_text_bytes("agent --boot-safe")}));
        ASSERT_TRUE((*run)->set("Orvexia", {reg_type::sz, registry_text_bytes("old.exe")}));
        auto approved = registry.create_key(
            "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
        ASSERT_TRUE(approved);
        ASSERT_TRUE(
            (*approved)->set("com.velmora.agent", {reg_type::binary, std::string("\x02", 1)}));
    }
    const auto out = run_executable(agent(), isolated(dir, {"--boot-safe", "--minimized"}));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit_code, 0);
    auto image = FileRegistry(standin_registry_store(folders)).load();
    ASSERT_TRUE(image) << image.error();
    for (const auto& [path, key] : image->keys())
        EXPECT_TRUE(key.values.empty()) << key.path;
    EXPECT_EQ(testing::read_file(dir / "lad" / "com.velmora.agent" / "autostart-user-enabled.txt"),
              "0");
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
    EXPECT_NE(audit.find("\tINFO\tlifecycle\tapplication_start (run)\n"), std::string::npos)
        << audit;
}

// A write killed between creating its temporary and renaming it leaves the
// temporary behind; one of authd.pass holds the enrolment password in the
// clear, one of the installer download up to its whole size. The next start
// removes those nobody holds, in the data folder with its installer folder, the
// stand-in registry's folder and the Wazuh agent's folder, and nothing else.
TEST(AgentProcess, AStartRemovesTheTemporariesOfWritesKilledBeforeTheyEnded) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    const auto data = dir / "lad" / "com.velmora.agent";
    const auto installer = data / "installer";
    const auto registry = dir / "lad" / "orvexia-standin" / "registry";
    const auto wazuh = dir / "lad" / "orvexia-standin" / "Program Files (x86)" / "ossec-agent";
    for (const auto& folder : {installer, registry, wazuh})
        std::filesystem::create_directories(folder);
    const std::filesystem::path killed[] = {
        data / "portal-agent-secret.bin.tmp-abcdefghijkl",
        data / "autostart-user-enabled.txt.tmp-0123456789ab",
        installer / "orvexia-wazuh-agent-install.msi.tmp-q8r7s6t5u4v3",
        registry / "HKEY_CURRENT_USER.json.tmp-0a1b2c3d4e5f",
        wazuh / ".authd.pass.Xy12Q9",
        wazuh / ".ossec.conf.a1B2c3",
    };
    for (const auto& temp : killed)
        ASSERT_TRUE(testing::leave_temporary_of_killed_writer(temp, "secret")) << temp;
    // Not abandoned: a write in progress, the files themselves, and names that
    // only look like a temporary or belong to another file.
    auto live = AtomicFileWriter::open(data / "portal-device-id.txt");
    ASSERT_TRUE(live) << live.error();
    const std::filesystem::path kept[] = {
        data / "portal-device-id.txt.tmp-short",
        data / "autostart-user-enabled.txt",
        installer / "orvexia-wazuh-agent-install.msi",
        installer / "orvexia-wazuh-agent-install.msi.tmp-short",
        wazuh / "ossec.conf",
        wazuh / ".authd.pass.bak",
        wazuh / ".local_internal_options.conf.Ab12Cd",
    };
    for (const auto& file : kept)
        write_file(file, "kept");

    auto request = isolated(dir, {});
    // Without a display the window cannot open and the start ends by itself.
    request.env_overrides["DISPLAY"] = std::nullopt;
    request.env_overrides["WAYLAND_DISPLAY"] = std::nullopt;
    const auto out = run_executable(agent(), request);
    ASSERT_TRUE(out) << out.error();

    for (const auto& temp : killed)
        EXPECT_FALSE(std::filesystem::exists(temp)) << temp;
    for (const auto& file : kept)
        EXPECT_EQ(testing::read_file(file), "kept") << file;
    std::size_t held = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data))
        held += is_temporary_name("portal-device-id.txt", entry.path().filename().string());
    EXPECT_EQ(held, 1u);
    ASSERT_TRUE(live->write("dev-1"));
    ASSERT_TRUE(live->commit());
    EXPECT_EQ(testing::read_file(data / "portal-device-id.txt"), "dev-1");
}

// A start that cannot have its instance folder ends with 1, and says why where
// whoever started it looks (standard error), not only in the panic log; one
// whose folder was only left open to others goes on past it and makes it
// private again (without a display it ends there).
TEST(AgentProcess, AnInstanceFolderItCannotUseEndsTheStartWithItsReasonOnStandardError) {
    const struct {
        std::string name;
        std::function<bool(const std::filesystem::path&)> leave;
        std::string reason;  // none: the start goes on
    } cases[] = {
        {"a file in its place",
         [](const std::filesystem::path& instance) {
             write_file(instance, "a file");
             return true;
         },
         "single instance: create {}: File exists (os error 17)"},
        {"another user's folder",
         [](const std::filesystem::path& instance) {
             std::filesystem::create_directories(instance);
             return testing::give_to_another_user(instance);
         },
         "single instance: {} is not a private folder of this user"},
        {"its own folder, left open to others",
         [](const std::filesystem::path& instance) {
             std::filesystem::create_directories(instance);
             std::filesystem::permissions(instance, std::filesystem::perms::all);
             return true;
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directories(dir / "tmp");
        const auto instance = dir / "lad" / "com.velmora.agent" / "instance";
        std::filesystem::create_directories(instance.parent_path());
        if (!c.leave(instance)) {
            std::cout << "skipped (" << c.name << "): this user cannot give a file away\n";
            continue;
        }
        auto request = isolated(dir, {});
        request.env_overrides["XDG_RUNTIME_DIR"] = std::nullopt;
        request.env_overrides["DISPLAY"] = std::nullopt;
        request.env_overrides["WAYLAND_DISPLAY"] = std::nullopt;
        const auto out = run_executable(agent(), request);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->exit_code, 1) << out->stderr_text;
        const auto panic_log = dir / "tmp" / "orvexia-panic.log";
        const std::string logged =
            std::filesystem::exists(panic_log) ? testing::read_file(panic_log) : "";
        if (c.reason.empty()) {
            EXPECT_EQ(out->stderr_text.find("single instance: "), std::string::npos)
                << out->stderr_text;
            EXPECT_EQ(logged.find("single instance: "), std::string::npos) << logged;
            EXPECT_EQ(std::filesystem::status(instance).permissions(),
                      std::filesystem::perms::owner_all);
            continue;
        }
        std::string reason = c.reason;
        reason.replace(reason.find("{}"), 2, instance.string());
        EXPECT_NE(out->stderr_text.find(reason + "\n"), std::string::npos) << out->stderr_text;
        EXPECT_NE(logged.find(reason + "\n"), std::string::npos) << logged;
    }
}

// The agent with its window on a display of its own, in the folders of `dir`,
// without a session bus, elevation relay or update check.
std::expected<testing::ChildProcess, std::string> start_window(const TempDir& dir,
                                                               const std::string& display) {
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directory(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    return testing::ChildProcess::start({agent().string()}, dir / "agent.log",
                                        {{"LOCALAPPDATA", (dir / "lad").string()},
                                         {"APPDATA", (dir / "roaming").string()},
                                         {"TMPDIR", (dir / "tmp").string()},
                                         {"HOME", (dir / "home").string()},
                                         {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                         {"DISPLAY", display},
                                         {"WAYLAND_DISPLAY", std::nullopt},
                                         {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                         {"NO_AT_BRIDGE", "1"},
                                         {"ORVEXIA_STANDIN_TOOLS_DIR", std::nullopt},
                                         {"ORVEXIA_SKIP_AUTO_ELEVATE", "1"},
                                         {"ORVEXIA_SKIP_AUTO_UPDATE", "1"}});
}

// Polls (in real time: a real process is waited for) until `done` holds.
bool wait_until(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Everything the agent keeps is for this user alone, whichever of its starts
// or commands makes it first: the folders (the web engine's own among them)
// 0700, the files 0600.
TEST(AgentProcess, WhateverCreatesThemFirstTheAgentsFoldersAndFilesAreOwnerOnly) {
    const struct {
        std::string name;
        std::function<void(const TempDir&)> first;
    } creators[] = {
        {"installing the Wazuh agent, whose download fails",
         [](const TempDir& dir) {
             auto request =
                 isolated(dir, {"install_wazuh_agent",
                                R"({"managerIp":"wazuh.example.org","agentKey":"c2VjcmV0",)"
                                R"("msiDownloadUrl":"https://127.0.0.1:1/wazuh-agent.msi"})"});
             const auto out = run_executable(bin_dir() / "orvexia-invoke", request);
             ASSERT_TRUE(out) << out.error();
             EXPECT_NE(out->stderr_text.find("DOWNLOAD_FAILED: request: "), std::string::npos)
                 << out->stderr_text;
             EXPECT_TRUE(
                 std::filesystem::is_directory(dir / "lad" / "com.velmora.agent" / "installer"));
         }},
        {"the window's start, with the page's storage",
         [](const TempDir& dir) {
             auto display = testing::VirtualDisplay::start(dir / "xvfb.log");
             ASSERT_TRUE(display) << display.error();
             auto window = start_window(dir, display->name());
             ASSERT_TRUE(window) << window.error();
             const auto storage =
                 dir / "lad" / "com.velmora.agent" / "webview" / "data" / "localstorage";
             EXPECT_TRUE(wait_until([&] {
                 std::error_code ec;
                 return !std::filesystem::is_empty(storage, ec) && !ec;
             })) << testing::read_file(dir / "agent.log");
             EXPECT_EQ(window->stop(), 0) << testing::read_file(dir / "agent.log");
         }},
        {"storing the agent secret",
         [](const TempDir& dir) {
             const auto out =
                 run_executable(bin_dir() / "orvexia-invoke",
                                isolated(dir, {"store_portal_agent_secret",
                                               R"({"secretB64":"AAECAwQFBgcICQoLDA0ODw=="})"}));
             ASSERT_TRUE(out) << out.error();
             EXPECT_EQ(out->exit_code, 0) << out->stderr_text;
         }},
        {"switching autostart on",
         [](const TempDir& dir) {
             const auto out =
                 run_executable(bin_dir() / "orvexia-invoke",
                                isolated(dir, {"set_autostart_enabled", R"({"enabled":true})"}));
             ASSERT_TRUE(out) << out.error();
             EXPECT_EQ(out->exit_code, 0) << out->stderr_text;
         }},
        {"mirroring the device id",
         [](const TempDir& dir) {
             const auto out = run_executable(
                 bin_dir() / "orvexia-invoke",
                 isolated(
                     dir,
                     {"mirror_portal_device_id",
                      R"({"deviceId":"dev-1","agentSyncUrl":"https://portal.example/api/agent/sync"})"}));
             ASSERT_TRUE(out) << out.error();
             EXPECT_EQ(out->exit_code, 0) << out->stderr_text;
         }},
        {"the windowless sync",
         [](const TempDir& dir) {
             const auto out = run_executable(agent(), isolated(dir, {"--orvexia-background-sync"}));
             ASSERT_TRUE(out) << out.error();
             EXPECT_EQ(out->exit_code, 0) << out->stderr_text;
         }},
    };
    const auto octal = [](std::filesystem::perms p) {
        std::ostringstream out;
        out << std::oct << static_cast<unsigned>(p);
        return out.str();
    };
    for (const auto& creator : creators) {
        SCOPED_TRACE(creator.name);
        TempDir dir;
        // From nothing: an empty local application-data folder.
        std::filesystem::create_directories(dir / "lad");
        std::filesystem::create_directories(dir / "tmp");
        creator.first(dir);
        std::size_t seen = 0;
        for (const char* root : {"lad", "tmp"}) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / root)) {
                const auto status = entry.symlink_status();
                const auto shown = std::filesystem::relative(entry.path(), dir.path()).string();
                if (std::filesystem::is_directory(status)) {
                    EXPECT_EQ(octal(status.permissions()), "700") << shown;
                } else {
                    EXPECT_TRUE(std::filesystem::is_regular_file(status)) << shown;
                    EXPECT_EQ(octal(status.permissions()), "600") << shown;
                }
                ++seen;
            }
        }
        EXPECT_GT(seen, 2u);
    }
}

}  // namespace
}  // namespace orvexia
