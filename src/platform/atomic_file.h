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

    std::expected<void, std::string> write(std::string_view bytes);
    // Flushes, closes and renames over the target.
    std::expected<void, std::string> commit();

  private:
    AtomicFileWriter(std::filesystem::path target, std::filesystem::path temp, int fd)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
    std::filesystem::path target_, temp_;
    int fd_ = -1;
};

// Whether `file_name` is one of the temporary names of the target `target_name`.
bool is_temporary_name(std::string_view target_name, std::string_view file_name);
// Whether `file_name` is a temporary name of any target.
bool is_any_temporary_name(std::string_view file_name);

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes,
                                                       std::filesystem::perms mode = k_owner_only);

}  // namespace orvexia
