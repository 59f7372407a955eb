#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/file_io.h"
#include "platform/os_error.h"
#include "text/hex.h"

namespace orvexia {

namespace {

enum class Owner { anyone, this_user };

// Opens `name` (relative to the folder `at`) with O_NONBLOCK, so that no kind of
// file there can make the open wait: a pipe blocks an open until its other end is
// opened, which for a planted one never happens. Only then is it known what was
// opened, and the descriptor is kept only for a regular file (of this user, with
// Owner::this_user). O_NONBLOCK stays set: it does not change a regular file's
// reads and writes.
std::expected<int, std::string> open_regular(int at, const char* name, int flags, Owner owner) {
    const int fd = ::openat(at, name, flags | O_NONBLOCK | O_CLOEXEC, 0600);
    // A pipe that nobody reads refuses a non-blocking open for writing outright.
    if (fd < 0 && errno == ENXIO)
        return std::unexpected(std::string("not a regular file"));
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    struct stat st {};
    std::string refused;
    if (::fstat(fd, &st) != 0) {
        refused = os_error_text(errno);
    } else if (!S_ISREG(st.st_mode)) {
        refused = "not a regular file";
    } else if (owner == Owner::this_user && st.st_uid != ::geteuid()) {
        refused = "owned by another user";
    }
    if (refused.empty())
        return fd;
    ::close(fd);
    return std::unexpected(std::move(refused));
}

// The agent's own logs: never through a link, and only its own.
std::expected<int, std::string> open_own_log(const std::filesystem::path& path, int flags) {
    return open_regular(AT_FDCWD, path.c_str(), flags | O_NOFOLLOW, Owner::this_user);
}

}  // namespace

std::expected<void, std::string> append_to_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
    const auto fd = open_own_log(path, O_WRONLY | O_APPEND | O_CREAT);
    if (!fd)
        return std::unexpected(fd.error());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(*fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(*fd);
            return std::unexpected(os_error_text(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(*fd) != 0)
        return std::unexpected(os_error_text(errno));
    return {};
}

namespace {

// Opens `path` for reading; with `no_link` the file itself may not be a link,
// and with a refused `folder_link` neither may its folder.
std::expected<int, std::string> open_for_reading(const std::filesystem::path& path, bool no_link,
                                                 FolderLink folder_link) {
    if (!no_link)
        return open_regular(AT_FDCWD, path.c_str(), O_RDONLY, Owner::anyone);
    if (folder_link == FolderLink::followed || !path.has_parent_path())
        return open_regular(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW, Owner::anyone);
    const int folder =
        ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return std::unexpected(os_error_text(errno));
    auto fd = open_regular(folder, path.filename().c_str(), O_RDONLY | O_NOFOLLOW, Owner::anyone);
    ::close(folder);
    return fd;
}

// Reads the open file `fd` in chunks to its end, handing each to `consume`, and
// closes it. After `limit` bytes it stops: one more read, into the buffer only,
// tells whether the file went on; the answer is true when it did not.
template <class Consume>
std::expected<bool, std::string> read_chunks(int fd, Consume consume,
                                             std::uintmax_t limit = UINTMAX_MAX) {
    std::array<char, 64 * 1024> buffer;
    for (std::uintmax_t done = 0;;) {
        const bool past_limit = done == limit;
        const auto want =
            past_limit
                ? buffer.size()
                : static_cast<std::size_t>(std::min<std::uintmax_t>(buffer.size(), limit - done));
        const auto n = ::read(fd, buffer.data(), want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(os_error_text(err));
        }
        if (n == 0 || past_limit) {
            ::close(fd);
            return n == 0;
        }
        done += static_cast<std::uintmax_t>(n);
        consume(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

// The whole open file `fd` (the file at `path`), when it is at most `max_bytes`
// long: refused on its size first, and read no further than the bound, past
// which a file that grew (or reports no size) is refused too.
std::expected<std::string, std::string> read_all(std::expected<int, std::string> fd,
                                                 const std::filesystem::path& path,
                                                 std::size_t max_bytes) {
    if (!fd)
        return std::unexpected(fd.error());
    struct stat st {};
    if (::fstat(*fd, &st) != 0) {
        const int err = errno;
        ::close(*fd);
        return std::unexpected(os_error_text(err));
    }
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        ::close(*fd);
        return std::unexpected(file_larger_than_text(path, max_bytes));
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    auto whole = read_chunks(
        *fd, [&](std::string_view chunk) { out += chunk; }, max_bytes);
    if (!whole)
        return std::unexpected(whole.error());
    if (!*whole)
        return std::unexpected(file_larger_than_text(path, max_bytes));
    return out;
}

}  // namespace

std::string file_larger_than_text(const std::filesystem::path& path, std::size_t max_bytes) {
    return path.filename().string() + " is larger than " + std::to_string(max_bytes) + " bytes";
}

std::expected<std::string, std::string> read_file_tail(const std::filesystem::path& path,
                                                       std::size_t max_bytes) {
    const auto fd = open_own_log(path, O_RDONLY);
    if (!fd)
        return std::unexpected(fd.error());
    struct stat st {};
    if (::fstat(*fd, &st) != 0) {
        const int err = errno;
        ::close(*fd);
        return std::unexpected(os_error_text(err));
    }
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    const auto from = static_cast<off_t>(size - std::min<std::uintmax_t>(size, max_bytes));
    if (::lseek(*fd, from, SEEK_SET) != from) {
        const int err = errno;
        ::close(*fd);
        return std::unexpected(os_error_text(err));
    }
    // The window as it was at the size just taken: a log that grows meanwhile
    // (or reports no size) adds to it only up to its bound.
    std::string bytes;
    if (auto read = read_chunks(
            *fd, [&](std::string_view chunk) { bytes += chunk; }, max_bytes);
        !read) {
        return std::unexpected(read.error());
    }
    return bytes;
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::size_t max_bytes) {
    return read_all(open_for_reading(path, /*no_link=*/false, FolderLink::followed), path,
                    max_bytes);
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes,
                                                          FolderLink folder_link) {
    return read_all(open_for_reading(path, /*no_link=*/true, folder_link), path, max_bytes);
}

std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        return std::unexpected(std::string("SHA-256 unavailable"));
    }
    const auto fd = open_for_reading(path, /*no_link=*/false, FolderLink::followed);
    if (!fd)
        return std::unexpected(fd.error());
    auto read = read_chunks(*fd, [&](std::string_view chunk) {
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
