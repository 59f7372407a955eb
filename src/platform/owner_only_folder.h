#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace orvexia {

// Creates `folder`, and any parent that is missing, for this user alone: only
// the owner may list, enter or change it (0700), whatever the process's file
// creation mask. Whatever is created inside `folder` afterwards, by the agent or
// by a library such as the web engine, is owner-only as well (0600 files, 0700
// folders): on Windows through the folder's inherited access list, here through
// an owner-only default ACL (where a file system keeps no ACLs, the folder's own
// 0700 still keeps everyone else out of what it holds). Parents it creates get
// 0700 but pass nothing on, since other programs may share them.
//
// An existing folder is left as it is. A symbolic link in place of `folder` is
// not followed: it is replaced by a folder of the agent's own, as a write
// replaces a link planted in place of one of its files. The error is the
// system's message with " (os error N)".
std::expected<void, std::string> create_owner_only_folder(const std::filesystem::path& folder);

// Makes the folder open as `folder_fd` (a descriptor of the POSIX ports) owner-only
// as create_owner_only_folder makes a new one: 0700, and the owner-only default
// ACL where the file system keeps ACLs (replacing any it had). For a folder of
// the agent's own that something else left open; through the descriptor, so that
// nothing put in its place since is changed. The error is the system's message
// with " (os error N)".
std::expected<void, std::string> make_folder_owner_only(int folder_fd);

}  // namespace orvexia
