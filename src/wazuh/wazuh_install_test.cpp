#include "wazuh/wazuh_install.h"

#include <gtest/gtest.h>

#include "core/panic.h"
#include "core/secrets.h"
#include "testing/secret_arguments.h"
#include "wazuh/manager_host.h"
#include "wazuh/wazuh_test_support.h"

namespace orvexia {
namespace {

using testing::call_lines;
using FakeReply = testing::FakeDownloader::Reply;
using testing::exited;
using testing::FakeProcessRunner;
using testing::k_net_start;
using testing::k_net_stop;
using testing::k_sc_query;
using testing::k_stopped_output;
using testing::read_file;
using testing::write_file;

const std::string k_key = "MDAxIHBjLTAxIGFueSAwMTIzNDU2Nzg5YWJjZGVmMDEyMzQ1Njc4OWFiY2RlZg==";
const std::string k_spawn_error = "No such file or directory (os error 2)";
const std::string k_conf =
    "<ossec_config>\r\n  <client>\r\n    <server>\r\n      <address>0.0.0.0</address>\r\n"
    "      <port>1514</port>\r\n    </server>\r\n    <server><address>a</address> "
    "<address>b</address></server>\r\n"
    "  </client>\r\n</ossec_config>\r\n";

// One agent machine: the agent's folder with ossec.conf and manage_agents.exe,
// scripted tools that accept a stop of a stopped service, the key import and the start.
struct Bench {
    explicit Bench(FakeProcessRunner::Reply stop = exited(2, "",
                                                          "The Wazuh service is not started."),
                   FakeProcessRunner::Reply key_import = exited(0, "Agent key imported"),
                   FakeProcessRunner::Reply start = exited(0, "started")) {
        write_file(agent_dir() / "ossec.conf", k_conf);
        write_file(agent_dir() / "manage_agents.exe", "");
        std::filesystem::create_directories(dir / "tmp");
        runner.script(tool::net, k_net_stop, stop);
        runner.script(manage_agents(), {"-i", k_key}, key_import);
        runner.script(tool::net, k_net_start, start);
    }
    void service_installed() { runner.script_output(tool::sc, k_sc_query, 0, k_stopped_output); }
    void service_missing() { runner.script_output(tool::sc, k_sc_query, 36, "FAILED 1060"); }
    // msiexec answers `reply` whatever path it is given (the held installer's),
    // and the bytes it was started on are recorded.
    void msiexec_answers(FakeProcessRunner::Reply reply = exited(0, "")) {
        runner.respond(tool::msiexec, [this, reply](const ProcessRequest& r) {
            started.push_back(r.args.size() > 1 ? read_file(r.args[1]) : "<no path>");
            return reply;
        });
    }
    // The arguments of the msiexec run but its path.
    std::vector<std::string> msiexec_args() const {
        for (const auto& call : runner.calls()) {
            if (call.tool == tool::msiexec && call.args.size() > 1) {
                std::vector<std::string> args = call.args;
                args.erase(args.begin() + 1);
                return args;
            }
        }
        return {};
    }
    std::filesystem::path agent_dir() const { return dir / "x86" / "ossec-agent"; }
    std::string manage_agents() const { return (agent_dir() / "manage_agents.exe").string(); }
    std::filesystem::path resource() const { return dir / "resources" / "wazuh-agent.msi"; }
    std::filesystem::path download_target() const {
        return dir / "lad" / "com.velmora.agent" / "installer" / "orvexia-wazuh-agent-install.msi";
    }

    std::expected<std::string, std::string> install(
        const std::string& manager = "wazuh.example.org", const std::string& key = k_key,
        std::optional<std::string> url = std::nullopt) {
        return runtime.block_on(install_wazuh_agent(system, sources, runtime, manager, key, url));
    }

