// The Wazuh operations against the stand-in tool kit (sc, net, msiexec and
// manage_agents.exe as small scripts keeping their state in files), run as real
// child processes through the production runners.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/file_io.h"
#include "wazuh/installer_verifier.h"
#include "wazuh/manager_config.h"
#include "wazuh/service_control.h"
#include "wazuh/watchdog.h"
#include "wazuh/wazuh_install.h"
#include "wazuh/wazuh_test_support.h"

namespace orvexia {
namespace {

using testing::read_file;
using testing::write_file;

// Must be Base64 that validate_agent_key() accepts, or install() would end before any tool runs.
const std::string k_key = "MDAxIHBjLTAxIGFueSAwMTIzNDU2Nzg5YWJjZGVmMDEyMzQ1Njc4OWFiY2RlZg==";

// A machine in a temporary folder: the tool scripts, their state files, a bundled installer and a
// WazuhSystem wired to them. The tests steer the scripts by writing files under `state` and read
// back there what the scripts did.
struct Toolkit {
    Toolkit() {
        // Creates `tools` as well, since `state` lies inside it; the copies below need that
        // folder.
        std::filesystem::create_directories(state);
        for (const char* name : {"sc.exe", "net.exe", "msiexec.exe", "manage_agents.exe"}) {
            std::filesystem::copy_file(testing::testdata("toolkit") / name, tools / name);
            // The scripts are started as child processes, so they need the execute bit whatever
            // the copied files had.
            std::filesystem::permissions(tools / name, std::filesystem::perms(0755));
        }
        std::filesystem::copy_file(testing::testdata("windows-agent-ossec.conf"),
                                   tools / "ossec.conf.template");
        // The scripts and the code under test must agree on this folder: the same path goes into
        // the state file and into the environment.
        write_file(state / "program_files", (dir / "Program Files (x86)").string());
        std::filesystem::create_directories(dir / "tmp");
        env.set("ORVEXIA_PROGRAM_FILES_X86_DIR", (dir / "Program Files (x86)").string());
        env.set("ORVEXIA_PROGRAM_FILES_DIR", (dir / "Program Files").string());
        // The size has to exceed k_resource_min_exclusive_bytes, or the install would pass over
        // the bundled file and turn to the downloader.
        write_file(resource(), std::string(100'001, 'M'));
        // Taken from the bytes just written, so a test that rewrites the resource later leaves the
        // allowed digest behind.
        env.set("ORVEXIA_WAZUH_MSI_SHA256", sha256_file_hex(resource()).value());
    }
    std::filesystem::path resource() const { return dir / "resources" / "wazuh-agent.msi"; }
    std::filesystem::path agent_dir() const { return dir / "Program Files (x86)" / "ossec-agent"; }
    // The tool calls so far, oldest first, one log line each. Queries made by a test itself
    // through tool_runner are logged too.
    std::vector<std::string> calls() const {
        std::istringstream in(read_file(state / "calls.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Runs the whole coroutine to its end. No download address is passed, and the bundled resource
    // makes one unnecessary.
    std::expected<std::string, std::string> install(
        const std::string& manager = "wazuh.example.org") {
        return runtime.block_on(
            install_wazuh_agent(system, sources, runtime, manager, k_key, std::nullopt));
    }

    // Members are initialised in this order, and later ones use earlier ones: `dir` gives `tools`,
    // `tools` gives `paths`, and `paths` gives the runner. All of them exist before the
    // constructor body sets the variables in `env`.
    testing::TempDir dir;
    std::filesystem::path tools = dir / "tools";
    std::filesystem::path state = tools / "state";
    MapEnv env;
    FixedKnownFolders known{dir / "lad", dir / "tmp"};
    SystemToolPaths paths{tools};
    std::unique_ptr<ProcessRunner> tool_runner_owner = make_process_runner(paths);
    ProcessRunner& tool_runner = *tool_runner_owner;
    // Starts manage_agents.exe by the full path found in the agent's folder, whereas tool_runner
    // finds sc, net and msiexec through `paths`.
    AbsolutePathRunner agent_runner;
    // Receives the pauses of an install: 3 s after msiexec, 1 s after the stop and 2 s before the
    // start.
    testing::RecordingClock clock;
    std::unique_ptr<ProgramFilesFolders> folders_owner = make_program_files_folders(env, known);
    const ProgramFilesFolders& folders = *folders_owner;
    Sha256AllowListVerifier verifier{env};
    WazuhSystem system{tool_runner, agent_runner, clock, folders, verifier};
    testing::FakeDownloader downloader;
    InstallerSources sources{resource(), known, downloader, env};
    TaskRuntime runtime{1, 1};
};

// Covers the full path on a machine without the service, then a configuration change on the agent
// that this install left behind.
TEST(WazuhToolkit, FreshMachineIsInstalledRegisteredAndConfigured) {
    Toolkit kit;
    auto installed = kit.install();
    ASSERT_TRUE(installed) << installed.error();
    auto calls = kit.calls();
    // Has to be an ASSERT: the lines below index and erase the second entry.
    ASSERT_EQ(calls.size(), 5u);
    // msiexec is given the held installer's path, and runs the resource's bytes.
    EXPECT_TRUE(calls[1].starts_with("msiexec /i ")) << calls[1];
    EXPECT_TRUE(calls[1].ends_with(" /qn /norestart WAZUH_MANAGER=wazuh.example.org")) << calls[1];
    // The installer's path is not fixed text, so this entry was checked by its two ends and is
    // dropped before the exact comparison.
    calls.erase(calls.begin() + 1);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "sc query WazuhSvc",
                         "net stop WazuhSvc",  // not started after the install: accepted
                         "manage_agents -i " + k_key, "net start WazuhSvc"}));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 100,001 bytes twice.
    EXPECT_TRUE(read_file(kit.state / "started.msi") == read_file(kit.resource()));
    EXPECT_EQ(read_file(kit.state / "imported_key"), k_key);
    EXPECT_TRUE(get_wazuh_service_running_cmd(kit.tool_runner));
    EXPECT_NE(
        read_file(kit.agent_dir() / "ossec.conf").find("<address>wazuh.example.org</address>"),
        std::string::npos);

    auto configured =
        apply_wazuh_manager_config(kit.folders, kit.tool_runner, kit.clock, "10.1.2.3", 1514,
                                   std::nullopt, std::string("pc-01"), std::string("pw"));
    ASSERT_TRUE(configured) << configured.error();
    calls = kit.calls();
    // Only the last two entries count here, because the log also holds the install's calls and the
    // service query made above.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"net stop WazuhSvc", "net start WazuhSvc"}));
    const std::string conf = read_file(kit.agent_dir() / "ossec.conf");
    // The line break is part of the match: the edit must keep the CRLF ending of the Windows file.
    EXPECT_NE(conf.find("<address>10.1.2.3</address>\r\n"), std::string::npos);
    EXPECT_NE(conf.find("<agent_name>pc-01</agent_name>"), std::string::npos);
    // An exact match, so the password file gets no trailing newline.
    EXPECT_EQ(read_file(kit.agent_dir() / "authd.pass"), "pw");
    EXPECT_TRUE(get_wazuh_service_running_cmd(kit.tool_runner));
}

// The replacement has the same length as the allowed file, so the size test in usable_resource()
// still passes and only the digest can refuse it.
TEST(WazuhToolkit, TamperedInstallerIsNotRun) {
    Toolkit kit;
    write_file(kit.resource(), std::string(100'001, 'X'));  // not the allowed digest
    auto r = kit.install();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("MSI_INSTALL_FAILED: installer verification: SHA-256 "))
        << r.error();
    // The service query comes before the check and msiexec after it, so a refusal leaves just the
    // query in the log.
    EXPECT_EQ(kit.calls(), std::vector<std::string>{"sc query WazuhSvc"});
    EXPECT_FALSE(std::filesystem::exists(kit.state / "installed"));
}

// msiexec, a process of its own, is started on the installer the check read: a
// file renamed over the installer's path after the check is not what it runs.
TEST(WazuhToolkit, AnInstallerSwappedAfterItsCheckIsNotWhatRuns) {
    // Passes on the real verdict, but puts another file at the installer's path before returning,
    // which is the moment between the check and the msiexec call.
    class SwapAfterCheck final : public InstallerVerifier {
      public:
        explicit SwapAfterCheck(InstallerVerifier& inner) : inner_(inner) {}
        std::expected<void, std::string> verify(const HeldFile& installer) override {
            // The verdict must be taken before the swap; otherwise the test would not show a file
            // that passed and was then replaced.
            auto verdict = inner_.verify(installer);
            const std::filesystem::path evil = installer.path().string() + ".evil";
            write_file(evil, std::string(100'001, 'X'));
            // Renaming gives the path a new file and leaves the one already opened as `installer`
            // unchanged; writing into the existing file would alter the held bytes as well.
            std::filesystem::rename(evil, installer.path());
            return verdict;
        }

      private:
        InstallerVerifier& inner_;
    };
    Toolkit kit;
    SwapAfterCheck swapping(kit.verifier);
    // A second system that differs from kit.system only in its verifier; tools, clock and folders
    // are shared, so the state files still tell what happened.
    WazuhSystem system{kit.tool_runner, kit.agent_runner, kit.clock, kit.folders, swapping};
    // Read before the install, since afterwards the path leads to the other file.
    const std::string checked = read_file(kit.resource());
    auto r = kit.runtime.block_on(install_wazuh_agent(system, kit.sources, kit.runtime,
                                                      "wazuh.example.org", k_key, std::nullopt));
    ASSERT_TRUE(r) << r.error();
    // Proves that the swap took place; without it the next expectation would hold even if nothing
    // had been replaced.
    EXPECT_TRUE(read_file(kit.resource()) == std::string(100'001, 'X'));  // swapped
    EXPECT_TRUE(read_file(kit.state / "started.msi") == checked)
        << "msiexec ran another file than the one checked";
}

TEST(WazuhToolkit, FailedKeyImportLeavesTheServiceStoppedAndHidesTheKey) {
    Toolkit kit;
    write_file(kit.state / "manage_agents_exit", "1");
    auto r = kit.install();
    ASSERT_FALSE(r);
    // The tool's stderr is passed on untrimmed, hence the final newline, with the key replaced
    // inside it.
    EXPECT_EQ(r.error(), "KEY_INJECTION_FAILED: Invalid authentication key: [REDACTED]\n");
    // The stop comes before the import and the start after it, so an error in between returns with
    // the service down.
    EXPECT_FALSE(get_wazuh_service_running_cmd(kit.tool_runner));
}

TEST(WazuhToolkit, WatchdogStartsAStoppedService) {
    Toolkit kit;
    // Gives the scripts an installed service that nobody has started, without running an install.
    write_file(kit.state / "installed", "");
    std::ostringstream err;
    std::uint32_t attempts = 0;
    wazuh_watchdog_tick(kit.system, err, attempts);
    wazuh_watchdog_tick(kit.system, err, attempts);
    // The first tick finds the service down, starts it and sees it running; the second prints only
    // the OK line, so the start lasted beyond its own tick.
    EXPECT_EQ(err.str(),
              "[orvexia][watchdog] WazuhSvc not running \u2014 restart attempt #1\n"
              "[orvexia][watchdog] After restart: running=true\n"
              "[orvexia][watchdog] WazuhSvc OK\n");
}

TEST(WazuhToolkit, WithoutToolsEverySpawnFailsHonestly) {
    Toolkit kit;
    SystemToolPaths windows_paths(std::nullopt);  // C:/Windows/System32/..., absent here
    std::unique_ptr<ProcessRunner> absent_owner = make_process_runner(windows_paths);
    ProcessRunner& absent = *absent_owner;
    WazuhSystem system{absent, kit.agent_runner, kit.clock, kit.folders, kit.verifier};
    // The runner's own spawn error for a tool, whatever the platform says.
    const auto cannot_start = [&](const char* tool) {
        // Asks the same runner for its error, so the expected texts below hold on each platform
        // without being spelled out.
        ProcessRequest probe;
        probe.tool = tool;
        auto spawned = absent.run(probe);
        return spawned ? std::string("started?") : spawned.error();
    };

    EXPECT_FALSE(wazuh_service_installed(absent));
    EXPECT_FALSE(get_wazuh_service_running_cmd(absent));
    EXPECT_EQ(ensure_wazuh_service_started(absent), false);
    auto r = kit.runtime.block_on(install_wazuh_agent(system, kit.sources, kit.runtime,
                                                      "wazuh.example.org", k_key, std::nullopt));
    // A query that cannot run counts as "not installed", so the install goes ahead, the bundled
    // file passes its check, and msiexec is the first tool whose spawn error is reported.
    EXPECT_EQ(r ? *r : r.error(), "MSI_INSTALL_FAILED: spawn: " + cannot_start(tool::msiexec));

    // No msiexec ran, so the file that the configuration change edits is put in place by hand.
    write_file(kit.agent_dir() / "ossec.conf",
               read_file(testing::testdata("windows-agent-ossec.conf")));
    auto applied = apply_wazuh_manager_config(kit.folders, absent, kit.clock, "wazuh.example.org",
                                              1514, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(applied ? *applied : applied.error(),
              cannot_start(tool::net));  // written, but the restart could not run
    EXPECT_NE(
        read_file(kit.agent_dir() / "ossec.conf").find("<address>wazuh.example.org</address>"),
        std::string::npos);
}

}  // namespace
}  // namespace orvexia
