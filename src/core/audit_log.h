#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/poisonable.h"
#include "platform/clock.h"
#include "platform/known_folders.h"

namespace orvexia {

inline constexpr std::uintmax_t k_audit_rotate_above_bytes = 1'500'000;
inline constexpr std::size_t k_audit_field_max_bytes = 4'000;
inline constexpr std::size_t k_audit_field_cut_bytes = 3'990;

// Trims Unicode white space, writes the rest as the audit log writes text
// (audit_visible_prefix: tabs and line feeds as spaces, carriage returns dropped,
// other controls escaped, a URL's user information left out), blanks every
// registered secret in that, and cuts a field longer than 4,000 bytes to its
// first 3,990 bytes plus "…". Every line so has exactly four fields, and no
// secret or terminal control reaches the file.
std::string sanitize_audit_field(std::string_view text);

// A text longer than an audit field may be (4,000 bytes) cut to its first 3,990
// bytes plus "…"; a shorter one as it is.
std::string cut_to_audit_field(std::string_view text);

// The first `bytes` bytes at most (ending at a character boundary) of `text` as
// the audit log writes it, untrimmed: cleaned and redacted as a field is. For a
// piece of outside text that a message quotes only in part: cut after the
// redaction, so that no part of a secret outlives the cut. Reads only as much of
// `text` as those bytes take.
std::string audit_visible_start(std::string_view text, std::size_t bytes);

// The program's event journal: `audit.log` in `Orvexia/logs` of the local
// application-data folder, one line of time, level, category and message per
// event, rotated once to `audit.log.1` when it grows above 1,500,000 bytes.
class AuditLog {
  public:
    AuditLog(const KnownFolders& folders, const Clock& clock) : folders_(folders), clock_(clock) {}

    // Creates the log folder, remembers the file and writes the first line.
    // Until it succeeds, append() writes nothing.
    std::expected<void, std::string> init();

    // Never fails to the caller; every write-time failure is ignored.
    void append(std::string_view level, std::string_view category, std::string_view message);

    // For the panic hook: needs no init and takes no lock (a panicking holder
    // of the lock must not block its own report), and does not rotate.
    void append_from_panic(std::string_view message);

    std::optional<std::filesystem::path> dir() const;

  private:
    std::string make_line(std::string_view level, std::string_view category,
                          std::string_view message) const;

    const KnownFolders& folders_;
    const Clock& clock_;
    // The process-wide lock: it covers the size check, the rotation and the write.
    Poisonable<std::optional<std::filesystem::path>> file_;
};

// The process's audit log, over the process's known folders and system clock.
AuditLog& process_audit_log();

std::expected<void, std::string> init_audit_file_log();
void audit_log_append(std::string_view level, std::string_view category, std::string_view message);
void audit_log_append_from_panic(std::string_view message);
std::optional<std::filesystem::path> audit_log_dir();

// The page's level word as a log level: warn/warning -> WARN, error -> ERROR,
// anything else -> INFO (trimmed, ASCII letter case ignored).
std::string audit_level_from_client(std::string_view level);

// Body of the page command `audit_log_client`.
void audit_log_client(AuditLog& log, std::string_view level, std::string_view category,
                      std::string_view message);

}  // namespace orvexia