    testing::TempDir dir;
    testing::FixedProgramFiles folders{dir / "x86", dir / "pf"};
    FakeProcessRunner runner;
    testing::RecordingClock clock;
    testing::FakeVerifier verifier;
    WazuhSystem system{runner, runner, clock, folders, verifier};
    testing::FakeDownloader downloader;
    MapEnv env;
    FixedKnownFolders known{dir / "lad", dir / "tmp"};
    InstallerSources sources{resource(), known, downloader, env};
    TaskRuntime runtime{1, 1};
    std::vector<std::string> started;  // what msiexec read from the path it was given
};

class InstallWazuhAgent : public ::testing::Test, public Bench {};

TEST_F(InstallWazuhAgent, InstalledAgentIsRegisteredWithoutAnyInstaller) {
    service_installed();
    auto r = install("  wazuh.example.org ", "\t" + k_key + "\n",
                     std::string("https://x.example/agent.msi"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "ok");
    EXPECT_EQ(call_lines(runner),
              (std::vector<std::string>{"sc query WazuhSvc", "net stop WazuhSvc",
                                        manage_agents() + " -i " + k_key, "net start WazuhSvc"}));
    EXPECT_EQ(runner.calls()[2].stdin_data, "y\n");
    EXPECT_TRUE(downloader.urls.empty());
    EXPECT_TRUE(verifier.seen.empty());
    // Every one-line address element is replaced; the server port is left alone.
    std::string expected = k_conf;
    expected.replace(expected.find("<address>0.0.0.0</address>"), 26,
                     "<address>wazuh.example.org</address>");
    expected.replace(expected.find("<address>a</address> <address>b</address>"), 41,
                     "<address>wazuh.example.org</address>");
    EXPECT_EQ(read_file(agent_dir() / "ossec.conf"), expected);
    EXPECT_EQ(clock.sleeps(),
              (std::vector<Millis>{std::chrono::seconds(1), std::chrono::seconds(2)}));
}

// Records, for each tool run, whether an installation counts as running.
struct InstallationWatchingRunner final : ProcessRunner {
    explicit InstallationWatchingRunner(ProcessRunner& inner) : inner(inner) {}
    std::expected<ProcessOutput, std::string> run(const ProcessRequest& request) override {
        seen.push_back(request.tool + (wazuh_installation_running() ? " installing" : ""));
        return inner.run(request);
    }
    ProcessRunner& inner;
    std::vector<std::string> seen;
};

// A configuration is refused only while an installer is fetched and runs; a
// key registration of an installed agent counts as an ordinary operation.
TEST(WazuhInstallation, CountsOnlyWhileTheInstallerIsUsed) {
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing);
        Bench b;
        if (missing) {
            b.service_missing();
            write_file(b.resource(), std::string(100'001, 'M'));
            b.msiexec_answers();
        } else {
            b.service_installed();
        }
        InstallationWatchingRunner watching(b.runner);
        const WazuhSystem system{watching, watching, b.clock, b.folders, b.verifier};
        auto r = b.runtime.block_on(install_wazuh_agent(system, b.sources, b.runtime,
                                                        "wazuh.example.org", k_key, std::nullopt));
        ASSERT_TRUE(r) << r.error();
        const std::vector<std::string> installing = {"sc", "msiexec installing", "net installing",
                                                     b.manage_agents() + " installing",
                                                     "net installing"};
        const std::vector<std::string> registering = {"sc", "net", b.manage_agents(), "net"};
        EXPECT_EQ(watching.seen, missing ? installing : registering);
        EXPECT_FALSE(wazuh_installation_running());
    }
}

TEST_F(InstallWazuhAgent, BundledInstallerIsUsedOnlyAbove100000Bytes) {
    struct Case {
        std::uintmax_t size;
        bool bundled_used;
    };
    for (const Case c : {Case{100'001, true}, Case{100'000, false}}) {
        SCOPED_TRACE(c.size);
        Bench b;
        b.service_missing();
        write_file(b.resource(), std::string(c.size, 'M'));
        b.downloader.reply = FakeReply{200, std::string(5000, 'D')};
        const auto msi = c.bundled_used ? b.resource() : b.download_target();
        b.msiexec_answers();

        auto r = b.install();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(b.msiexec_args(), (std::vector<std::string>{"/i", "/qn", "/norestart",
                                                              "WAZUH_MANAGER=wazuh.example.org"}));
        EXPECT_EQ(b.started, std::vector<std::string>{read_file(msi)});
        EXPECT_EQ(b.verifier.seen, std::vector<std::filesystem::path>{msi});
        EXPECT_EQ(b.clock.sleeps().front(), std::chrono::seconds(3));
        if (c.bundled_used) {
            EXPECT_TRUE(b.downloader.urls.empty());
        } else {
            EXPECT_EQ(b.downloader.urls,
                      std::vector<std::string>{
                          "https://packages.wazuh.com/4.x/windows/wazuh-agent-4.14.4-1.msi"});
            EXPECT_EQ(read_file(b.download_target()), std::string(5000, 'D'));
        }
    }
}

// The download lands in the agent's own folder, owner-only even when it existed
// with wider rights, never in the session's shared temporary folder; the size
// bound comes from its setting.
TEST_F(InstallWazuhAgent, DownloadGoesToTheOwnerOnlyFolderWithinItsBound) {
    namespace fs = std::filesystem;
    service_missing();
    fs::create_directories(download_target().parent_path());
    fs::permissions(download_target().parent_path(), fs::perms(0755));
    downloader.reply = FakeReply{200, std::string(5000, 'D')};
    msiexec_answers();
    auto r = install();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(download_target()), std::string(5000, 'D'));
    EXPECT_EQ(fs::status(download_target().parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    const std::vector<std::pair<std::string, std::uintmax_t>> settings = {
        {"", 256u << 20},
        {"4096", 4096},
        {" 4096 ", 4096},
        {"0", 256u << 20},
        {"-1", 256u << 20},
        {"4k", 256u << 20},
        {"99999999999999999999", 256u << 20},
    };
    for (const auto& [setting, bound] : settings) {
        SCOPED_TRACE(setting);
        env.set("ORVEXIA_WAZUH_MSI_MAX_BYTES", setting);
        (void)install();
        EXPECT_EQ(downloader.bounds.back(), bound);
    }
    env.set("ORVEXIA_WAZUH_MSI_MAX_BYTES", "4096");
    auto too_large = install();
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error(),
              "DOWNLOAD_FAILED: read body: response body larger than 4096 bytes");
}

TEST_F(InstallWazuhAgent, DownloadFailuresStopBeforeMsiexec) {
    const std::string long_body = std::string(399, 'a') + "é" + std::string(600, 'z');
    struct Case {
        std::string label;
        std::optional<std::string> url;
        std::expected<FakeReply, std::string> reply;
        std::string error;
        bool asked = true;
    };
    const std::vector<Case> cases = {
        {"404 with a long body: the first 400 characters", std::nullopt, FakeReply{404, long_body},
         "DOWNLOAD_FAILED: HTTP 404 Not Found body_snippet=" + std::string(399, 'a') + "é"},
        {"unreadable error body counts as empty", std::nullopt,
         FakeReply{503, std::unexpected(std::string("reset"))},
         "DOWNLOAD_FAILED: HTTP 503 Service Unavailable body_snippet="},
        {"status without a reason phrase", std::nullopt, FakeReply{599, std::string("x")},
         "DOWNLOAD_FAILED: HTTP 599 <unknown status code> body_snippet=x"},
        {"transport failure", std::nullopt, std::unexpected(std::string("request: timed out")),
         "DOWNLOAD_FAILED: request: timed out"},
        {"client cannot be built", std::nullopt,
         std::unexpected(std::string("HTTP client: bad roots")),
         "DOWNLOAD_FAILED: HTTP client: bad roots"},
        {"body cannot be read", std::nullopt, FakeReply{200, std::unexpected(std::string("reset"))},
         "DOWNLOAD_FAILED: read body: reset"},
        {"http URL refused before any request", std::string(" http://mirror.example/a.msi "),
         FakeReply{200, std::string("x")}, "DOWNLOAD_FAILED: request: only https URLs are allowed",
         false},
        {"URL with a NUL refused before any request",
         std::string("https://mirror.example\0.evil.example/a.msi", 42),
         FakeReply{200, std::string("x")},
         "DOWNLOAD_FAILED: request: invalid URL (control character 0x00 at byte 22)", false},
        {"URL with a line feed inside", std::string("https://mirror.example/a\n.msi"),
         FakeReply{200, std::string("x")},
         "DOWNLOAD_FAILED: request: invalid URL (control character 0x0A at byte 24)", false},
        {"URL that does not parse", std::string("https://mirror.example:99999/a.msi"),
         FakeReply{200, std::string("x")},
         "DOWNLOAD_FAILED: request: invalid URL (not an absolute URL)", false},
    };
    service_missing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        downloader.urls.clear();
        downloader.reply = c.reply;
        auto r = install("wazuh.example.org", k_key, c.url);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(downloader.urls.size(), c.asked ? 1u : 0u);
    }
    for (const auto& line : call_lines(runner))
        EXPECT_EQ(line, "sc query WazuhSvc");
    EXPECT_EQ(read_file(agent_dir() / "ossec.conf"), k_conf);
}

// The installer is fetched from the URL as the WHATWG URL Standard reads it,
// the reading of the portal commands and of the page's `new URL()`: a text that
// would name another host to the HTTP layer goes where it was seen to go.
TEST_F(InstallWazuhAgent, CustomUrlAndPackageHostSetting) {
    service_missing();
    downloader.reply = FakeReply{404, std::string()};
    const struct {
        std::string label;
        std::optional<std::string> url;
        std::string package_host;  // the setting ORVEXIA_WAZUH_PACKAGE_HOST
        std::string fetched;
    } cases[] = {
        {"blank: the default", std::string("  "), "",
         "https://packages.wazuh.com/4.x/windows/wazuh-agent-4.14.4-1.msi"},
        {"the package host setting", std::nullopt, "127.0.0.1:8443",
         "https://127.0.0.1:8443/4.x/windows/wazuh-agent-4.14.4-1.msi"},
        {"written canonically", std::string(" HTTPS://Mirror.Example:443/a.msi "), "",
         "https://mirror.example/a.msi"},
        {"a backslash ends the host, not a user name",
         std::string(R"(https://127.0.0.1:18443\@evil.invalid/x.msi)"), "",
         "https://127.0.0.1:18443/@evil.invalid/x.msi"},
        {"dot segments and a space in the path", std::string("https://mirror.example/a/../b c.msi"),
         "", "https://mirror.example/b%20c.msi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        env.set("ORVEXIA_WAZUH_PACKAGE_HOST", c.package_host);
        downloader.urls.clear();
        (void)install("wazuh.example.org", k_key, c.url);
        EXPECT_EQ(downloader.urls, std::vector<std::string>{c.fetched});
    }
}

TEST_F(InstallWazuhAgent, UnverifiedInstallerIsNeverRun) {
    testing::FakeVerifier refusing(std::string("not signed by Wazuh, Inc."));
    WazuhSystem strict{runner, runner, clock, folders, refusing};
    service_missing();
    write_file(resource(), std::string(100'001, 'M'));
    msiexec_answers();
    auto r = runtime.block_on(
        install_wazuh_agent(strict, sources, runtime, "wazuh.example.org", k_key, std::nullopt));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "MSI_INSTALL_FAILED: installer verification: not signed by Wazuh, Inc.");
    EXPECT_EQ(call_lines(runner), std::vector<std::string>{"sc query WazuhSvc"});
    EXPECT_EQ(read_file(agent_dir() / "ossec.conf"), k_conf);
}

// Another program of the session swaps the downloaded installer (renames its own
// file over the path) right after the check: msiexec is still started on the
// bytes that were checked.
TEST_F(InstallWazuhAgent, ASwapAfterTheCheckDoesNotChangeWhatIsStarted) {
    class SwappingVerifier final : public InstallerVerifier {
      public:
        std::expected<void, std::string> verify(const HeldFile& installer) override {
            const std::filesystem::path evil = installer.path().string() + ".evil";
            write_file(evil, "evil installer");
            std::filesystem::rename(evil, installer.path());
            return {};
        }
    } swapping;
    WazuhSystem swapped{runner, runner, clock, folders, swapping};
    service_missing();
    downloader.reply = FakeReply{200, std::string("the checked installer")};
    msiexec_answers();
    auto r = runtime.block_on(
        install_wazuh_agent(swapped, sources, runtime, "wazuh.example.org", k_key, std::nullopt));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(download_target()), "evil installer");  // the swap took place
    EXPECT_EQ(started, std::vector<std::string>{"the checked installer"});
}

TEST_F(InstallWazuhAgent, ArgumentsAreCheckedBeforeAnythingRuns) {
    const std::string bad_key =
        "Invalid agent key: expected Base64 text of at most 4096 characters.";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {" \t", "", "Empty Wazuh manager address."},
        {"wazuh.example.org", "  ", "Empty agent key."},
        {"x</address><y>", k_key, std::string(k_invalid_manager_host_text)},
        {"1.2.3.4 TRANSFORMS=evil", k_key, std::string(k_invalid_manager_host_text)},
        {"wazuh.example.org", "not base64!", bad_key},
        {"wazuh.example.org", "QUJD=RA==", bad_key},
        {"wazuh.example.org", "QUJDRA", bad_key},
        {"wazuh.example.org", std::string(4100, 'A'), bad_key},
    };
    for (const auto& [manager, key, error] : cases) {
        auto r = install(manager, key);
        ASSERT_FALSE(r) << manager << " / " << key;
        EXPECT_EQ(r.error(), error);
    }
    EXPECT_TRUE(runner.calls().empty());
    EXPECT_TRUE(validate_agent_key(std::string(4096, 'A')));
}

TEST_F(InstallWazuhAgent, StopFailureSaysNotStartedOrFails) {
    struct Case {
        std::string label;
        FakeProcessRunner::Reply stop;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"English phrase in any letter case", exited(2, "", "The Wazuh service IS NOT STARTED."),
         "ok"},
        {"phrase on standard output", exited(2, "The service has not been started.", ""), "ok"},
        {"localised sentence with its message number",
         exited(2, "", "Услугата Wazuh не е стартирана.\r\n\r\nNET HELPMSG 3521."), "ok"},
        {"any other failure", exited(5, " out \r\n", " Access is denied. "),
         "SERVICE_STOP_FAILED: exit=5 stderr=Access is denied. stdout=out"},
        {"net cannot start", std::unexpected(k_spawn_error),
         "SERVICE_STOP_FAILED: spawn: " + k_spawn_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bench b(c.stop);
        b.service_installed();
        auto r = b.install();
        EXPECT_EQ(r ? *r : r.error(), c.result);
    }
}

TEST_F(InstallWazuhAgent, BlockingHalfFailuresNameTheirStep) {
    struct Case {
        std::string label;
        std::function<void(Bench&)> arrange;
        std::string error;
        std::string last_call;
        FakeProcessRunner::Reply key_import = exited(0, "");
        FakeProcessRunner::Reply start = exited(0, "");
    };
    const std::vector<Case> cases = {
        {"msiexec fails",
         [](Bench& t) { t.msiexec_answers(exited(1603, "Fatal error during installation.")); },
         "MSI_INSTALL_FAILED: exit=1603 stderr= stdout=Fatal error during installation.",
         "msiexec"},
        {"msiexec cannot start", [](Bench&) {}, "MSI_INSTALL_FAILED: spawn: " + k_spawn_error,
         "msiexec"},
        {"address split over two lines is no address",
         [](Bench& t) {
             t.msiexec_answers();
             write_file(t.agent_dir() / "ossec.conf",
                        "<server><address>\n1.2.3.4</address></server>");
         },
         "CONF_READ_FAILED: ossec.conf has no <address>...</address> to patch", "msiexec"},
        {"no ossec.conf after installation",
         [](Bench& t) {
             t.msiexec_answers();
             std::filesystem::remove(t.agent_dir() / "ossec.conf");
         },
         "CONF_READ_FAILED: ossec.conf not found after installation", "msiexec"},
        {"no manage_agents.exe: the service is left stopped",
         [](Bench& t) {
             t.msiexec_answers();
             std::filesystem::remove(t.agent_dir() / "manage_agents.exe");
         },
         "KEY_INJECTION_SPAWN_FAILED: manage_agents.exe not found (install Wazuh agent first)",
         "net stop"},
        {"key tool fails and echoes the key", [](Bench& t) { t.msiexec_answers(); },
         "KEY_INJECTION_FAILED: Invalid key: [REDACTED]\r\n", "manage_agents",
         exited(1, "", "Invalid key: " + k_key + "\r\n")},
        {"service does not start", [](Bench& t) { t.msiexec_answers(); },
         "SERVICE_START_FAILED: exit=2 stderr=System error 1053 stdout=", "net start",
         exited(0, ""), exited(2, "", "System error 1053")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bench b(exited(2, "", "The Wazuh service is not started."), c.key_import, c.start);
        b.service_missing();
        write_file(b.resource(), std::string(100'001, 'M'));
        c.arrange(b);
        auto r = b.install();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(r.error().find(k_key), std::string::npos);
        const auto lines = call_lines(b.runner);
        EXPECT_EQ(
            lines.back().find(c.last_call == "manage_agents" ? b.manage_agents() : c.last_call), 0u)
            << lines.back();
    }
}

// The address patch never writes an ossec.conf that its own read would refuse:
// one that would grow past the bound stays as it was, before the service is
// touched; one that ends exactly at the bound is written.
TEST_F(InstallWazuhAgent, TheAddressPatchWritesNothingItCouldNotReadBack) {
    // "0.0.0.0" becomes "wazuh.example.org": ten bytes more.
    const std::string line = "<server><address>0.0.0.0</address></server>\n";
    const auto conf_of_size = [&](std::size_t size) {
        return "<!--" + std::string(size - line.size() - 8, 'x') + "-->\n" + line;
    };
    const struct {
        std::size_t size;
        bool fits;
    } rows[] = {{k_ossec_conf_max_bytes - 9, false},
                {k_ossec_conf_max_bytes, false},
                {k_ossec_conf_max_bytes - 10, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        Bench b;
        b.service_installed();
        const std::string conf = conf_of_size(row.size);
        ASSERT_EQ(conf.size(), row.size);
        write_file(b.agent_dir() / "ossec.conf", conf);
        auto r = b.install();
        if (row.fits) {
            EXPECT_TRUE(r) << r.error();
            EXPECT_EQ(std::filesystem::file_size(b.agent_dir() / "ossec.conf"),
                      k_ossec_conf_max_bytes);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(),
                      "CONF_WRITE_FAILED: ossec.conf would be larger than 4194304 bytes");
            EXPECT_EQ(read_file(b.agent_dir() / "ossec.conf"), conf);
            EXPECT_EQ(call_lines(b.runner), std::vector<std::string>{"sc query WazuhSvc"});
        }
    }
}

TEST_F(InstallWazuhAgent, PanickingDownloadIsAJoinFailure) {
    class PanickingDownloader final : public InstallerDownloader {
        std::expected<DownloadReply, std::string> get(const std::string&,
                                                      const std::filesystem::path&,
                                                      std::uintmax_t) override {
            panic("no body");
        }
    } panicking;
    InstallerSources from_panicking{resource(), known, panicking, env};
    service_missing();
    auto r = runtime.block_on(install_wazuh_agent(system, from_panicking, runtime,
                                                  "wazuh.example.org", k_key, std::nullopt));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "BLOCKING_JOIN_FAILED: task panicked with message \"no body\"");
}

TEST_F(InstallWazuhAgent, KeyIsRegisteredAsASecret) {
    clear_registered_secrets();
    service_installed();
    ASSERT_TRUE(install());
    EXPECT_EQ(redact_secrets("key " + k_key), "key [REDACTED]");
    clear_registered_secrets();
}

// manage_agents takes one Base64 line of an id, a name, an address and a 64-digit
// key: a few hundred characters. Anything the import cannot take is refused
// before it is registered.
TEST_F(InstallWazuhAgent, OnlyAKeyWithinItsBoundIsRegistered) {
    service_installed();
    const std::string largest(k_agent_key_max_chars, 'A');
    std::string with_control = largest;
    with_control[k_agent_key_max_chars / 2] = '\x7f';
    const std::string refused =
        "Invalid agent key: expected Base64 text of at most 4096 characters.";
    testing::check_secret_arguments(
        {
            {"ten megabytes", std::string(10'000'000, 'A'), refused},
            {"a control character", with_control, refused},
            {"the largest key", largest, std::nullopt},
        },
        [&](const std::string& key) -> std::optional<std::string> {
            runner.script(manage_agents(), {"-i", key}, exited(0, "Agent key imported"));
            auto r = install("wazuh.example.org", key);
            return r ? std::nullopt : std::optional(r.error());
        },
        48 * testing::k_mebibyte);
}

// An agent key is the Base64 of "ID NAME IP KEY": an import tool that fails and
// prints what it decoded gives the key itself away, in either letter case, unless
// that is a secret as well as the Base64 text around it.
TEST(InstallWazuhAgentKey, TheKeyInsideTheAgentKeyIsASecretToo) {
    const std::string inner = "0123456789abcdef0123456789abcdef";  // the last field of k_key
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
    const std::string printed[] = {
        "Invalid key: 001 pc-01 any " + inner + "\r\n",
        "Invalid key: 001 pc-01 any " + upper,
        "{\"key\":\"" + inner + "\"} rejected",
    };
    for (const std::string& out : printed) {
        SCOPED_TRACE(out);
        clear_registered_secrets();  // as in a process that has just started
        Bench b(exited(2, "", "The Wazuh service is not started."), exited(1, "", out));
        b.service_installed();
        auto r = b.install();
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("KEY_INJECTION_FAILED: ")) << r.error();
        EXPECT_EQ(r.error().find(inner), std::string::npos) << r.error();
        EXPECT_EQ(r.error().find(upper), std::string::npos) << r.error();
        // Standard error and both logs write what the registry blanks.
        EXPECT_EQ(redact_secrets(out).find(inner), std::string::npos);
        EXPECT_EQ(redact_secrets(out).find(upper), std::string::npos);
    }
    clear_registered_secrets();
}

TEST(DescribeProcessOutput, ExitCodeAndTrimmedStreams) {
    EXPECT_EQ(describe_process_output(exited(-1073741510, " \r\nout\r\n", "\terr \n")),
              "exit=-1073741510 stderr=err stdout=out");
    ProcessOutput killed;
    killed.timed_out = true;
    EXPECT_EQ(describe_process_output(killed), "exit=-1 (timed out) stderr= stdout=");
}

}  // namespace
}  // namespace orvexia
