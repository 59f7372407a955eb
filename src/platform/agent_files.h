#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orvexia {

// The files the Wazuh agent reads (its configuration, its enrolment password),
// written as its service expects them.

// The whole file as UTF-8 text, read only from a regular file and without
// following a symbolic link at `path`: a planted link's target must not become
// the content of the file's replacement. The error is the system's message with
// " (os error N)", "not a regular file", "stream did not contain valid UTF-8", or
// the refusal of a file longer than `max_bytes` (read_regular_file).
std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path,
                                                       std::size_t max_bytes);

// Replaces the file at `path` with `bytes`: they go to a new file in the same
// folder, are flushed to disk, and the new file is renamed over the old one, so a
// reader (the agent's service) sees the old content or the new, never a part of
// either. The new file gets `mode` as its permissions, or those of the file it
// replaces (owner read/write only when there is none). A failed write leaves the
// old file as it was. A temporary that a killed write left behind
// (".<name>.XXXXXX") is removed by the next write of the same file.
std::expected<void, std::error_code> replace_file_atomically(
    const std::filesystem::path& path, std::string_view bytes,
    std::optional<std::filesystem::perms> mode = std::nullopt);

// Whether `file_name` is one of replace_file_atomically's temporary names for
// the file `target_name`.
bool is_agent_temporary_name(std::string_view target_name, std::string_view file_name);

// Removes whatever file or link is at `path`, then creates it afresh, exclusively
// and without following a link, owner read/write only, and writes `bytes` to it.
// The error is the system's message with " (os error N)".
std::expected<void, std::string> write_new_file_exclusively(const std::filesystem::path& path,
                                                            std::string_view bytes);

// The refused-access errors (EACCES, EPERM; ERROR_ACCESS_DENIED on Windows).
bool is_permission_denied(const std::error_code& ec);

}  // namespace orvexia
