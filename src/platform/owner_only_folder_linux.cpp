#include "platform/owner_only_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/os_error.h"

namespace orvexia {
namespace {

// The default ACL "user::rwx group::--- other::---" in the kernel's xattr form:
// a version word (2), then one entry (tag, permissions, id) for each of the
// owner (1), the owning group (4) and everyone else (0x20), little-endian.
constexpr unsigned char k_owner_only_default_acl[] = {
    0x02, 0x00, 0x00, 0x00,                          //
    0x01, 0x00, 0x07, 0x00, 0xff, 0xff, 0xff, 0xff,  //
    0x04, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff,  //
    0x20, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff,  //
};

bool is_folder(const std::filesystem::path& path, bool follow_link) {
    struct stat st {};
    const int rc = follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return rc == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::expected<void, std::string> create_owner_only_folder(const std::filesystem::path& folder) {
    // The parents that are missing, nearest first.
    std::vector<std::filesystem::path> missing;
    for (auto p = folder.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0)
            break;
        if (errno != ENOENT)
            return std::unexpected(os_error_text(errno));
        missing.push_back(p);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) == 0) {
            (void)::chmod(it->c_str(), 0700);  // all of it, whatever the creation mask took
        } else if (!(errno == EEXIST && is_folder(*it, true))) {
            // (another creator may make the same parent at the same moment)
            return std::unexpected(os_error_text(errno));
        }
    }

    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return {};
        if (S_ISLNK(st.st_mode) && ::unlink(folder.c_str()) != 0 && errno != ENOENT)
            return std::unexpected(os_error_text(errno));
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        const int err = errno;
        // A concurrent creator made it first; its folder is as good as this one's.
        if (err == EEXIST && is_folder(folder, false))
            return {};
        return std::unexpected(os_error_text(err));
    }
    // Opened without following a link, so the mode and the ACL land on the
    // folder just made and on nothing put in its place since.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    // The creation mask may have taken bits of 0700 away; the owner needs them all.
    auto owned = make_folder_owner_only(fd);
    ::close(fd);
    return owned;
}

std::expected<void, std::string> make_folder_owner_only(int folder_fd) {
    const bool owned = ::fchmod(folder_fd, 0700) == 0;
    const int err = errno;
    // Without ACL support (ENOTSUP) the folder's 0700 alone keeps others out.
    (void)::fsetxattr(folder_fd, "system.posix_acl_default", k_owner_only_default_acl,
                      sizeof k_owner_only_default_acl, 0);
    if (!owned)
        return std::unexpected(os_error_text(err));
    return {};
}

}  // namespace orvexia
