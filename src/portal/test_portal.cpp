/*
 * Runs the Node test portal as a child process and gives tests access to what it writes. Starting
 * creates a private folder, launches the script on it and waits for ports.json, whose content then
 * answers the questions about ports, certificates and pins. After that the two sides share files
 * in the folder: the portal's request log is read back from there, and devices are registered by
 * rewriting a file there. Destroying the object lets go of the process and deletes the folder.
 */
#include "portal/test_portal.h"

#include <cstdio>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/random_bytes.h"
#include "platform/test_support.h"
#include "text/base64.h"
#include "text/lower.h"
#include "text/trim.h"

namespace orvexia::testing {
namespace {

// The test portal's own files (its request log grows with every request of a
// test run).
constexpr std::size_t k_test_file_max_bytes = std::size_t{1} << 30;

// A new owner-only state folder with a random name; empty when none could be made.
std::filesystem::path make_state_dir() {
    constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A name that already exists makes create_directory return false, and another is tried, up to
    // 16 times; missing random bytes end the search at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[6];
        if (!system_random_bytes(random, sizeof random))
            break;
        std::string name = "orvexia-test-portal-";
        for (const unsigned char b : random)
            name += letters[b % letters.size()];
        const auto dir = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) {
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            return dir;
        }
    }
    return {};
}

}  // namespace

std::filesystem::path TestPortal::script_path() {
    const char* src = std::getenv("ORVEXIA_TEST_SOURCE_DIR");
    // The environment wins over the source path compiled in, so tests can run from a tree that has
    // moved.
    std::filesystem::path root = src ? src : ORVEXIA_SOURCE_DIR;
    return root / "tools" / "test-portal" / "portal.mjs";
}

std::expected<std::filesystem::path, std::string> TestPortal::node_path() {
    // An explicit setting is taken as it stands, without checking that it can be executed; an
    // empty one falls through to the PATH search.
    if (const char* explicit_node = std::getenv("ORVEXIA_NODE"); explicit_node && *explicit_node) {
        return std::filesystem::path(explicit_node);
    }
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':')) {
        const auto candidate = std::filesystem::path(d) / "node";
        // Empty PATH entries are skipped, since joining one with "node" would give a name relative
        // to the current folder.
        if (!d.empty() && is_executable_file(candidate))
            return candidate;
    }
    return std::unexpected(std::string("node not found on PATH"));
}

std::expected<std::unique_ptr<TestPortal>, std::string> TestPortal::start(int lifetime_seconds) {
    auto node = node_path();
    if (!node)
        return std::unexpected(node.error());
    // Owned from here on, so each early return below also runs the destructor, which clears the
    // folder.
    std::unique_ptr<TestPortal> portal(new TestPortal());
    portal->dir_ = make_state_dir();
    if (portal->dir_.empty())
        return std::unexpected(std::string("mkdtemp failed"));
    const auto log = portal->dir_ / "portal.log";
    auto child =
        ChildProcess::start({node->string(), script_path().string(), "--dir", portal->dir_.string(),
                             "--lifetime", std::to_string(lifetime_seconds)},
                            log);
    if (!child)
        return std::unexpected(child.error());
    portal->process_ = std::move(*child);
    const auto ports = portal->dir_ / "ports.json";
    // Generous: node plus the portal's key generation can take tens of seconds on a loaded
    // machine, and an early exit is caught below anyway.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < give_up) {
        // The appearance of ports.json is the sign that the portal is ready. It is looked for
        // before the exit check, so a portal that has written it is not reported as failed.
        if (std::filesystem::exists(ports)) {
            portal->info_ =
                Json::parse(read_whole_file(ports, k_test_file_max_bytes).value_or("{}"));
            return portal;
        }
        // Ends the wait early when the child has died, with its log as the error text, instead of
        // sitting out the full 90 seconds.
        if (!portal->process_.running()) {
            return std::unexpected("test portal exited early: " +
                                   read_whole_file(log, k_test_file_max_bytes).value_or(""));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::unexpected("test portal did not start: " +
                           read_whole_file(log, k_test_file_max_bytes).value_or(""));
}

TestPortal::~TestPortal() {
    // Replaced here because members are destroyed only after this body, and the process should be
    // let go before its folder is removed.
    process_ = ChildProcess();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!dir_.empty())
        std::filesystem::remove_all(dir_, ec);
}

