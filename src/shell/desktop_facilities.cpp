/*
 * Implements the parts of the desktop facilities that need no display: the check of link kinds,
 * the system description from uname and the environment, and a file writer on POSIX descriptors.
 * The writer reports failures as text that names the path.
 */
#include "shell/desktop_facilities.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/os_error.h"
#include "text/lower.h"

namespace orvexia::shell {

bool url_openable(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string scheme = to_lower_ascii(url.substr(0, colon));
    // Something must follow the colon: "mailto:" has its colon at 6 and size 7, so 7 < 7 refuses
    // it.
    if (scheme == "mailto")
        return colon + 1 < url.size();
    return (scheme == "http" || scheme == "https") && url.substr(colon + 1).starts_with("//") &&
           url.size() > colon + 3;
}

OsInformation SystemOsInfo::info() {
    OsInformation out;
    out.platform = "linux";
    out.family = "unix";
    utsname u{};
    if (uname(&u) == 0) {
        out.version = u.release;
        out.arch = u.machine;
        out.hostname = u.nodename;
    }
    // The first variable that is set and not empty decides, even when it is "C": the locale then
    // stays empty and LANG is not consulted.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            std::string locale = value;
            locale = locale.substr(0, locale.find('.'));  // "bg_BG.UTF-8" -> "bg_BG"
            for (char& c : locale) {
                if (c == '_')
                    c = '-';
            }
            if (locale != "C" && locale != "POSIX")
                out.locale = locale;
            break;
        }
    }
    return out;
}

std::unique_ptr<FileWriter> make_file_writer() {
    return std::make_unique<PosixFileWriter>();
}

std::expected<void, std::string> PosixFileWriter::write(const std::filesystem::path& path,
                                                        std::string_view bytes) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, so the
    // link's target is not truncated.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected("failed to open " + path.string() + ": " + os_error_text(errno));
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The text is built before close, which may change errno.
            std::string error = "failed to write " + path.string() + ": " + os_error_text(errno);
            close(fd);
            return std::unexpected(error);
        }
        // A write may take fewer bytes than asked; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(fd) != 0) {
        return std::unexpected("failed to write " + path.string() + ": " + os_error_text(errno));
    }
    return {};
}

}  // namespace orvexia::shell
