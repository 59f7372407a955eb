#include "platform/atomic_file.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace orvexia {
namespace {

std::string random_suffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 12; ++i)
        s += digits[rng() % 36];
    return s;
}

}  // namespace

std::expected<AtomicFileWriter, std::string> AtomicFileWriter::open(
    const std::filesystem::path& target, mode_t mode) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path temp = target;
        temp += ".tmp-" + random_suffix();
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return AtomicFileWriter(target, std::move(temp), fd);
        if (errno != EEXIST)
            return std::unexpected(os_error_text(errno));
    }
    return std::unexpected(os_error_text(EEXIST));
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_) {
    other.fd_ = -1;
    other.temp_.clear();
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!temp_.empty())
        ::unlink(temp_.c_str());
}

std::expected<void, std::string> AtomicFileWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::string> AtomicFileWriter::commit() {
    if (::fsync(fd_) != 0)
        return std::unexpected(os_error_text(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return std::unexpected(os_error_text(errno));
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return std::unexpected(os_error_text(errno));
    temp_.clear();
    return {};
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes, mode_t mode) {
    auto writer = AtomicFileWriter::open(target, mode);
    if (!writer)
        return std::unexpected(writer.error());
    if (auto w = writer->write(bytes); !w)
        return w;
    return writer->commit();
}

}  // namespace orvexia
