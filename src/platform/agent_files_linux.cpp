/*
 * Reads and writes the agent's files with plain system calls. Replacement clears abandoned
 * temporaries, creates and holds a new one beside the target, then sets permissions, writes, syncs
 * and renames, in that order, so the target name does not point at a half-finished file. The
 * exclusive write instead removes the old entry and creates the file under its final name, so a
 * reader can see it while it is incomplete. Both share one write loop, and errors are taken from
 * errno right after the call that failed.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/agent_files.h"
#include "platform/file_io.h"
#include "platform/os_error.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

std::error_code last_error() {
    return std::error_code(errno, std::system_category());
}

// write() may accept fewer bytes than asked, so the loop goes on from `done` until the rest is
// written. Empty input makes no call and succeeds.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal arrived before anything was written; the same range is tried again.
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

bool is_agent_temporary_name(std::string_view target_name, std::string_view file_name) {
    // "." + name + "." + the six letters and digits mkostemp puts in place of XXXXXX.
    constexpr std::size_t k_random = 6;
    // For "authd.pass" (10 characters) a match has 10 + 2 + 6 = 18, as in ".authd.pass.Xy12Q9".
    // The length is tested first, which keeps the substr and index positions after it in range.
    if (file_name.size() != target_name.size() + 2 + k_random || !file_name.starts_with('.') ||
        file_name.substr(1, target_name.size()) != target_name ||
        file_name[1 + target_name.size()] != '.') {
        return false;
    }
    for (const char c : file_name.substr(2 + target_name.size())) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum)
            return false;
    }
    return true;
}

std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path,
                                                       std::size_t max_bytes) {
    // The agent's folder is the Wazuh agent's, not this program's own.
    auto bytes = read_regular_file(path, max_bytes, FolderLink::followed);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (!is_valid_utf8(*bytes))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return bytes;
}

std::expected<void, std::error_code> replace_file_atomically(
    const std::filesystem::path& path, std::string_view bytes,
    std::optional<std::filesystem::perms> mode) {
    mode_t bits = 0600;
    if (mode) {
        // The mask keeps permission, set-id and sticky bits and drops the file type: 0100640
        // becomes 0640.
        bits = static_cast<mode_t>(*mode) & 07777;
    } else if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
        bits = st.st_mode & 07777;
    }

    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string name = path.filename().string();
    // A writer killed before its rename left its temporary behind; for authd.pass
    // that is the enrolment password in the clear.
    remove_abandoned_temporaries(
        folder, [&](std::string_view file) { return is_agent_temporary_name(name, file); });
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Built anew on each attempt, because mkostemp overwrites the X's in the string it is
        // given.
        temp = (folder / ("." + name + ".XXXXXX")).string();
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(last_error());
        // A temporary that cannot be held is given up and the loop tries another name; a failure
        // of mkostemp itself ends the call at once.
        if (!hold_temporary(fd, temp)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return std::unexpected(std::make_error_code(std::errc::file_exists));

    // The temporary is unlinked while still held, so no clean-up races for it.
    const auto fail = [&](std::error_code ec) -> std::expected<void, std::error_code> {
        ::unlink(temp.c_str());
        ::close(fd);
        // The caller's last_error() was evaluated before this lambda ran, so unlink and close
        // cannot overwrite the errno being reported.
        return std::unexpected(ec);
    };
    // mkostemp creates the file as 0600. The final bits are set before the rename, so the target
    // appears with them already in place, and fchmod is not subject to the umask.
    if (::fchmod(fd, bits) != 0)
        return fail(last_error());
    if (auto w = write_all(fd, bytes); !w)
        return fail(w.error());
    // The content must reach the disk before the rename; otherwise a crash could leave the new
    // name with missing bytes.
    if (::fsync(fd) != 0)
        return fail(last_error());
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail(last_error());
    // The bytes are on disk already; a failing close cannot lose them.
    ::close(fd);
    // Make the rename itself durable; a failure here no longer loses data.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<void, std::string> write_new_file_exclusively(const std::filesystem::path& path,
                                                            std::string_view bytes) {
    // Nothing there to remove is fine. unlink takes away a link itself and leaves its target
    // alone; a directory at `path` is an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(os_error_text(errno));
    // O_EXCL makes this fail if something has appeared at `path` since the unlink, instead of
    // writing into it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    auto written = write_all(fd, bytes);
    if (written && ::fsync(fd) != 0)
        written = std::unexpected(last_error());
    // close runs in any case, but its error counts only when nothing failed earlier, so the first
    // failure is the one reported.
    if (::close(fd) != 0 && written)
        written = std::unexpected(last_error());
    if (!written)
        return std::unexpected(os_error_text(written.error()));
    return {};
}

bool is_permission_denied(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

}  // namespace orvexia
