#include "core/audit_log.h"

#include <algorithm>
#include <system_error>

#include "core/secrets.h"
#include "core/time_format.h"
#include "platform/file_io.h"
#include "platform/owner_only_folder.h"
#include "text/lower.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {

namespace {

// A character's continuation bytes; a window never starts or ends among them.
bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The field is trimmed, redacted and cut. The cut comes before the redaction, so
// that a field costs its own length and not its message's: only the trimmed text
// is read, widened on each side by the longest secret spelling so that a secret
// reaching into it from the white space is still found whole, and only until
// the redaction has more than a cut field can keep. A redaction turns at most
// that many bytes on each side into "[REDACTED]"s, hence the room kept for them.
std::string trimmed_redacted_field(std::string_view text) {
    const auto secrets = registered_secret_spellings();
    const std::size_t margin = secrets->longest();
    const auto [begin, end] = unicode_trim_bounds(text);
    std::size_t from = begin - std::min(begin, margin);
    while (from > 0 && is_utf8_continuation(text[from]))
        --from;
    std::size_t to = std::min(text.size(), end + margin);
    while (to < text.size() && is_utf8_continuation(text[to]))
        ++to;
    const std::size_t enough = k_audit_field_max_bytes + 4 * margin + 32;
    auto redacted = secrets->redact(text.substr(from, to - from), enough);
    if (redacted.complete)
        return trim_unicode(redacted.text);
    // Cut short, so certainly longer than a field: only its start is trimmed.
    std::string start = decode_utf8_lossy(redacted.text);
    return start.substr(unicode_trim_bounds(start).first);
}

}  // namespace

std::string sanitize_audit_field(std::string_view text) {
    std::string field = trimmed_redacted_field(text);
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
