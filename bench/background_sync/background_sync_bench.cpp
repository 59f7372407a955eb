// background_sync_bench [N] [--agent <executable>] [--tool-ms <ms>]
//
// Starts the loopback test portal, leaves an enrolled profile (agent secret,
// device id and sync URL) in a private local application-data folder and a
// stand-in tools folder whose tools answer like the Windows ones after a fixed
// delay (--tool-ms, 50 ms by default), then times N runs, interleaved, each a
// process of its own as in an hourly run:
//
//   agent   `<agent> --orvexia-background-sync` (default: orvexia-agent beside
//           this program), its start-up included
//   curl    curl posting the agent's payload, signed the same way, to the same
//           endpoint with the same trust as the agent (the compiled-in public
//           roots plus the extra roots file)
//   c++     the same POST by cxx_post_peer (beside this program): the smallest
//           C++ program over libcurl, the floor for peak RSS
//   probe   each tool run the agent makes, and the hash of an executable of the
//           agent's size, each alone; the row is the slowest of them
//   limit   the slowest probe plus the curl POST of the same round: nothing
//           doing this work can finish sooner
//   naive   the same tool runs one after another, the hash, then the curl post:
//           the job written without care
//
// Prints each row's median, minimum and maximum of wall time and of peak RSS,
// and the ratios of the medians.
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
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/data_protector.h"
#include "platform/known_folders.h"
#include "portal/credential_store.h"
#include "portal/public_roots.h"
#include "portal/request_signing.h"
#include "portal/test_portal.h"
#include "text/base64.h"

using namespace orvexia;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

struct Sample {
    double wall_ms = 0;
    double peak_rss_mib = 0;
    bool ok = false;
};

// Starts one child with its own environment and its output discarded; `niced`
// starts it at the agent's below-normal priority for its tools (nice 10, set on
// a thread of its own, as the agent's runner does).
pid_t spawn_child(const Args& args, const Args& env, bool niced = false) {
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
    pid_t pid = -1;
    int rc = 0;
    const auto spawn = [&] {
        rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    };
    if (niced) {
        std::thread([&] {
            (void)setpriority(PRIO_PROCESS, 0, 10);
            spawn();
        }).join();
    } else {
        spawn();
    }
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for the child; whether it exited 0, and its peak RSS (MiB).
std::pair<bool, double> reap(pid_t pid) {
    if (pid < 0)
        return {false, 0};
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
            static_cast<double>(usage.ru_maxrss) / 1024.0};  // kB on Linux
}

// Runs the steps one after the other; the processes inside a step run at once.
// The stand-in tools run niced, as the agent runs them.
Sample run_steps(const std::vector<std::vector<Args>>& steps, const Args& env,
                 const fs::path& tools_dir = {}) {
    Sample s{.ok = true};
    const auto start = Steady::now();
    for (const auto& step : steps) {
        std::vector<pid_t> pids;
        for (const auto& args : step) {
            const bool tool = !tools_dir.empty() && fs::path(args[0]).parent_path() == tools_dir;
            pids.push_back(spawn_child(args, env, tool));
        }
        for (pid_t pid : pids) {
            const auto [ok, rss] = reap(pid);
            s.ok = s.ok && ok;
            s.peak_rss_mib = std::max(s.peak_rss_mib, rss);
        }
    }
    s.wall_ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
    return s;
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread spread(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return {v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2, v.front(), v.back()};
}

struct Row {
    std::string name;
    std::vector<Sample> samples;
    Spread wall() const {
        std::vector<double> v;
        for (const auto& s : samples)
            v.push_back(s.wall_ms);
        return spread(v);
    }
    Spread rss() const {
        std::vector<double> v;
        for (const auto& s : samples)
            v.push_back(s.peak_rss_mib);
        return spread(v);
    }
    int failures() const {
        return static_cast<int>(
            std::count_if(samples.begin(), samples.end(), [](const Sample& s) { return !s.ok; }));
    }
};

// The slowest of the samples, as one sample (failed when any failed).
Sample slowest(const std::vector<Sample>& samples) {
    Sample out{.ok = true};
    for (const Sample& s : samples) {
        out.wall_ms = std::max(out.wall_ms, s.wall_ms);
        out.peak_rss_mib = std::max(out.peak_rss_mib, s.peak_rss_mib);
        out.ok = out.ok && s.ok;
    }
    return out;
}

// One process after the other: their wall times add up, the peak RSS is the largest.
Sample in_sequence(const Sample& a, const Sample& b) {
    return {a.wall_ms + b.wall_ms, std::max(a.peak_rss_mib, b.peak_rss_mib), a.ok && b.ok};
}

std::optional<std::string> find_program(const char* name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string p = std::string(dir) + "/" + name;
        if (::access(p.c_str(), X_OK) == 0)
            return p;
    }
    return std::nullopt;
}

