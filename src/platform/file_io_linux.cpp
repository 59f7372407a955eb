#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <memory>

#include "platform/file_io.h"
#include "platform/os_error.h"
#include "text/hex.h"

namespace orvexia {

std::expected<void, std::string> append_to_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("not a regular file"));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(os_error_text(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return std::unexpected(os_error_text(errno));
    return {};
}

namespace {

// Opens `path` for reading; with `regular_only` the file itself may not be a
// link (O_NONBLOCK keeps the open of a planted pipe from waiting for a writer),
// and with a refused `folder_link` neither may its folder.
int open_for_reading(const std::filesystem::path& path, bool regular_only, FolderLink folder_link) {
    if (!regular_only)
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (folder_link == FolderLink::followed || !path.has_parent_path())
        return ::open(path.c_str(), flags);
    const int folder =
        ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    const int fd = ::openat(folder, path.filename().c_str(), flags);
    const int err = errno;
    ::close(folder);
    errno = err;
    return fd;
}

// Reads `path` in chunks, handing each to `consume`. With `regular_only` no link
// is followed (see open_for_reading) and only a regular file is read.
template <class Consume>
std::expected<void, std::string> read_chunks(const std::filesystem::path& path, Consume consume,
                                             bool regular_only = false,
                                             FolderLink folder_link = FolderLink::followed) {
    const int fd = open_for_reading(path, regular_only, folder_link);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    if (regular_only) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return std::unexpected(std::string("not a regular file"));
        }
    }
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const auto n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(os_error_text(err));
        }
        if (n == 0)
            break;
        consume(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return {};
}

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
    std::string out;
    if (auto read = read_chunks(path, [&](std::string_view chunk) { out += chunk; }); !read) {
        return std::unexpected(read.error());
    }
    return out;
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                          FolderLink folder_link) {
    std::string out;
    auto read = read_chunks(
        path, [&](std::string_view chunk) { out += chunk; }, /*regular_only=*/true, folder_link);
    if (!read)
        return std::unexpected(read.error());
    return out;
}

std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        return std::unexpected(std::string("SHA-256 unavailable"));
    }
    auto read = read_chunks(path, [&](std::string_view chunk) {
        EVP_DigestUpdate(ctx.get(), chunk.data(), chunk.size());
    });
    if (!read)
        return std::unexpected(read.error());
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
    return encode_hex(std::span(digest.data(), length), /*upper_case=*/false);
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// A holder keeps an exclusive lock on its temporary; the lock ends with the
// holder's descriptor, so it also ends when the holder is killed.
bool hold_temporary(int fd, const std::filesystem::path& temp) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    // A clean-up that took the unheld file in the moment between its creation
    // and this lock has unlinked it; the name no longer leads to this file.
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &named) == 0 && same_file(held, named);
}

void remove_abandoned_temporaries(const std::filesystem::path& folder,
                                  const std::function<bool(std::string_view)>& is_temporary) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_temporary(name))
            continue;
        const std::filesystem::path path = it->path();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        // Held by a live writer: the lock is refused and the file stays. Once
        // locked here it is nobody else's, and the name is checked to still lead
        // to it before it goes.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            same_file(held, named)) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

std::expected<std::uintmax_t, std::string> file_size_nofollow(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::unexpected(os_error_text(errno));
    return static_cast<std::uintmax_t>(st.st_size);
}

}  // namespace orvexia
