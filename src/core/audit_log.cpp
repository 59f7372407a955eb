#include "core/audit_log.h"

#include <algorithm>
#include <system_error>

#include "core/log_text.h"
#include "core/secrets.h"
#include "core/time_format.h"
#include "platform/file_io.h"
#include "platform/owner_only_folder.h"
#include "text/lower.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {

std::string audit_visible_start(std::string_view text, std::size_t bytes) {
    // Redacted once cleaned, so that what is blanked is what the file gets: a
    // carriage return inside a secret is dropped first, and a secret's own
    // controls are matched as they are escaped. Only as much is cleaned as the
    // redaction reads: while it has not yet passed `bytes`, or a secret starting
    // in what it read could reach past what was cleaned, twice as much again.
    const auto secrets = registered_secret_spellings();
    const std::size_t reach = secrets->reach();
    for (std::size_t want = 2 * bytes + reach + 4096;; want *= 2) {
        const VisibleText visible = audit_visible_prefix(text, want);
        auto redacted = secrets->redact(visible.text, bytes);
        if (visible.whole || (!redacted.complete && redacted.read + reach <= visible.text.size()))
            return std::string(utf8_prefix(redacted.text, bytes));
    }
}

std::string cut_to_audit_field(std::string_view text) {
    if (text.size() <= k_audit_field_max_bytes)
        return std::string(text);
    return std::string(utf8_prefix(text, k_audit_field_cut_bytes)) + "\xE2\x80\xA6";
}

std::string sanitize_audit_field(std::string_view text) {
    const auto [begin, end] = unicode_trim_bounds(text);
    // A character takes at most four bytes: a start this long holds more than a
    // field whenever the whole does.
    return cut_to_audit_field(
        audit_visible_start(text.substr(begin, end - begin), k_audit_field_max_bytes + 4));
}

std::optional<std::filesystem::path> AuditLog::dir() const {
    auto base = folders_.local_app_data();
    if (!base)
        return std::nullopt;
    return *base / "Orvexia" / "logs";
}

std::expected<void, std::string> AuditLog::init() {
    const auto folder = dir();
    if (!folder)
        return std::unexpected(std::string("data_local_dir unavailable"));
    if (auto made = create_owner_only_folder(*folder); !made)
        return std::unexpected(made.error());
    if (auto guard = file_.lock())
        **guard = *folder / "audit.log";
    append("INFO", "lifecycle", "audit_file_log initialized");
    return {};
}

std::string AuditLog::make_line(std::string_view level, std::string_view category,
                                std::string_view message) const {
    std::string line = format_audit_time(clock_.now());
    line += '\t';
    line += sanitize_audit_field(level);
    line += '\t';
    line += sanitize_audit_field(category);
    line += '\t';
    line += sanitize_audit_field(message);
    line += '\n';
    return line;
}

void AuditLog::append(std::string_view level, std::string_view category, std::string_view message) {
    const std::string line = make_line(level, category, message);
    auto guard = file_.lock();
    if (!guard)
        return;
    const std::optional<std::filesystem::path>& slot = **guard;
    if (!slot)
        return;
    const std::filesystem::path& file = *slot;
    if (auto size = file_size_nofollow(file); size && *size > k_audit_rotate_above_bytes) {
        std::error_code ignored;
        std::filesystem::path older = file;
        older += ".1";
        std::filesystem::remove(older, ignored);
        std::filesystem::rename(file, older, ignored);
    }
    (void)append_to_file(file, line);
}

void AuditLog::append_from_panic(std::string_view message) {
    const auto folder = dir();
    if (!folder)
        return;
    (void)create_owner_only_folder(*folder);
    (void)append_to_file(*folder / "audit.log", make_line("ERROR", "panic", message));
}

AuditLog& process_audit_log() {
    static AuditLog log(process_known_folders(), system_clock());
    return log;
}

std::expected<void, std::string> init_audit_file_log() {
    return process_audit_log().init();
}

void audit_log_append(std::string_view level, std::string_view category, std::string_view message) {
    process_audit_log().append(level, category, message);
}

void audit_log_append_from_panic(std::string_view message) {
    process_audit_log().append_from_panic(message);
}

std::optional<std::filesystem::path> audit_log_dir() {
    return process_audit_log().dir();
}

std::string audit_level_from_client(std::string_view level) {
    const std::string word = trim_unicode(level);
    if (equals_ignore_ascii_case(word, "warn") || equals_ignore_ascii_case(word, "warning")) {
        return "WARN";
    }
    if (equals_ignore_ascii_case(word, "error"))
        return "ERROR";
    return "INFO";
}

void audit_log_client(AuditLog& log, std::string_view level, std::string_view category,
                      std::string_view message) {
    log.append(audit_level_from_client(level), category, message);
}

}  // namespace orvexia
