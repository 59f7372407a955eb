#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data_protector.h"
#include "platform/known_folders.h"
#include "platform/process_runner.h"
#include "portal/portal_http_client.h"

namespace orvexia {

inline constexpr const char* k_device_id_file = "portal-device-id.txt";
inline constexpr const char* k_sync_url_file = "portal-agent-sync-url.txt";
inline constexpr const char* k_agent_secret_file = "portal-agent-secret.bin";
inline constexpr const char* k_manager_token_file = "portal-manager-token.bin";
// The longest device id the mirror keeps; the portal's ids are far shorter.
inline constexpr std::size_t k_device_id_max_bytes = 4096;
// The longest sync URL the mirror keeps. Web servers commonly refuse a request
// line past some 8 KiB; the bound leaves ample room above that for a portal that
// takes more, and keeps a hostile URL from costing the hourly sync much.
inline constexpr std::size_t k_sync_url_max_bytes = 32 * 1024;
// The longest agent secret (decoded) and manager token the store keeps; the
// portal issues 32-byte secrets and tokens of a few hundred bytes.
inline constexpr std::size_t k_agent_secret_max_bytes = 4096;
inline constexpr std::size_t k_manager_token_max_bytes = 16384;
// The most read of each file: its content's bound, with room for white space
// around a mirrored text (an edit by hand) or for the protection of a secret.
inline constexpr std::size_t k_device_id_file_max_bytes = 2 * k_device_id_max_bytes;
inline constexpr std::size_t k_sync_url_file_max_bytes = 2 * k_sync_url_max_bytes;
inline constexpr std::size_t k_agent_secret_file_max_bytes =
    k_agent_secret_max_bytes + k_protection_overhead_max_bytes;
inline constexpr std::size_t k_manager_token_file_max_bytes =
    k_manager_token_max_bytes + k_protection_overhead_max_bytes;

// A token the agent sends on (a manager token, an enrolment code) is refused
// when it is longer than `max_bytes`: "invalid <name>: longer than N bytes".
// The error never quotes the token.
std::expected<void, std::string> check_sent_token_length(std::string_view name,
                                                         std::string_view token,
                                                         std::size_t max_bytes);
// As check_sent_token_length, and for a token that goes out in a header, also
// when it holds a control character (C0 or DEL), which would split or void the
// header: "invalid <name>: it holds a control character".
std::expected<void, std::string> check_sent_token(std::string_view name, std::string_view token,
                                                  std::size_t max_bytes);

// The stored identity that signs requests; exists only with both parts.
struct PortalCredentials {
    std::string device_id;     // trimmed, non-empty
    std::string agent_secret;  // raw bytes, non-empty
};

// Every file below is written whole through a temporary file and a rename, so a
// crash or a reader in the background process never sees half a file. Secrets
// read or stored are registered with register_secret.

std::expected<std::filesystem::path, std::string> agent_secret_path(const KnownFolders& folders);
std::expected<void, std::string> save_agent_secret(const KnownFolders& folders,
                                                   const DataProtector& protector,
                                                   std::string_view secret_b64);
void delete_agent_secret(const KnownFolders& folders);
std::optional<PortalCredentials> load_portal_credentials(const KnownFolders& folders,
                                                         const DataProtector& protector);
// The stored agent secret's plain bytes, whether or not a device id is mirrored;
// none when it is missing, unreadable or empty.
std::optional<std::string> read_agent_secret(const KnownFolders& folders,
                                             const DataProtector& protector);

std::optional<std::filesystem::path> manager_token_path(const KnownFolders& folders);
std::expected<void, std::string> write_manager_token(const KnownFolders& folders,
                                                     const DataProtector& protector,
                                                     std::string_view token);
void delete_manager_token(const KnownFolders& folders);

// The trimmed content of the device-id mirror file; none when unreadable or empty.
// Its readers (the request signature, the pass-through commands) write no log,
// so a file refused on its size or kind is, as a missing one, only none: the
// request goes out as one from a device without stored credentials.
std::optional<std::string> read_mirrored_device_id(const KnownFolders& folders);

// The trimmed, non-empty sync URL of `portal-agent-sync-url.txt`, or none; read
// as the device id is. Registers its password (register_sync_url_password).
std::optional<std::string> read_mirrored_sync_url(const KnownFolders& folders);

// A sync URL's password travels in the Basic header that the HTTP client makes
// of the URL's user information, so wherever the agent holds such a URL its
// password is registered as a secret: as the URL writes it and percent-decoded.
void register_sync_url_password(std::string_view url);

// ---- page command bodies (run directly on the dispatcher's thread)

// `store_portal_agent_secret` {secretB64?}: a non-blank secret is stored, else
// removed. A secret of more than k_agent_secret_max_bytes is refused ("agent_secret:
// secret too long ...") and the stored one stays.
std::expected<void, std::string> store_portal_agent_secret(
    const KnownFolders& folders, const DataProtector& protector,
    const std::optional<std::string>& secret_b64);
// `store_manager_session_token` {token?}: a non-blank token is stored, else
// removed. A token that can never go out in the Authorization header (a control
// character, more than k_manager_token_max_bytes) is refused ("invalid token:
// ...") and the stored one stays.
std::expected<void, std::string> store_manager_session_token(
    const KnownFolders& folders, const DataProtector& protector,
    const std::optional<std::string>& token);
// `read_manager_session_token` {}: the stored token as stored, or none (null).
std::optional<std::string> read_manager_session_token(const KnownFolders& folders,
                                                      const DataProtector& protector);
// `mirror_portal_device_id` {deviceId?, agentSyncUrl?}: writes or removes the two
// mirror files; with both non-blank it (re)creates the hourly background task for
// the running executable. A device id that can never be sent (a control
// character, "." or "..", more than k_device_id_max_bytes) or a sync URL the
// client would not request or that is longer than k_sync_url_max_bytes
// ("invalid deviceId: ...", "invalid agentSyncUrl: ...")
// is refused, and both files stay as they were.
std::expected<void, std::string> mirror_portal_device_id(
    const KnownFolders& folders, ProcessRunner& runner, const AuditSink& audit,
    const std::optional<std::string>& device_id, const std::optional<std::string>& agent_sync_url);

}  // namespace orvexia
