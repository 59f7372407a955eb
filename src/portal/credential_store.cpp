#include "portal/credential_store.h"

#include <fmt/format.h>

#include "core/secrets.h"
#include "platform/atomic_file.h"
#include "platform/os_error.h"
#include "platform/owner_only_folder.h"
#include "portal/hourly_task.h"
#include "portal/url_normalizer.h"
#include "text/base64.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

// Creates the data folder and its parents, owner-only.
std::expected<std::filesystem::path, std::string> ensure_data_folder(
    const std::filesystem::path& folder) {
    if (auto made = create_owner_only_folder(folder); !made)
        return std::unexpected(made.error());
    return folder;
}

// The files of the data folder are read only as the regular files this program
// wrote: a link planted in their place is not followed, and one longer than its
// content can be is not read.
std::optional<std::string> read_existing(const std::filesystem::path& path, std::size_t max_bytes) {
    auto bytes = read_regular_file(path, max_bytes);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// A mirror file of the data folder as text: trimmed, none when it is missing,
// unreadable, not UTF-8 or blank.
std::optional<std::string> read_mirror_file(const KnownFolders& folders, std::string_view name,
                                            std::size_t max_bytes) {
    auto folder = data_folder(folders);
    if (!folder)
        return std::nullopt;
    auto text = read_existing(*folder / name, max_bytes);
    if (!text || !is_valid_utf8(*text))
        return std::nullopt;
    std::string trimmed = trim_unicode(*text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

void remove_ignoring_errors(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The device id goes out in a request header and, percent-encoded, as a path
// segment, so the page's rules for its token hold here too: no C0 or C1 control
// character or DEL, which would split or void the header, and neither "." nor
// "..", which a path reads as a dot segment; nor more than a header may carry.
std::expected<void, std::string> check_mirrored_device_id(std::string_view id) {
    if (id.size() > k_device_id_max_bytes) {
        return std::unexpected(
            fmt::format("invalid deviceId: longer than {} bytes", k_device_id_max_bytes));
    }
    if (id == "." || id == "..")
        return std::unexpected(std::string("invalid deviceId: a dot segment is no device id"));
    for (std::size_t i = 0; i < id.size(); ++i) {
        const auto c = static_cast<unsigned char>(id[i]);
        const bool c1 = c == 0xC2 && i + 1 < id.size() &&
                        static_cast<unsigned char>(id[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(id[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1)
            return std::unexpected(std::string("invalid deviceId: it holds a control character"));
    }
    return {};
}

// The background sync sends to the URL as the client would: one the client
// refuses would fail every hour, and one longer than it reads back would be
// skipped every hour.
std::expected<void, std::string> check_mirrored_sync_url(std::string_view url) {
    if (url.size() > k_sync_url_max_bytes) {
        return std::unexpected(
            fmt::format("invalid agentSyncUrl: longer than {} bytes", k_sync_url_max_bytes));
    }
    if (auto bad = url_control_character(url))
        return std::unexpected("invalid agentSyncUrl: builder error: invalid URL (" + *bad + ")");
    if (auto accepted = check_portal_request_url(normalize_portal_base_url(url)); !accepted)
        return std::unexpected("invalid agentSyncUrl: " + accepted.error());
    return {};
}

// The background sync posts the one file's id to the other file's URL, so the
// two must always come from one mirror. Both are written and flushed before
// either is put in place, and the old URL goes first: a process killed in the
// moment between leaves an id without a URL (a background sync skipped until
// the next mirror), never one mirror's id with another's URL.
std::expected<void, std::string> replace_mirror_files(const std::filesystem::path& folder,
                                                      const std::string& id,
                                                      const std::string& url) {
    const auto id_file = folder / k_device_id_file;
    const auto url_file = folder / k_sync_url_file;
    if (id.empty()) {
        remove_ignoring_errors(id_file);
        remove_ignoring_errors(url_file);
        if (url.empty())
            return {};
        if (auto w = write_file_atomically(url_file, url); !w)
            return std::unexpected("write sync url: " + w.error());
        return {};
    }
    auto id_writer = AtomicFileWriter::prepare(id_file, id);
    if (!id_writer)
        return std::unexpected("write: " + id_writer.error());
    std::optional<AtomicFileWriter> url_writer;
    if (!url.empty()) {
        auto prepared = AtomicFileWriter::prepare(url_file, url);
        if (!prepared)
            return std::unexpected("write sync url: " + prepared.error());
        url_writer.emplace(std::move(*prepared));
    }
    remove_ignoring_errors(url_file);
    if (auto c = id_writer->commit(); !c)
        return std::unexpected("write: " + c.error());
    if (url_writer) {
        if (auto c = url_writer->commit(); !c)
            return std::unexpected("write sync url: " + c.error());
    }
    return {};
}

}  // namespace

std::expected<void, std::string> check_sent_token_length(std::string_view name,
                                                         std::string_view token,
                                                         std::size_t max_bytes) {
    if (token.size() > max_bytes)
        return std::unexpected(fmt::format("invalid {}: longer than {} bytes", name, max_bytes));
    return {};
}

std::expected<void, std::string> check_sent_token(std::string_view name, std::string_view token,
                                                  std::size_t max_bytes) {
    if (auto length = check_sent_token_length(name, token, max_bytes); !length)
        return length;
    if (!is_valid_header_value(token))
        return std::unexpected(fmt::format("invalid {}: it holds a control character", name));
    return {};
}

std::expected<std::filesystem::path, std::string> agent_secret_path(const KnownFolders& folders) {
    auto folder = data_folder(folders);
    if (!folder)
        return std::unexpected(std::string("LOCALAPPDATA unavailable"));
    auto made = ensure_data_folder(*folder);
    if (!made)
        return std::unexpected("create_dir_all " + folder->string() + ": " + made.error());
    return *folder / k_agent_secret_file;
}

std::expected<void, std::string> save_agent_secret(const KnownFolders& folders,
                                                   const DataProtector& protector,
                                                   std::string_view secret_b64) {
    const std::string text = trim_unicode(secret_b64);
    // Every signed request and every later process carries the secret, so one
    // far longer than any the portal issues is refused before it is decoded or
    // registered: 4 Base64 characters stand for at most 3 bytes.
    const auto too_long = [] {
        return std::unexpected(fmt::format("agent_secret: secret too long (more than {} bytes)",
                                           k_agent_secret_max_bytes));
    };
    if (text.size() > (k_agent_secret_max_bytes + 2) / 3 * 4)
        return too_long();
    register_secret(text);
    auto secret = base64_decode_strict(text);
    if (!secret)
        return std::unexpected("agent_secret: bad base64: " + secret.error());
    register_secret(*secret);
    if (secret->empty())
        return std::unexpected(std::string("agent_secret: empty secret"));
    if (secret->size() > k_agent_secret_max_bytes)
        return too_long();
    if (secret->size() < 16) {
        return std::unexpected(fmt::format(
            "agent_secret: secret too short ({} bytes); portal must issue \u226516 bytes",
            secret->size()));
    }
    auto path = agent_secret_path(folders);
    if (!path)
        return std::unexpected(path.error());
    auto blob = protector.protect(*secret);
    wipe_secret_bytes(secret->data(), secret->size());
    if (!blob)
        return std::unexpected(std::string("CryptProtectData failed"));
    if (auto written = write_file_atomically(*path, *blob); !written) {
        return std::unexpected("write " + path->string() + ": " + written.error());
    }
    return {};
}

void delete_agent_secret(const KnownFolders& folders) {
    if (auto path = agent_secret_path(folders))
        remove_ignoring_errors(*path);
}

std::optional<std::string> read_mirrored_device_id(const KnownFolders& folders) {
    return read_mirror_file(folders, k_device_id_file, k_device_id_file_max_bytes);
}

std::optional<std::string> read_mirrored_sync_url(const KnownFolders& folders) {
    auto url = read_mirror_file(folders, k_sync_url_file, k_sync_url_file_max_bytes);
    if (url)
        register_sync_url_password(*url);
    return url;
}

void register_sync_url_password(std::string_view url) {
    const auto parsed = parse_special_url(trim_unicode(url));
    if (!parsed || parsed->password.empty())
        return;
    // The parser keeps the password percent-encoded; the client decodes it.
    const std::string& written = parsed->password;
    std::string sent = percent_decode(written);
    register_secret(written);
    register_secret(sent);
    wipe_secret_bytes(sent.data(), sent.size());
}

std::optional<std::string> read_agent_secret(const KnownFolders& folders,
                                             const DataProtector& protector) {
    auto folder = data_folder(folders);
    if (!folder)
        return std::nullopt;
    auto blob = read_existing(*folder / k_agent_secret_file, k_agent_secret_file_max_bytes);
    if (!blob)
        return std::nullopt;
    auto secret = protector.unprotect(*blob);
    if (!secret || secret->empty())
        return std::nullopt;
    register_secret(*secret);
    return secret;
}

std::optional<PortalCredentials> load_portal_credentials(const KnownFolders& folders,
                                                         const DataProtector& protector) {
    auto device_id = read_mirrored_device_id(folders);
    if (!device_id)
        return std::nullopt;
    auto secret = read_agent_secret(folders, protector);
    if (!secret)
        return std::nullopt;
    return PortalCredentials{std::move(*device_id), std::move(*secret)};
}

std::optional<std::filesystem::path> manager_token_path(const KnownFolders& folders) {
    auto folder = data_folder(folders);
    if (!folder)
        return std::nullopt;
    return *folder / k_manager_token_file;
}

std::expected<void, std::string> write_manager_token(const KnownFolders& folders,
                                                     const DataProtector& protector,
                                                     std::string_view token) {
    const std::string trimmed = trim_unicode(token);
    if (trimmed.empty()) {
        delete_manager_token(folders);
        return {};
    }
    // The token goes out as "Authorization: Bearer <token>": one the client would
    // refuse there would fail every manager call after it, so the last good one
    // stays instead.
    if (auto valid = check_sent_token("token", trimmed, k_manager_token_max_bytes); !valid)
        return std::unexpected(valid.error());
    register_secret(trimmed);
    auto folder = data_folder(folders);
    if (!folder)
        return std::unexpected(std::string("no data dir"));
    if (auto made = ensure_data_folder(*folder); !made)
        return std::unexpected("mkdir: " + made.error());
    auto blob = protector.protect(trimmed);
    if (!blob)
        return std::unexpected(std::string("CryptProtectData failed"));
    if (auto written = write_file_atomically(*folder / k_manager_token_file, *blob); !written) {
        return std::unexpected("write token: " + written.error());
    }
    return {};
}

void delete_manager_token(const KnownFolders& folders) {
    if (auto path = manager_token_path(folders))
        remove_ignoring_errors(*path);
}

std::expected<void, std::string> store_portal_agent_secret(
    const KnownFolders& folders, const DataProtector& protector,
    const std::optional<std::string>& secret_b64) {
    if (secret_b64 && !trim_unicode(*secret_b64).empty()) {
        return save_agent_secret(folders, protector, trim_unicode(*secret_b64));
    }
    delete_agent_secret(folders);
    return {};
}

std::expected<void, std::string> store_manager_session_token(
    const KnownFolders& folders, const DataProtector& protector,
    const std::optional<std::string>& token) {
    if (token && !trim_unicode(*token).empty())
        return write_manager_token(folders, protector, trim_unicode(*token));
    delete_manager_token(folders);
    return {};
}

std::optional<std::string> read_manager_session_token(const KnownFolders& folders,
                                                      const DataProtector& protector) {
    auto path = manager_token_path(folders);
    if (!path)
        return std::nullopt;
    auto blob = read_existing(*path, k_manager_token_file_max_bytes);
    if (!blob)
        return std::nullopt;
    auto plain = protector.unprotect(*blob);
    if (!plain || !is_valid_utf8(*plain))
        return std::nullopt;
    register_secret(*plain);
    return plain;
}

std::expected<void, std::string> mirror_portal_device_id(
    const KnownFolders& folders, ProcessRunner& runner, const AuditSink& audit,
    const std::optional<std::string>& device_id, const std::optional<std::string>& agent_sync_url) {
    auto folder = data_folder(folders);
    if (!folder)
        return std::unexpected(std::string("LOCALAPPDATA not available"));
    if (auto made = ensure_data_folder(*folder); !made)
        return std::unexpected("create_dir_all: " + made.error());
    const std::string id = device_id ? trim_unicode(*device_id) : std::string();
    const std::string url = agent_sync_url ? trim_unicode(*agent_sync_url) : std::string();
    // Refused before either file is touched: the last good mirror stays.
    if (auto valid = check_mirrored_device_id(id); !valid)
        return std::unexpected(valid.error());
    if (!url.empty()) {
        if (auto valid = check_mirrored_sync_url(url); !valid)
            return std::unexpected(valid.error());
        register_sync_url_password(url);
    }
    if (auto mirrored = replace_mirror_files(*folder, id, url); !mirrored)
        return mirrored;
    if (!id.empty() && !url.empty()) {
        if (auto exe = folders.executable_path())
            ensure_posture_hourly_task(runner, audit, exe->string());
    }
    return {};
}

}  // namespace orvexia
