#pragma once

#include "platform/file_io.h"  // read_whole_file

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvexia {

// Read and write for the owner alone (0600).
inline constexpr std::filesystem::perms k_owner_only =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Replaces a file whole without a reader ever seeing half of it: the bytes go to
// a new temporary file in the same folder ("<name>.tmp-" and 12 random letters
// and digits), which is flushed and then renamed over the target. A crash leaves
// either the old or the new content, and at worst its temporary file, which the
// next write of the same target removes. Errors are the operating system's text.
class AtomicFileWriter {
  public:
    static std::expected<AtomicFileWriter, std::string> open(
        const std::filesystem::path& target, std::filesystem::perms mode = k_owner_only);
    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
    ~AtomicFileWriter();

    // Opens a writer of `target`, writes `bytes` and flushes them: all that is
    // left is commit(), which then only renames. Files that must change together
    // are each prepared first and then committed one right after the other, so
    // that nothing but the moment between their renames stands between the old
    // set and the new; what the replaced files leave to clear up waits until
    // their writers end.
    static std::expected<AtomicFileWriter, std::string> prepare(
        const std::filesystem::path& target, std::string_view bytes,
        std::filesystem::perms mode = k_owner_only);

    std::expected<void, std::string> write(std::string_view bytes);
    // Puts the bytes on disk.
    std::expected<void, std::string> flush();
    // Flushes (unless flush() did since the last write), renames over the
    // target and closes.
    std::expected<void, std::string> commit();

  private:
    AtomicFileWriter(std::filesystem::path target, std::filesystem::path temp, int fd, int replaced)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), replaced_(replaced) {}
    std::filesystem::path target_, temp_;
    int fd_ = -1;
    // The file the commit replaces, held until the writer ends (where the system
    // needs it: see the platform's file).
    int replaced_ = -1;
    bool flushed_ = false;
};

// Whether `file_name` is one of the temporary names of the target `target_name`.
bool is_temporary_name(std::string_view target_name, std::string_view file_name);
// Whether `file_name` is a temporary name of any target.
bool is_any_temporary_name(std::string_view file_name);

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes,
                                                       std::filesystem::perms mode = k_owner_only);

}  // namespace orvexia
