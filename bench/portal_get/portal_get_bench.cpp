// portal_get_bench [N] [--pinned] [--no-cli]
//
// Starts the loopback test portal, enrols a device, then makes N signed GETs of
// /api/agent/device the way the command does (fresh client and fresh connection
// each time, resuming the TLS session of its trust configuration) and,
// interleaved with them, N made by the peer: libcurl in this same process with
// the same trust (the same public root set, parsed once, plus the same extra
// root, in one store built once), the same TLS and HTTP settings, the same
// headers signed the same way, a new handle and connection per request, and TLS
// sessions shared between them through a libcurl share handle. Prints wall and
// CPU time per request and the ratios agent/peer. Informational rows: the same
// libcurl client making a full handshake each time (what the agent did before
// it resumed sessions), one kept-alive libcurl handle (no handshake after the
// first), and the curl command line (a process per request that parses its
// bundle each time).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "portal/credential_store.h"
#include "portal/portal_get.h"
#include "portal/public_roots.h"
#include "portal/request_signing.h"
#include "portal/test_portal.h"
#include "testing/fake_process_runner.h"
#include "text/base64.h"

extern char** environ;

using namespace orvexia;
using Steady = std::chrono::steady_clock;

namespace {

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int run_process(const std::vector<std::string>& args) {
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

// The in-process peer: what a careful libcurl client with the same trust does.
class LibcurlPeer {
  public:
    enum class Mode {
        shared_sessions,  // a new handle each time, TLS sessions in a share handle
        full_handshake,   // a new handle each time, nothing shared
        kept_alive,       // one handle and its connection for every request
    };

    LibcurlPeer(const std::string& extra_root_pem, std::optional<std::string> pin_option, Mode mode)
        : store_(X509_STORE_new()), pin_option_(std::move(pin_option)), mode_(mode) {
        if (mode_ == Mode::shared_sessions) {
            share_ = curl_share_init();
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
        for (X509* root : public_root_certificates())
            X509_STORE_add_cert(store_, root);
        BIO* bio = BIO_new_mem_buf(extra_root_pem.data(), static_cast<int>(extra_root_pem.size()));
        while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(store_, cert);
            X509_free(cert);
        }
        BIO_free(bio);
    }
    ~LibcurlPeer() {
        if (kept_)
            curl_easy_cleanup(kept_);
        if (share_)
            curl_share_cleanup(share_);
        X509_STORE_free(store_);
    }

    long get(const PortalHttpRequest& request) {
        CURL* h = mode_ == Mode::kept_alive ? (kept_ ? kept_ : kept_ = curl_easy_init())
                                            : curl_easy_init();
        if (share_)
            curl_easy_setopt(h, CURLOPT_SHARE, share_);
        std::string body;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(h, CURLOPT_USERAGENT, k_portal_user_agent);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                             static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT));
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &LibcurlPeer::on_ssl_ctx);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, store_);
        if (pin_option_)
            curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, pin_option_->c_str());
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30'000L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10'000L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &LibcurlPeer::on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers)
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        long status = 0;
        if (curl_easy_perform(h) == CURLE_OK)
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        if (h != kept_)
            curl_easy_cleanup(h);
        return status;
    }

  private:
    static CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* store) {
        SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
        return CURLE_OK;
    }
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }

    X509_STORE* store_;
    std::optional<std::string> pin_option_;
    Mode mode_;
    CURLSH* share_ = nullptr;
    CURL* kept_ = nullptr;
};

struct Totals {
    double wall = 0, cpu = 0;
    int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int n = 200;
    bool pinned = false;
    bool cli = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pinned") == 0)
            pinned = true;
        else if (std::strcmp(argv[i], "--no-cli") == 0)
            cli = false;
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
    const std::unique_ptr<DataProtector> protector_owner = make_data_protector(dir / "key");
    const DataProtector& protector = *protector_owner;
    orvexia::testing::FakeProcessRunner runner;
    (void)mirror_portal_device_id(folders, runner, {}, std::string("dev-bench"), std::nullopt);
    (void)store_portal_agent_secret(folders, protector, secret_b64);

    MapEnv env;
    env.set("ORVEXIA_EXTRA_TLS_ROOTS", portal.ca_file().string());
    std::string raw_pin;
    const std::string hex_pin = portal.pin("good");
    for (std::size_t k = 0; k < hex_pin.size(); k += 2)
        raw_pin += static_cast<char>(std::stoi(hex_pin.substr(k, 2), nullptr, 16));
    const std::string curl_pin = "sha256//" + base64_encode(raw_pin);
    if (pinned)
        env.set("ORVEXIA_PORTAL_SPKI_PINS", hex_pin);
    TlsNotices notices;
    PortalClientContext ctx{env, {}, {}, notices};
    SystemClock clock;
    PortalSeams seams{ctx, folders, protector, clock};

    // The peer's store holds every compiled-in root, parsed once per process and
    // timed here, outside the rounds; the agent's finds a root by subject when a
    // chain needs one (none here: the test CA is an extra root).
    const auto parse_start = Steady::now();
    (void)public_root_certificates();
    const double parse_ms =
        std::chrono::duration<double, std::milli>(Steady::now() - parse_start).count();

