/*
 * Reads and writes whole files with Linux system calls. replace_file_atomically fills a temporary
 * file beside the target and renames it over the target, so a reader finds either the old content
 * or the new. write_new_file_exclusively removes what stands at the path and creates the file
 * afresh. Both write through write_all and call fsync before they report success.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/text.h"
#include "platform/file_io.h"
#include "platform/os_error.h"
#include "wazuh/agent_files.h"

namespace orvexia {
namespace {

// Call it straight after the failed call, before another one can change errno.
std::error_code last_error() {
    return std::error_code(errno, std::system_category());
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (!is_valid_utf8(*bytes))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return bytes;
}

std::expected<void, std::error_code> replace_file_atomically(
    const std::filesystem::path& path, std::string_view bytes,
    std::optional<std::filesystem::perms> mode) {
    // Owner-only unless the caller gives a mode or a file already at the path lends its own.
    mode_t bits = 0600;
    if (mode) {
        bits = static_cast<mode_t>(*mode) & 07777;
    } else if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
        bits = st.st_mode & 07777;
    }

    // rename cannot cross file systems, so the temporary file goes in the target's own folder; a
    // bare file name has no parent and uses ".".
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // Replaces the X's in temp itself, so temp then holds the real name for rename and unlink.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(last_error());

    // The error arrives as an argument, read before close and unlink can overwrite errno.
    const auto fail = [&](std::error_code ec) -> std::expected<void, std::error_code> {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(ec);
    };
    // mkostemp creates the file as 0600; fchmod sets the exact bits, which the umask does not
    // reduce.
    if (::fchmod(fd, bits) != 0)
        return fail(last_error());
    if (auto w = write_all(fd, bytes); !w)
        return fail(w.error());
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (::fsync(fd) != 0)
        return fail(last_error());
    if (::close(fd) != 0) {
        const auto ec = last_error();
        ::unlink(temp.c_str());
        return std::unexpected(ec);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const auto ec = last_error();
        ::unlink(temp.c_str());
        return std::unexpected(ec);
    }
    // Make the rename itself durable; a failure here no longer loses data.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<void, std::string> write_new_file_exclusively(const std::filesystem::path& path,
                                                            std::string_view bytes) {
    // Nothing to remove is fine. For a symbolic link, the link goes and its target stays.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(os_error_text(errno));
    // O_EXCL makes this fail if something has taken the name again since the unlink.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    auto written = write_all(fd, bytes);
    if (written && ::fsync(fd) != 0)
        written = std::unexpected(last_error());
    // close runs even after a failed write, but its error counts only if there was none before.
    if (::close(fd) != 0 && written)
        written = std::unexpected(last_error());
    if (!written)
        return std::unexpected(os_error_text(written.error()));
    return {};
}

bool is_permission_denied(const std::error_code& ec) {
    // Linux reports refusals as EACCES or EPERM, depending on the call; both count.
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

}  // namespace orvexia
