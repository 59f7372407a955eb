/*
 * Implements the writer that replaces a file through a temporary beside it. open() clears
 * abandoned temporaries, creates and holds a new one, and takes a descriptor on the file to be
 * replaced; write() and flush() fill it, and commit() renames it. The members record what is still
 * owed: a non-empty temp_ means a file to unlink, a descriptor of zero or more means one to close.
 * The destructor settles whatever is left, so dropping a writer before commit undoes it and leaves
 * the target untouched.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace orvexia {
namespace {

constexpr std::string_view k_temp_infix = ".tmp-";
constexpr std::string_view k_suffix_digits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t k_suffix_length = 12;

std::string random_suffix() {
    // One generator per thread, so no lock is needed. Names need not be unique: O_EXCL in open()
    // detects a clash and another is drawn.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string s;
    for (std::size_t i = 0; i < k_suffix_length; ++i)
        s += k_suffix_digits[rng() % k_suffix_digits.size()];
    return s;
}

}  // namespace

bool is_temporary_name(std::string_view target_name, std::string_view file_name) {
    const std::size_t prefix = target_name.size() + k_temp_infix.size();
    // For "a.bin" the prefix is 5 + 5 = 10, so a match has 22 characters, as in
    // "a.bin.tmp-0123456789az".
    if (file_name.size() != prefix + k_suffix_length || !file_name.starts_with(target_name) ||
        file_name.substr(target_name.size(), k_temp_infix.size()) != k_temp_infix) {
        return false;
    }
    return file_name.substr(prefix).find_first_not_of(k_suffix_digits) == std::string_view::npos;
}

bool is_any_temporary_name(std::string_view file_name) {
    const std::size_t tail = k_temp_infix.size() + k_suffix_length;
    // The last 17 characters are infix and suffix; what stands before them is tried as the target
    // name. The strict comparison refuses a name with nothing in front of ".tmp-".
    return file_name.size() > tail &&
           is_temporary_name(file_name.substr(0, file_name.size() - tail), file_name);
}

std::expected<AtomicFileWriter, std::string> AtomicFileWriter::open(
    const std::filesystem::path& target, std::filesystem::perms mode) {
    remove_abandoned_temporaries(target.has_parent_path() ? target.parent_path() : ".",
                                 [name = target.filename().string()](std::string_view file) {
                                     return is_temporary_name(name, file);
                                 });
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path temp = target;
        temp += std::string(k_temp_infix) + random_suffix();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd < 0) {
            // Only a name clash is worth another try; a missing folder or refused access would
            // fail the same way again.
            if (errno != EEXIST)
                return std::unexpected(os_error_text(errno));
            continue;
        }
        if (hold_temporary(fd, temp)) {
            // A rename over the last link of a file frees that file's blocks in
            // the rename itself, which on ext4 costs ten times the rename. Held
            // by a path descriptor (which opens nothing: no device, no pipe), the
            // replaced file is freed only when the writer ends, so writers
            // committed back to back have only their renames between them.
            const int replaced = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            return AtomicFileWriter(target, std::move(temp), fd, replaced);
        }
        ::close(fd);
    }
    return std::unexpected(os_error_text(EEXIST));
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(other.fd_),
      replaced_(other.replaced_),
      flushed_(other.flushed_) {
    // The moved-from writer is still destroyed. Without these resets it would unlink the temporary
    // and close descriptors that now belong to the new writer. temp_ is cleared explicitly because
    // a moved-from path need not be empty.
    other.fd_ = -1;
    other.replaced_ = -1;
    other.temp_.clear();
}

AtomicFileWriter::~AtomicFileWriter() {
    // Reached with a name only if commit() did not succeed. The unlink comes before the close, so
    // the temporary is still held while it is removed.
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    if (fd_ >= 0)
        ::close(fd_);
    if (replaced_ >= 0)
        ::close(replaced_);
}

std::expected<void, std::string> AtomicFileWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error_text(errno));
        }
        // New bytes make an earlier fsync insufficient, so commit() has to flush again. Writing
        // nothing leaves the flag as it was.
        flushed_ = false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::string> AtomicFileWriter::flush() {
    if (::fsync(fd_) != 0)
        return std::unexpected(os_error_text(errno));
    flushed_ = true;
    return {};
}

std::expected<void, std::string> AtomicFileWriter::commit() {
    // After prepare() the flag is set and this is skipped, which leaves just the rename and the
    // close.
    if (!flushed_) {
        if (auto flushed = flush(); !flushed)
            return flushed;
    }
    // Still held while it is renamed, so no clean-up takes it as abandoned.
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return std::unexpected(os_error_text(errno));
    // The name no longer belongs to this writer, so the destructor must not unlink it. When the
    // rename fails, temp_ and fd_ stay set and the destructor cleans up.
    temp_.clear();
    // The bytes are on disk already; a failing close cannot lose them.
    ::close(fd_);
    fd_ = -1;
    return {};
}

std::expected<AtomicFileWriter, std::string> AtomicFileWriter::prepare(
    const std::filesystem::path& target, std::string_view bytes, std::filesystem::perms mode) {
    auto writer = open(target, mode);
    if (!writer)
        return writer;
    // On failure the local writer is destroyed on return and takes its temporary with it.
    if (auto w = writer->write(bytes); !w)
        return std::unexpected(w.error());
    if (auto f = writer->flush(); !f)
        return std::unexpected(f.error());
    return writer;
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes,
                                                       std::filesystem::perms mode) {
    auto writer = AtomicFileWriter::prepare(target, bytes, mode);
    if (!writer)
        return std::unexpected(writer.error());
    return writer->commit();
}

}  // namespace orvexia
