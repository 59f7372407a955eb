#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace orvexia {

// The three Windows Firewall profiles as the audit judged them.
struct FirewallStatus {
    bool domain_enabled = false;
    bool private_enabled = false;
    bool public_enabled = false;
    std::string raw_output;  // the query's whole output, or the fallback text

    bool operator==(const FirewallStatus&) const = default;
};

// What Windows Update reports. `pending_count` is 0 whenever the query ran and 2
// when it could not: the agent does not count pending updates.
struct WindowsUpdateStatus {
    std::string last_check;
    std::uint32_t pending_count = 0;
    std::string details;

    bool operator==(const WindowsUpdateStatus&) const = default;
};

struct VulnAuditResult {
    FirewallStatus firewall;
    WindowsUpdateStatus updates;
    bool antivirus_active = false;
    bool uac_enabled = false;
    std::uint64_t audit_timestamp = 0;  // Unix milliseconds at the start of the audit

    bool operator==(const VulnAuditResult&) const = default;
};

namespace integrity_status {
inline constexpr const char* verified = "verified";
inline constexpr const char* mismatch = "mismatch";
inline constexpr const char* manifest_missing = "manifest_missing";
inline constexpr const char* hash_failed = "hash_failed";
inline constexpr const char* exe_path_failed = "exe_path_failed";
}  // namespace integrity_status

// Whether the running executable matches the manifest shipped beside it.
struct IntegrityReport {
    std::string sha256;    // 64 lower-case hex digits; empty when the file was not hashed
    std::string exe_path;  // empty when the executable's location is unknown
    std::string status_code;
    std::optional<std::string> expected_sha256;  // only when a manifest was read
    bool ok = false;                             // "verified" only
    bool dev_mode = false;                       // "manifest_missing" only

    bool operator==(const IntegrityReport&) const = default;
};

// One posture collection: never serialised, only derived from.
struct PostureProbe {
    VulnAuditResult audit;
    IntegrityReport integrity;
    bool disk_encrypted = false;
};

// The flat posture summary the page shows.
struct PostureSnapshot {
    bool firewall_ok = false;
    bool antivirus_active = false;
    bool updates_ok = false;
    bool disk_encrypted = false;
    bool uac_enabled = false;
    bool integrity_ok = false;
    bool integrity_dev_mode = false;
    std::string integrity_status_code;

    bool operator==(const PostureSnapshot&) const = default;
};

PostureSnapshot derive_posture_snapshot(const PostureProbe& probe);

OrderedJson to_ordered_json(const FirewallStatus& status);
OrderedJson to_ordered_json(const WindowsUpdateStatus& status);
OrderedJson to_ordered_json(const VulnAuditResult& result);
OrderedJson to_ordered_json(const PostureSnapshot& snapshot);

}  // namespace orvexia