void write_tool(const fs::path& file, const std::string& body) {
    std::ofstream(file, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

// Stand-ins that answer like the Windows tools of a healthy, enrolled machine,
// each after `delay` (one sleep per call, as a real query waits on WMI or the
// service manager). Every call is appended to calls.log.
void write_standin_tools(const fs::path& dir, int delay_ms) {
    fs::create_directories(dir);
    char delay[32];
    std::snprintf(delay, sizeof delay, "%d.%03d", delay_ms / 1000, delay_ms % 1000);
    const std::string head =
        "echo \"$0 $*\" >> \"" + (dir / "calls.log").string() + "\"\nsleep " + delay + "\n";
    write_tool(dir / "netsh.exe",
               head +
                   "printf 'Domain Profile Settings:\\r\\n---------------------------------------"
                   "-------------------------------\\r\\nState                                 "
                   "ON\\r\\n\\r\\nPrivate Profile Settings:\\r\\n-------------------------------"
                   "---------------------------------------\\r\\nState                         "
                   "        ON\\r\\n\\r\\nPublic Profile Settings:\\r\\n-----------------------"
                   "-----------------------------------------------\\r\\nState                 "
                   "                ON\\r\\nOk.\\r\\n\\r\\n'\n");
    write_tool(dir / "powershell.exe",
               head +
                   "case \"$4\" in\n"
                   "*AutoUpdate*) printf '\\r\\nLastSearchSuccessDate       : 12/15/2026 "
                   "09:00:00\\r\\nLastInstallationSuccessDate : 12/15/2026 09:05:00\\r\\n\\r\\n' "
                   ";;\n"
                   "*MpComputerStatus*) printf 'True\\r\\n' ;;\n"
                   "*BitLocker*) printf '1\\r\\n' ;;\n"
                   "*) exit 1 ;;\n"
                   "esac\n");
    write_tool(dir / "reg.exe",
               head +
                   "printf '\\r\\nHKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\"
                   "CurrentVersion\\\\Policies\\\\System\\r\\n    EnableLUA    REG_DWORD    "
                   "0x1\\r\\n\\r\\n'\n");
    write_tool(dir / "sc.exe",
               head +
                   "printf '\\r\\nSERVICE_NAME: %s\\r\\n        TYPE               : 10  "
                   "WIN32_OWN_PROCESS\\r\\n        STATE              : 4  RUNNING\\r\\n' "
                   "\"$2\"\n");
}

// The tool calls of one run, as the stand-ins logged them ("<path> <args...>").
// Arguments with spaces (PowerShell's script) are passed back as one argument
// after the third, which is how the agent passes them.
std::vector<Args> read_calls(const fs::path& log) {
    std::vector<Args> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Args args;
        for (std::string w; words >> w;)
            args.push_back(w);
        if (args.empty())
            continue;
        if (args[0].ends_with("powershell.exe") && args.size() > 4) {
            std::string script = args[4];
            for (std::size_t i = 5; i < args.size(); ++i)
                script += " " + args[i];
            args.resize(4);
            args.push_back(script);
        }
        calls.push_back(std::move(args));
    }
    return calls;
}

}  // namespace