    const std::string ca_pem = read_whole_file(portal.ca_file(), 1 << 20).value_or("");
    const std::optional<std::string> peer_pin =
        pinned ? std::optional<std::string>(curl_pin) : std::nullopt;
    LibcurlPeer peer(ca_pem, peer_pin, LibcurlPeer::Mode::shared_sessions);
    LibcurlPeer full(ca_pem, peer_pin, LibcurlPeer::Mode::full_handshake);
    LibcurlPeer kept(ca_pem, peer_pin, LibcurlPeer::Mode::kept_alive);
    const auto creds = load_portal_credentials(folders, protector);
    const auto peer_request = [&] {
        PortalHttpRequest request;
        sign_portal_request(request, std::nullopt, "GET", url, "", creds, clock);
        request.url = url;
        return request;
    };

    // One unmeasured request each: libcurl's and OpenSSL's first-use set-up.
    if (auto warm = portal_http_get(seams, url, std::nullopt); !warm || warm->status != 200) {
        std::fprintf(
            stderr, "agent request failed: %s\n",
            warm ? ("HTTP " + std::to_string(warm->status)).c_str() : warm.error().c_str());
        return 1;
    }
    for (LibcurlPeer* p : {&peer, &full, &kept}) {
        if (const long status = p->get(peer_request()); status != 200) {
            std::fprintf(stderr, "peer request failed: HTTP %ld\n", status);
            return 1;
        }
    }

    Totals agent, in_process, full_handshake, kept_alive;
    const auto measure = [](Totals& t, auto&& request) {
        const double cpu0 = process_cpu_seconds();
        const auto t0 = Steady::now();
        if (!request())
            ++t.failures;
        t.wall += std::chrono::duration<double>(Steady::now() - t0).count();
        t.cpu += process_cpu_seconds() - cpu0;
    };
    // Interleaved rounds, so drift in the machine's load hits both alike.
    for (int i = 0; i < n; ++i) {
        measure(agent, [&] {
            auto r = portal_http_get(seams, url, std::nullopt);
            return r && r->status == 200;
        });
        measure(in_process, [&] { return peer.get(peer_request()) == 200; });
        measure(full_handshake, [&] { return full.get(peer_request()) == 200; });
        measure(kept_alive, [&] { return kept.get(peer_request()) == 200; });
    }

    Totals command_line;
    if (cli) {
        // The same trust for curl: the public roots plus the test CA, in one file.
        const auto bundle = portal.dir() / "bundle.pem";
        std::string pem;
        for (std::size_t i = 0; i < k_public_root_count; ++i)
            pem += k_public_root_pems[i];
        pem += ca_pem;
        (void)write_file_atomically(bundle, pem);
        const double cpu0 = children_cpu_seconds();
        double sign_cpu = 0;
        const auto t0 = Steady::now();
        for (int i = 0; i < n; ++i) {
            const double s0 = process_cpu_seconds();
            const PortalHttpRequest signed_request = peer_request();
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
                                             k_portal_user_agent};
            if (pinned) {
                args.push_back("--pinnedpubkey");
                args.push_back(curl_pin);
            }
            for (const auto& [name, value] : signed_request.headers) {
                args.push_back("-H");
                args.push_back(name + ": " + value);
            }
            args.push_back(url);
            sign_cpu += process_cpu_seconds() - s0;
            if (run_process(args) != 0)
                ++command_line.failures;
        }
        command_line.wall = std::chrono::duration<double>(Steady::now() - t0).count();
        command_line.cpu = children_cpu_seconds() - cpu0 + sign_cpu;
    }

    std::printf("signed GETs: %d each%s, a new connection per request\n", n,
                pinned ? ", pinned" : "");
    std::printf("public roots: %zu, parsed once for the peer in %.1f ms\n", k_public_root_count,
                parse_ms);
    std::printf("%-40s %9s %9s %13s %13s %9s\n", "", "wall (s)", "cpu (s)", "wall/req (ms)",
                "cpu/req (ms)", "failures");
    const auto row = [n](const char* name, const Totals& t) {
        std::printf("%-40s %9.3f %9.3f %13.3f %13.3f %9d\n", name, t.wall, t.cpu, t.wall * 1000 / n,
                    t.cpu * 1000 / n, t.failures);
    };
    row("agent", agent);
    row("libcurl, shared TLS sessions (peer)", in_process);
    row("libcurl, full handshake each (info)", full_handshake);
    row("libcurl, one kept-alive handle (info)", kept_alive);
    if (cli)
        row("curl command line (info)", command_line);
    const double wall_x = agent.wall / in_process.wall;
    const double cpu_x = agent.cpu / in_process.cpu;
    std::printf("ratio agent/libcurl: wall %.2fx, cpu %.2fx (goal <= 1.10) %s\n", wall_x, cpu_x,
                wall_x <= 1.1 && cpu_x <= 1.1 ? "ok" : "MISSED");
    std::printf("ratio agent/libcurl full handshake: wall %.2fx, cpu %.2fx (informational)\n",
                agent.wall / full_handshake.wall, agent.cpu / full_handshake.cpu);
    std::printf("ratio agent/kept-alive handle: wall %.2fx, cpu %.2fx (informational)\n",
                agent.wall / kept_alive.wall, agent.cpu / kept_alive.cpu);
    if (cli) {
        std::printf("ratio agent/curl command line: wall %.2fx, cpu %.2fx (informational)\n",
                    agent.wall / command_line.wall, agent.cpu / command_line.cpu);
    }
    return agent.failures || in_process.failures || full_handshake.failures ||
                   kept_alive.failures || command_line.failures
               ? 1
               : 0;
}
