// background_sync_bench [N] [--agent <executable>]
//
// Starts the loopback test portal, leaves an enrolled profile (agent secret,
// device id and sync URL) in a private local application-data folder, then
// times N runs of `<agent> --orvexia-background-sync` (default: orvexia-agent
// beside this program; no display, no stand-in tools, so the posture probes
// take their failure path at once) and N runs of curl posting the same payload,
// signed the same way, to the same endpoint with the same trust (the public
// roots plus the test CA, TLS 1.2 or later, one process and one connection each). Prints the
// medians of wall time and of peak RSS and the ratios agent/curl. When the windowless probe build
// of the same mode lies beside it, it is measured as a third row.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_protector.h"
#include "platform/known_folders.h"
#include "portal/base64.h"
#include "portal/credential_store.h"
#include "portal/request_signing.h"
#include "portal/test_portal.h"

extern char** environ;

using namespace orvexia;
using Steady = std::chrono::steady_clock;

namespace {

struct Sample {
    double wall_ms = 0;
    double peak_rss_mib = 0;
    int exit_code = -1;
};

// One child with its own environment; its wall time and peak RSS.
Sample run_child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Sample s;
    const auto start = Steady::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return s;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    s.wall_ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
    s.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB on Linux
    s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return s;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Row {
    std::string name;
    std::vector<Sample> samples;
    double wall() const {
        std::vector<double> v;
        for (const auto& s : samples)
            v.push_back(s.wall_ms);
        return median(v);
    }
    double rss() const {
        std::vector<double> v;
        for (const auto& s : samples)
            v.push_back(s.peak_rss_mib);
        return median(v);
    }
    int failures() const {
        return static_cast<int>(std::count_if(samples.begin(), samples.end(),
                                              [](const Sample& s) { return s.exit_code != 0; }));
    }
};

std::optional<std::string> find_curl() {
    for (const char* p : {"/usr/bin/curl", "/bin/curl", "/usr/local/bin/curl"}) {
        if (::access(p, X_OK) == 0)
            return std::string(p);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    int n = 30;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path agent = self.parent_path() / "orvexia-agent";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--agent") == 0 && i + 1 < argc)
            agent = argv[++i];
        else
            n = std::max(1, std::atoi(argv[i]));
    }
    const auto curl = find_curl();
    if (!curl) {
        std::fprintf(stderr, "curl not found\n");
        return 1;
    }

    auto started = orvexia::testing::TestPortal::start(900);
    if (!started) {
        std::fprintf(stderr, "test portal: %s\n", started.error().c_str());
        return 1;
    }
    auto& portal = **started;
    const std::string device_id = "dev-bench-background";
    const std::string secret_b64 = "YmFja2dyb3VuZC1iZW5jaC1zZWNyZXQtMDEyMzQ1Njc4OQ==";
    portal.add_device(device_id, secret_b64);
    const std::string url = portal.url("good", "/api/agent/sync");

    // The profile a windowed agent leaves behind after enrolment.
    const auto lad = portal.dir() / "profile" / "local";
    const auto tmp = portal.dir() / "profile" / "temp";
    std::filesystem::create_directories(tmp);
    const FixedKnownFolders folders(lad, tmp);
    const auto key = user_data_protection_key_file(folders);
    if (!key) {
        std::fprintf(stderr, "no key file location\n");
        return 1;
    }
    const LinuxDataProtector protector(*key);
    if (auto saved = save_agent_secret(folders, protector, secret_b64); !saved) {
        std::fprintf(stderr, "store secret: %s\n", saved.error().c_str());
        return 1;
    }
    const auto data = *data_folder(folders);
    std::ofstream(data / k_device_id_file) << device_id;
    std::ofstream(data / k_sync_url_file) << url;

    std::vector<std::string> env = {"LOCALAPPDATA=" + lad.string(), "TMPDIR=" + tmp.string(),
                                    "HOME=" + (portal.dir() / "profile").string(),
                                    "ORVEXIA_EXTRA_TLS_ROOTS=" + portal.ca_file().string()};
    if (const char* path = std::getenv("PATH"))
        env.push_back(std::string("PATH=") + path);

    std::vector<std::filesystem::path> agents = {agent};
    const auto probe = self.parent_path() / "orvexia-background-sync-probe";
    std::error_code same_ec;
    if (std::filesystem::exists(probe) && !std::filesystem::equivalent(probe, agent, same_ec))
        agents.push_back(probe);

    // One warm-up run each (page cache), which also yields the payload for curl.
    for (const auto& exe : agents) {
        const Sample warm = run_child({exe.string(), "--orvexia-background-sync"}, env);
        if (warm.exit_code != 0) {
            std::fprintf(stderr,
                         "%s --orvexia-background-sync exited with %d; is the background mode "
                         "wired into this executable?\n",
                         exe.c_str(), warm.exit_code);
            return 1;
        }
    }
    std::string payload;
    for (const auto& r : portal.requests()) {
        if (r["target"] == "/api/agent/sync" && r["signature"] == "valid")
            payload = orvexia::testing::recorded_body(r);
    }
    if (payload.empty()) {
        std::fprintf(stderr, "the portal recorded no verified sync\n");
        return 1;
    }
    const auto body_file = portal.dir() / "profile" / "payload.json";
    std::ofstream(body_file, std::ios::binary) << payload;
    const std::string secret = *base64_decode_strict(secret_b64);
    // The agent trusts the compiled-in public roots plus the extra roots file;
    // curl gets the same set: the distribution's bundle plus the test CA.
    const auto trust_file = portal.dir() / "profile" / "trust.pem";
    {
        std::ofstream trust(trust_file, std::ios::binary);
        trust << std::ifstream("/etc/ssl/certs/ca-certificates.crt", std::ios::binary).rdbuf();
        trust << std::ifstream(portal.ca_file(), std::ios::binary).rdbuf();
    }

    std::vector<Row> rows;
    for (const auto& exe : agents)
        rows.push_back(Row{exe.filename().string(), {}});
    rows.push_back(Row{"curl", {}});
    // Interleaved, so drift in the machine's load hits every row alike.
    for (int i = 0; i < n; ++i) {
        for (std::size_t a = 0; a < agents.size(); ++a)
            rows[a].samples.push_back(
                run_child({agents[a].string(), "--orvexia-background-sync"}, env));
        const std::string ts =
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
        const std::string sig =
            portal_signature_v1(secret, portal_signing_string(ts, "POST", url, payload));
        rows.back().samples.push_back(run_child({*curl,
                                                 "-sS",
                                                 "--fail",
                                                 "-o",
                                                 "/dev/null",
                                                 "--tlsv1.2",
                                                 "--cacert",
                                                 trust_file.string(),
                                                 "-X",
                                                 "POST",
                                                 "-H",
                                                 "Content-Type: application/json",
                                                 "-H",
                                                 std::string(k_header_device_id) + ": " + device_id,
                                                 "-H",
                                                 std::string(k_header_timestamp) + ": " + ts,
                                                 "-H",
                                                 std::string(k_header_signature) + ": " + sig,
                                                 "-H",
                                                 std::string(k_header_signature_version) + ": v1",
                                                 "--data-binary",
                                                 "@" + body_file.string(),
                                                 url},
                                                env));
    }

    const Row& peer = rows.back();
    std::printf("background sync vs curl, %d runs each, payload %zu bytes\n", n, payload.size());
    std::printf("%-32s %12s %14s %10s %10s %9s\n", "", "wall (ms)", "peak RSS (MiB)", "wall x",
                "RSS x", "failures");
    for (const Row& r : rows) {
        std::printf("%-32s %12.1f %14.1f %10.2f %10.2f %9d\n", r.name.c_str(), r.wall(), r.rss(),
                    r.wall() / peer.wall(), r.rss() / peer.rss(), r.failures());
    }
    const Row& main_row = rows.front();
    std::printf("goal: wall and peak RSS within 1.5x of curl: wall %.2fx %s, RSS %.2fx %s\n",
                main_row.wall() / peer.wall(),
                main_row.wall() / peer.wall() <= 1.5 ? "ok" : "MISSED", main_row.rss() / peer.rss(),
                main_row.rss() / peer.rss() <= 1.5 ? "ok" : "MISSED");
    int failed = 0;
    for (const Row& r : rows)
        failed += r.failures();
    return failed == 0 ? 0 : 1;
}
