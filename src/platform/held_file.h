#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace orvexia {

// A file held open from its check until the program started on it has ended,
// so that what was checked is what runs (the Wazuh installer, which msiexec runs
// with administrator rights).
//
// Windows: the file is opened for reading with read sharing only (no
// FILE_SHARE_WRITE, no FILE_SHARE_DELETE). The open fails while any process has
// the file open for writing, and while the handle is held no process can open it
// for writing, rename it or delete it; a program started with launch_path() (the
// file's own path, which it opens for reading) reads exactly the bytes that the
// check read through the handle.
//
// Linux stand-in: the file is opened without following a link and its
// descriptor held; launch_path() is /proc/<pid>/fd/<n>, which names the held file
// itself, not whatever the path names by then. It shows that a file renamed or
// written over the path after the check (a swap) is not what is started. What it
// cannot show: Linux has no sharing modes, so a process of the same user that
// opens the held file itself for writing can still change its bytes in place
// after the check; on Windows that open is refused.
class HeldFile {
  public:
    // The regular file at `path` (a link, folder or device there is refused); the
    // error is the system's text, or "not a regular file".
    static std::expected<HeldFile, std::string> open(const std::filesystem::path& path);
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&&) = delete;
    ~HeldFile();

    // The path it was opened by.
    const std::filesystem::path& path() const { return path_; }
    // The path to hand a program that is to open the held file itself.
    std::filesystem::path launch_path() const;
    // The SHA-256 of the held bytes, read from the start through the held
    // handle, as 64 lower-case hex digits.
    std::expected<std::string, std::string> sha256_hex() const;

  private:
    HeldFile(std::filesystem::path path, std::intptr_t handle)
        : path_(std::move(path)), handle_(handle) {}
    std::filesystem::path path_;
    std::intptr_t handle_ = -1;
};

}  // namespace orvexia
