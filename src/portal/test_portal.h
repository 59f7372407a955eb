#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/test_support.h"

namespace orvexia::testing {

// The loopback test portal (tools/test-portal/portal.mjs) as a child process,
// in a fresh state folder with fresh certificates. Stopped by the destructor;
// it also ends by itself after its lifetime.
class TestPortal {
  public:
    static std::expected<std::unique_ptr<TestPortal>, std::string> start(
        int lifetime_seconds = 300);
    // One portal for the whole test program, started on first use; a portal that
    // cannot start ends the program, since every test needing it would fail.
    static TestPortal& shared();
    ~TestPortal();
    TestPortal(const TestPortal&) = delete;
    TestPortal& operator=(const TestPortal&) = delete;

    // Servers: good, origin2 (same certificate, another port), otherkey,
    // wronghost, expired (TLS) and http (plain).
    int port(const std::string& server) const;
    // "https://127.0.0.1:<port><path>" ("http://" for the http server).
    std::string url(const std::string& server, std::string_view path) const;
    std::filesystem::path ca_file() const;
    // The SPKI pin (64 hex digits) of the good or the otherkey leaf.
    std::string pin(const std::string& leaf) const;
    const std::filesystem::path& dir() const { return dir_; }
    // Whether the portal process is still alive (reaps it once it has ended).
    bool running();

    // Every request the portal has seen, oldest first.
    std::vector<Json> requests() const;
    // Makes a device known to the portal (merged into devices.json).
    void add_device(const std::string& device_id, const std::string& secret_b64);
    // The signature the portal's own implementation computes (no server needed).
    static std::string portal_signature(const std::string& secret_b64, const std::string& timestamp,
                                        const std::string& method, const std::string& path,
                                        const std::string& body);

    // Path of the portal script and of the node executable.
    static std::filesystem::path script_path();
    static std::expected<std::filesystem::path, std::string> node_path();

  private:
    TestPortal() = default;
    std::filesystem::path dir_;
    ChildProcess process_;
    Json info_;
};

// The value of a header in a recorded request (names compared ignoring case);
// none when absent.
std::optional<std::string> recorded_header(const Json& request, std::string_view name);
// The recorded body bytes.
std::string recorded_body(const Json& request);

}  // namespace orvexia::testing