bool TestPortal::running() {
    return process_.running();
}

// The name has to be one the portal listed under "ports".
int TestPortal::port(const std::string& server) const {
    return info_["ports"][server].get<int>();
}

std::string TestPortal::url(const std::string& server, std::string_view path) const {
    // Only the server named "http" speaks plain HTTP; each other name gets an https address.
    const std::string scheme = server == "http" ? "http" : "https";
    return scheme + "://127.0.0.1:" + std::to_string(port(server)) + std::string(path);
}

std::filesystem::path TestPortal::ca_file() const {
    return info_["ca"].get<std::string>();
}

std::string TestPortal::pin(const std::string& leaf) const {
    return info_["pins"][leaf].get<std::string>();
}

// The log holds one JSON object per line and is read afresh on each call, so requests made since
// the last call are included.
std::vector<Json> TestPortal::requests() const {
    std::vector<Json> out;
    std::stringstream lines(
        read_whole_file(dir_ / "requests.jsonl", k_test_file_max_bytes).value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty())
            out.push_back(Json::parse(line));
    }
    return out;
}

// Reads the existing list first so that devices added earlier stay; adding the same id again
// replaces its secret.
void TestPortal::add_device(const std::string& device_id, const std::string& secret_b64) {
    const auto file = dir_ / "devices.json";
    Json devices = Json::object();
    if (auto text = read_whole_file(file, k_test_file_max_bytes))
        devices = Json::parse(*text);
    devices[device_id] = secret_b64;
    (void)write_file_atomically(file, devices.dump());
}

// Runs the script in its signing mode as a separate process, so no started portal is needed. The
// body goes through a file, which spares it from command-line quoting and length limits. The
// result is empty when node is not found or the process cannot be started.
std::string TestPortal::portal_signature(const std::string& secret_b64,
                                         const std::string& timestamp, const std::string& method,
                                         const std::string& path, const std::string& body) {
    const auto dir = make_state_dir();
    const auto body_file = dir / "sign-body.bin";
    const auto out_file = dir / "sign-out.txt";
    (void)write_file_atomically(body_file, body);
    std::filesystem::remove(out_file);
    auto node = node_path();
    if (!node)
        return {};
    auto child = ChildProcess::start({node->string(), script_path().string(), "--sign", secret_b64,
                                      timestamp, method, path, body_file.string()},
                                     out_file);
    if (!child)
        return {};
    child->wait();
    // Trimming removes the line end around the printed signature, which would otherwise spoil an
    // exact comparison.
    std::string signature =
        trim_unicode(read_whole_file(out_file, k_test_file_max_bytes).value_or(""));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return signature;
}

std::optional<std::string> recorded_header(const Json& request, std::string_view name) {
    const Json& raw = request["headers"];
    // Headers are recorded as a flat list of names and values in turn, hence the step of two: in
    // ["Host","a","X-Id","7"], asking for "x-id" returns "7". The first match wins, and an
    // unpaired last entry is never read.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        if (equals_ignore_ascii_case(raw[i].get<std::string>(), name))
            return raw[i + 1].get<std::string>();
    }
    return std::nullopt;
}

std::string recorded_body(const Json& request) {
    // Bodies are recorded in base64; text that does not decode gives an empty string, the same as
    // an empty body.
    return base64_decode_strict(request["body"].get<std::string>()).value_or("");
}

TestPortal& TestPortal::shared() {
    // A static local is initialised once even when several threads arrive together, so all callers
    // share one portal until the process exits. If it cannot start, the whole test run is aborted
    // with the reason on stderr.
    static std::unique_ptr<TestPortal> instance = [] {
        auto started = start();
        if (!started) {
            std::fprintf(stderr, "test portal did not start: %s\n", started.error().c_str());
            std::abort();
        }
        return std::move(*started);
    }();
    return *instance;
}

}  // namespace orvexia::testing
