#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvexia {

// Every file the agent reads or appends to is opened so that nothing at its
// path can make the open wait (a pipe nobody has opened from the other end, a
// device), and is then used only when it is a regular file; anything else is
// refused with "not a regular file".

// Appends `bytes` to the regular file at `path` in one write-all, creating it
// (owner read/write only) when missing. A symbolic link at `path` is refused, so
// a planted link cannot redirect the write, and so is a file another user owns
// ("owned by another user"): in a folder shared with other users (the temporary
// folder) they could have made it first. The file is opened and closed for this
// one append.
std::expected<void, std::string> append_to_file(const std::filesystem::path& path,
                                                std::string_view bytes);

// The last `max_bytes` bytes of the regular file at `path` (all of it when it is
// shorter), refused on the terms of append_to_file: for reading back a log the
// agent appends to. No more than `max_bytes` are taken, however the file grows
// meanwhile.
std::expected<std::string, std::string> read_file_tail(const std::filesystem::path& path,
                                                       std::size_t max_bytes);

// The whole-file reads below take the most their file's content can be, and
// refuse a longer file with "<file name> is larger than <max_bytes> bytes":
// on its size before anything is read, and again once `max_bytes` have been
// read and more follow (a file can grow, and some report no size at all), so a
// file costs at most `max_bytes` whatever it holds.

// The refusal above, for a caller that tells it from the other failures.
std::string file_larger_than_text(const std::filesystem::path& path, std::size_t max_bytes);

// The whole content of the regular file at `path`; the error is the OS error
// text, "not a regular file", or the refusal above.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::size_t max_bytes);

// Whether a read follows a symbolic link in place of the folder a file lies in.
enum class FolderLink { refused, followed };

// The whole content of the regular file at `path`, opened without following a
// symbolic link: a link there is refused, so a planted link cannot pass another
// file's content off as this one's. For the files the program keeps for itself
// (credentials, mirrors, preferences), whose folder is its own too: a link in
// place of that folder is refused as well, unless `folder_link` says the folder
// is someone else's (the Wazuh agent's). The error is the OS error text, "not a
// regular file", or the refusal above.
std::expected<std::string, std::string> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes,
    FolderLink folder_link = FolderLink::refused);

// The SHA-256 of the regular file at `path` as 64 lower-case hex digits, read as
// a stream (never whole into memory); the error is the OS error text, or "not a
// regular file".
std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path);

// Atomic writes put their bytes in a temporary file beside the target and rename
// it over the target. A writer holds its temporary from creation to rename; one
// killed in between leaves a temporary nobody holds, possibly with a secret in it.
// Before each write of a target its writer removes the temporaries of that target
// that nobody holds: the files in `folder` whose names `is_temporary` recognises
// as its own. Nothing else is touched, and failures are ignored.
void remove_abandoned_temporaries(const std::filesystem::path& folder,
                                  const std::function<bool(std::string_view)>& is_temporary);

// Takes hold of the temporary `temp` that the writer has just created and opened
// as `fd`. False when a concurrent clean-up removed it first (the writer then
// creates another).
bool hold_temporary(int fd, const std::filesystem::path& temp);

// Size of the file at `path`, without following a symbolic link.
std::expected<std::uintmax_t, std::string> file_size_nofollow(const std::filesystem::path& path);

}  // namespace orvexia