int main(int argc, char** argv) {
    int n = 30;
    int tool_ms = 50;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path agent = self.parent_path() / "orvexia-agent";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--agent") == 0 && i + 1 < argc)
            agent = argv[++i];
        else if (std::strcmp(argv[i], "--tool-ms") == 0 && i + 1 < argc)
            tool_ms = std::max(0, std::atoi(argv[++i]));
        else
            n = std::max(1, std::atoi(argv[i]));
    }
    agent = fs::absolute(agent);
    const auto curl = find_program("curl");
    const auto openssl = find_program("openssl");
    if (!curl || !openssl) {
        std::fprintf(stderr, "curl and openssl are needed\n");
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
    fs::create_directories(tmp);
    const FixedKnownFolders folders(lad, tmp);
    const auto key = user_data_protection_key_file(folders);
    if (!key) {
        std::fprintf(stderr, "no key file location\n");
        return 1;
    }
    const std::unique_ptr<DataProtector> protector_owner = make_data_protector(*key);
    const DataProtector& protector = *protector_owner;
    if (auto saved = save_agent_secret(folders, protector, secret_b64); !saved) {
        std::fprintf(stderr, "store secret: %s\n", saved.error().c_str());
        return 1;
    }
    const auto data = *data_folder(folders);
    std::ofstream(data / k_device_id_file) << device_id;
    std::ofstream(data / k_sync_url_file) << url;

    const auto tools = portal.dir() / "tools";
    write_standin_tools(tools, tool_ms);
    Args env = {"LOCALAPPDATA=" + lad.string(), "TMPDIR=" + tmp.string(),
                "HOME=" + (portal.dir() / "profile").string(),
                "ORVEXIA_EXTRA_TLS_ROOTS=" + portal.ca_file().string(),
                "ORVEXIA_STANDIN_TOOLS_DIR=" + tools.string()};
    if (const char* path = std::getenv("PATH"))
        env.push_back(std::string("PATH=") + path);

    // A warm-up run (page cache) yields the payload and the agent's tool calls.
    const Args agent_run = {agent.string(), "--orvexia-background-sync"};
    if (const Sample warm = run_steps({{agent_run}}, env); !warm.ok) {
        std::fprintf(stderr,
                     "%s --orvexia-background-sync failed; is the background mode wired into "
                     "this executable?\n",
                     agent.c_str());
        return 1;
    }
    const std::vector<Args> calls = read_calls(tools / "calls.log");
    std::string payload;
    for (const auto& r : portal.requests()) {
        if (r["target"] == "/api/agent/sync" && r["signature"] == "valid")
            payload = orvexia::testing::recorded_body(r);
    }
    if (payload.empty() || calls.empty()) {
        std::fprintf(stderr, "the portal recorded no verified sync, or no tool ran\n");
        return 1;
    }
    const auto body_file = portal.dir() / "profile" / "payload.json";
    std::ofstream(body_file, std::ios::binary) << payload;
    const std::string secret = *base64_decode_strict(secret_b64);
    // The agent trusts the compiled-in public roots plus the extra roots file;
    // curl gets the same set in one file: those roots, then the file's.
    const auto trust_file = portal.dir() / "profile" / "trust.pem";
    {
        std::ofstream trust(trust_file, std::ios::binary);
        for (std::size_t i = 0; i < k_public_root_count; ++i)
            trust << k_public_root_pems[i];
        trust << std::ifstream(portal.ca_file(), std::ios::binary).rdbuf();
    }
    const fs::path cxx_peer = self.parent_path() / "cxx_post_peer";
    if (::access(cxx_peer.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s is missing\n", cxx_peer.c_str());
        return 1;
    }
    // The agent hashes its own executable; the peers hash the same file.
    const Args hash = {*openssl, "dgst", "-sha256", agent.string()};

    const auto curl_post = [&] {
        const std::string ts =
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
        const std::string sig =
            portal_signature_v1(secret, portal_signing_string(ts, "POST", url, payload));
        return Args{*curl,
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
                    url};
    };

    Row agent_row{agent.filename().string() + " (its start-up counted)", {}},
        curl_row{"curl, the POST alone", {}}, cxx_row{"c++ over libcurl, the POST alone", {}},
        probe_row{"slowest probe alone", {}}, limit_row{"limit (slowest probe + curl POST)", {}},
        naive_row{"naive (tools in turn, hash, curl)", {}};
    std::vector<Args> probes = calls;
    probes.push_back(hash);
    // Interleaved, so drift in the machine's load hits every row alike.
    for (int i = 0; i < n; ++i) {
        agent_row.samples.push_back(run_steps({{agent_run}}, env));
        const Sample post = run_steps({{curl_post()}}, env);
        curl_row.samples.push_back(post);
        Args cxx_post = curl_post();
        cxx_post[0] = cxx_peer.string();
        cxx_row.samples.push_back(run_steps({{cxx_post}}, env));
        std::vector<Sample> alone;
        for (const auto& probe : probes)
            alone.push_back(run_steps({{probe}}, env, tools));
        probe_row.samples.push_back(slowest(alone));
        limit_row.samples.push_back(in_sequence(probe_row.samples.back(), post));
        std::vector<std::vector<Args>> in_turn;
        for (const auto& c : calls)
            in_turn.push_back({c});
        in_turn.push_back({hash});
        in_turn.push_back({curl_post()});
        naive_row.samples.push_back(run_steps(in_turn, env, tools));
    }

    std::printf(
        "background sync, %d runs each, %zu tool runs of %d ms each, payload %zu bytes, "
        "executable %.1f MiB\n",
        n, calls.size(), tool_ms, payload.size(),
        static_cast<double>(fs::file_size(agent)) / (1024.0 * 1024.0));
    std::printf("%-40s %26s %26s %9s\n", "", "wall (ms) median [min-max]",
                "peak RSS (MiB) med [min-max]", "failures");
    const Row* rows[] = {&agent_row, &curl_row, &cxx_row, &probe_row, &limit_row, &naive_row};
    for (const Row* r : rows) {
        const Spread w = r->wall(), m = r->rss();
        std::printf("%-40s %8.1f [%6.1f - %6.1f] %10.1f [%5.1f - %5.1f] %9d\n", r->name.c_str(),
                    w.median, w.min, w.max, m.median, m.min, m.max, r->failures());
    }
    const double vs_limit = agent_row.wall().median / limit_row.wall().median;
    const double vs_naive = agent_row.wall().median / naive_row.wall().median;
    const double vs_floor_rss = agent_row.rss().median / cxx_row.rss().median;
    std::printf("ratio agent/limit: wall %.2fx (goal <= 1.20) %s\n", vs_limit,
                vs_limit <= 1.2 ? "ok" : "MISSED");
    std::printf("ratio agent/naive: wall %.2fx (goal < 1.00) %s\n", vs_naive,
                vs_naive < 1.0 ? "ok" : "MISSED");
    std::printf("ratio agent/c++:   peak RSS %.2fx (goal <= 1.10) %s\n", vs_floor_rss,
                vs_floor_rss <= 1.1 ? "ok" : "MISSED");
    std::printf(
        "ratio agent/curl:  wall %.2fx, peak RSS %.2fx; c++/curl: peak RSS %.2fx "
        "(informational)\n",
        agent_row.wall().median / curl_row.wall().median,
        agent_row.rss().median / curl_row.rss().median,
        cxx_row.rss().median / curl_row.rss().median);
    int failed = 0;
    for (const Row* r : rows)
        failed += r->failures();
    return failed == 0 ? 0 : 1;
}
