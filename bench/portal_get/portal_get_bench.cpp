// portal_get_bench [N] [--pinned]
//
// Starts the loopback test portal, enrols a device, then makes N signed GETs of
// /api/agent/device the way the command does (fresh client, fresh connection and
// handshake each time), and the same N with the curl tool (one process and one
// connection per request, the same headers, trust and TLS settings). Prints the
// ratios agent/curl of wall time and of CPU time spent on the client side.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "portal/base64.h"
#include "portal/credential_store.h"
#include "portal/portal_get.h"
#include "portal/public_roots.h"
#include "portal/request_signing.h"
#include "portal/test_portal.h"
#include "testing/fake_process_runner.h"

extern char** environ;

using namespace orvexia;
using Steady = std::chrono::steady_clock;

namespace {

double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int run_curl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int n = 200;
    bool pinned = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pinned") == 0)
            pinned = true;
        else
            n = std::atoi(argv[i]);
    }
    auto started = orvexia::testing::TestPortal::start(600);
    if (!started) {
        std::fprintf(stderr, "test portal: %s\n", started.error().c_str());
        return 1;
    }
    auto& portal = **started;
    const std::string url = portal.url("good", "/api/agent/device");
    const std::string secret_b64 = "YmVuY2htYXJrLXNlY3JldC0wMTIzNDU2Nzg5YWJjZGVm";
    portal.add_device("dev-bench", secret_b64);

    const auto dir = portal.dir() / "agent";
    FixedKnownFolders folders(dir / "local", dir / "temp");
    LinuxDataProtector protector(dir / "key");
    orvexia::testing::FakeProcessRunner runner;
    (void)mirror_portal_device_id(folders, runner, {}, std::string("dev-bench"), std::nullopt);
    (void)store_portal_agent_secret(folders, protector, secret_b64);

    // The same trust for both: the public roots plus the test CA.
    const auto bundle = portal.dir() / "bundle.pem";
    std::string pem;
    for (std::size_t i = 0; i < k_public_root_count; ++i)
        pem += k_public_root_pems[i];
    pem += read_whole_file(portal.ca_file()).value_or("");
    (void)write_file_atomically(bundle, pem);

    MapEnv env;
    env.set("ORVEXIA_EXTRA_TLS_ROOTS", portal.ca_file().string());
    if (pinned)
        env.set("ORVEXIA_PORTAL_SPKI_PINS", portal.pin("good"));
    TlsNotices notices;
    PortalClientContext ctx{env, {}, {}, notices};
    SystemClock clock;
    PortalSeams seams{ctx, folders, protector, clock};

    // Warm-up: first use parses the compiled-in roots (once per process).
    const auto parse_start = Steady::now();
    (void)public_root_certificates();
    const double parse_ms =
        std::chrono::duration<double, std::milli>(Steady::now() - parse_start).count();
    if (auto warm = portal_http_get(seams, url, std::nullopt); !warm || warm->status != 200) {
        std::fprintf(
            stderr, "agent request failed: %s\n",
            warm ? ("HTTP " + std::to_string(warm->status)).c_str() : warm.error().c_str());
        return 1;
    }

    int agent_failures = 0;
    const double agent_cpu0 = cpu_seconds(RUSAGE_SELF);
    const auto agent_t0 = Steady::now();
    for (int i = 0; i < n; ++i) {
        auto r = portal_http_get(seams, url, std::nullopt);
        if (!r || r->status != 200)
            ++agent_failures;
    }
    const double agent_wall = std::chrono::duration<double>(Steady::now() - agent_t0).count();
    const double agent_cpu = cpu_seconds(RUSAGE_SELF) - agent_cpu0;

    const auto creds = load_portal_credentials(folders, protector);
    std::string raw_pin;
    const std::string hex_pin = portal.pin("good");
    for (std::size_t k = 0; k < hex_pin.size(); k += 2) {
        raw_pin += static_cast<char>(std::stoi(hex_pin.substr(k, 2), nullptr, 16));
    }
    const std::string curl_pin = "sha256//" + base64_encode(raw_pin);
    int curl_failures = 0;
    double curl_sign_cpu = 0;
    const double curl_cpu0 = cpu_seconds(RUSAGE_CHILDREN);
    const auto curl_t0 = Steady::now();
    for (int i = 0; i < n; ++i) {
        const double s0 = cpu_seconds(RUSAGE_SELF);
        PortalHttpRequest signed_request;
        sign_portal_request(signed_request, std::nullopt, "GET", url, "", creds, clock);
        std::vector<std::string> args = {"/usr/bin/curl",
                                         "-s",
                                         "-o",
                                         "/dev/null",
                                         "-f",
                                         "--proto",
                                         "=https",
                                         "--tlsv1.2",
                                         "--http1.1",
                                         "--cacert",
                                         bundle.string(),
                                         "-A",
                                         k_portal_user_agent,
                                         "--connect-timeout",
                                         "10",
                                         "--max-time",
                                         "30"};
        if (pinned) {
            args.push_back("--pinnedpubkey");
            args.push_back(curl_pin);
        }
        for (const auto& [name, value] : signed_request.headers) {
            args.push_back("-H");
            args.push_back(name + ": " + value);
        }
        args.push_back(url);
        curl_sign_cpu += cpu_seconds(RUSAGE_SELF) - s0;
        if (run_curl(args) != 0)
            ++curl_failures;
    }
    const double curl_wall = std::chrono::duration<double>(Steady::now() - curl_t0).count();
    const double curl_cpu = cpu_seconds(RUSAGE_CHILDREN) - curl_cpu0 + curl_sign_cpu;

    std::printf("signed GETs: %d each%s (agent failures %d, curl failures %d)\n", n,
                pinned ? ", pinned" : "", agent_failures, curl_failures);
    std::printf("public roots: %zu, parsed once in %.1f ms\n", k_public_root_count, parse_ms);
    std::printf("agent: wall %.3f s, cpu %.3f s\n", agent_wall, agent_cpu);
    std::printf("curl:  wall %.3f s, cpu %.3f s\n", curl_wall, curl_cpu);
    std::printf("ratio agent/curl: wall %.2f, cpu %.2f (goal <= 1.20)\n", agent_wall / curl_wall,
                agent_cpu / curl_cpu);
    return agent_failures || curl_failures ? 1 : 0;
}
