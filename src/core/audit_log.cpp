#include "core/audit_log.h"

#include <system_error>

#include "core/secrets.h"
#include "core/text.h"
#include "core/time_format.h"
#include "platform/file_io.h"
#include "platform/owner_only_folder.h"

namespace orvexia {

std::string sanitize_audit_field(std::string_view text) {
    std::string field = trim_unicode(redact_secrets(text));
    if (field.size() > k_audit_field_max_bytes) {
        field = std::string(utf8_prefix(field, k_audit_field_cut_bytes)) + "\xE2\x80\xA6";
    }
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        if (c == '\t' || c == '\n') {
            out += ' ';
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

std::optional<std::filesystem::path> AuditLog::dir() const {
    auto base = folders_.local_app_data();
    if (!base) return std::nullopt;
    return *base / "Orvexia" / "logs";
}

std::expected<void, std::string> AuditLog::init() {
    const auto folder = dir();
    if (!folder) return std::unexpected(std::string("data_local_dir unavailable"));
    if (auto made = create_owner_only_folder(*folder); !made)
        return std::unexpected(made.error());
    if (auto guard = file_.lock()) **guard = *folder / "audit.log";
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
    if (!guard) return;
    const std::optional<std::filesystem::path>& slot = **guard;
    if (!slot) return;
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
    if (!folder) return;
    (void)create_owner_only_folder(*folder);
    (void)append_to_file(*folder / "audit.log", make_line("ERROR", "panic", message));
}

AuditLog& process_audit_log() {
    static AuditLog log(process_known_folders(), system_clock());
    return log;
}

std::expected<void, std::string> init_audit_file_log() { return process_audit_log().init(); }

void audit_log_append(std::string_view level, std::string_view category, std::string_view message) {
    process_audit_log().append(level, category, message);
}

void audit_log_append_from_panic(std::string_view message) {
    process_audit_log().append_from_panic(message);
}

std::optional<std::filesystem::path> audit_log_dir() { return process_audit_log().dir(); }

std::string audit_level_from_client(std::string_view level) {
    const std::string word = trim_unicode(level);
    if (equals_ignore_ascii_case(word, "warn") || equals_ignore_ascii_case(word, "warning")) {
        return "WARN";
    }
    if (equals_ignore_ascii_case(word, "error")) return "ERROR";
    return "INFO";
}

void audit_log_client(AuditLog& log, std::string_view level, std::string_view category,
                      std::string_view message) {
    log.append(audit_level_from_client(level), category, message);
}

}  // namespace orvexia
