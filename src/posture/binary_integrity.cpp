/*
 * Hashes the running executable, compares the digest with a manifest in the same directory and
 * returns a report, logging each step to the given stream. A failure to find or hash the
 * executable ends the check early with its own status code. Otherwise the manifest's state
 * decides: absent or unreadable means development mode, too large means a mismatch, and text is
 * trimmed, lower-cased and compared whole.
 */
#include "posture/binary_integrity.h"

#include <array>
#include <cerrno>
#include <memory>
#include <optional>

#include "platform/file_io.h"
#include "platform/os_error.h"
#include "text/lower.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

constexpr std::string_view k_tag = "[orvexia][integrity] ";

// Joins tag, text and line break first, so the line reaches the stream as one insertion, and
// flushes it at once.
void log_line(std::ostream& err, std::string_view text) {
    std::string line(k_tag);
    line += text;
    line += '\n';
    err << line << std::flush;
}

// What the manifest beside the executable gives.
struct Manifest {
    enum class Found {
        none,       // no regular file that can be read, or not UTF-8
        too_large,  // holds more than the bare hash: one that does not match
        text,
    };
    // The default also covers an executable path with no parent, where no manifest is looked for.
    Found found = Found::none;
    std::string text;  // the manifest's text, or why one too large was refused
};

Manifest read_manifest(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path, k_integrity_manifest_max_bytes);
    // The size failure is told from other read errors by its text, so the path and limit here must
    // be the same as in the read above.
    if (!bytes && bytes.error() == file_larger_than_text(path, k_integrity_manifest_max_bytes))
        return {Manifest::Found::too_large, std::move(bytes.error())};
    // Bytes that are not UTF-8 count as no manifest; a UTF-16 file with a byte-order mark ends
    // here, since 0xFF never occurs in UTF-8.
    if (!bytes || !is_valid_utf8(*bytes))
        return {};
    return {Manifest::Found::text, std::move(*bytes)};
}

}  // namespace

std::expected<std::string, std::string> hash_executable_sha256(const std::filesystem::path& path) {
    auto hash = sha256_file_hex(path);
    if (!hash)
        return std::unexpected("read exe: " + hash.error());
    return hash;
}

IntegrityReport check_binary_integrity(const KnownFolders& folders, std::ostream& err) {
    IntegrityReport report;
    const auto exe = folders.executable_path();
    if (!exe) {
        log_line(err, "Cannot resolve own exe path: " + exe.error());
        report.status_code = integrity_status::exe_path_failed;
        return report;
    }
    // The lossy text is for the report and the log only; the file is opened through the original
    // path.
    report.exe_path = decode_utf8_lossy(exe->string());

    auto hash = hash_executable_sha256(*exe);
    if (!hash) {
        log_line(err, "Cannot hash exe: " + hash.error());
        report.status_code = integrity_status::hash_failed;
        return report;
    }
    report.sha256 = std::move(*hash);
    log_line(err, "Binary SHA-256: " + report.sha256);
    log_line(err, "Exe path: " + report.exe_path);

    Manifest manifest;
    if (exe->has_parent_path()) {
        manifest = read_manifest(exe->parent_path() / k_integrity_manifest_name);
        if (manifest.found == Manifest::Found::none)
            log_line(err, "No manifest file found — reporting dev_mode (yellow)");
    }
    switch (manifest.found) {
        case Manifest::Found::none:
            report.status_code = integrity_status::manifest_missing;
            report.dev_mode = true;
            return report;
        // The expected hash stays unset in the report, as the manifest's text was never taken in.
        case Manifest::Found::too_large:
            log_line(err, "MISMATCH — " + manifest.text + ", got " + report.sha256);
            report.status_code = integrity_status::mismatch;
            return report;
        case Manifest::Found::text:
            break;
    }
    // The computed digest is lower-case hex, so an upper-case manifest with a line break still
    // matches. Only the ends are trimmed: a file name after the hash stays in and makes a
    // mismatch.
    std::string expected = to_lower_unicode(trim_unicode(manifest.text));
    log_line(err, "Manifest found — expected hash: " + expected);
    if (expected == report.sha256) {
        log_line(err, "PASS — hashes match");
        report.status_code = integrity_status::verified;
        report.ok = true;
    } else {
        log_line(err, "MISMATCH — expected " + expected + ", got " + report.sha256);
        report.status_code = integrity_status::mismatch;
    }
    // Moved last, after the log lines have used it. An empty manifest is reported as an empty
    // expected hash, which differs from an unset one.
    report.expected_sha256 = std::move(expected);
    return report;
}

}  // namespace orvexia
