#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/known_folders.h"

namespace orvexia {

inline constexpr const char* k_panic_log_name = "orvexia-panic.log";
inline constexpr std::uintmax_t k_panic_log_rotate_above_bytes = 1'500'000;

// The last-resort record in the user's temporary folder: each entry is the
// caller's text and one line feed, nothing added (secrets and a URL's user
// information are left out, and the characters visible_log_text names are
// written visibly). It needs no initialisation, and failures are
// silent. Like the audit log it keeps one older generation
// (`orvexia-panic.log.1`), so it cannot grow without bound. The temporary folder
// may be shared with other users (the Linux stand-in's /tmp): a file there that
// another user made is never written to (see append_to_file).
class PanicLog {
  public:
    explicit PanicLog(const KnownFolders& folders) : folders_(folders) {}
    void append(std::string_view text);
    std::optional<std::filesystem::path> path() const;

  private:
    const KnownFolders& folders_;
    // Taken with try_lock, only around the rotation: a panic that arrives while
    // another thread rotates just appends.
    std::mutex rotation_;
};

PanicLog& process_panic_log();
void append_panic_log(std::string_view text);

}  // namespace orvexia
