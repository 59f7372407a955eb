/*
 * Opens a file once and does all later work through that descriptor, so the check, the digest and
 * the launch path concern the same file even if its name is reused. open() builds the object only
 * after fstat accepts the file, and the object then owns the descriptor until its destructor
 * closes it.
 */
#include "platform/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <memory>

#include "platform/os_error.h"
#include "text/hex.h"

namespace orvexia {

std::expected<HeldFile, std::string> HeldFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open of a planted pipe from waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("not a regular file"));
    }
    return HeldFile(path, fd);
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
    // open() returns through this move, so without the reset the dying temporary would close the
    // descriptor still in use.
    other.handle_ = -1;
}

HeldFile::~HeldFile() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

std::filesystem::path HeldFile::launch_path() const {
    // The real process id is needed because /proc/self would mean the started program. The path
    // works only while this object lives.
    return std::filesystem::path("/proc") / std::to_string(::getpid()) / "fd" /
           std::to_string(handle_);
}

std::expected<std::string, std::string> HeldFile::sha256_hex() const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(std::string("SHA-256 unavailable"));
    const int fd = static_cast<int>(handle_);
    std::array<char, 64 * 1024> buffer;
    for (off_t offset = 0;;) {
        // pread leaves the shared file position alone, so repeated calls all start at 0. A
        // 100000-byte file gives 65536, 34464, then 0.
        const auto n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
    return encode_hex(std::span(digest.data(), length), /*upper_case=*/false);
}

}  // namespace orvexia
