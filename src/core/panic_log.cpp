#include "core/panic_log.h"

#include <string>
#include <system_error>

#include "core/secrets.h"
#include "platform/file_io.h"

namespace orvexia {

std::optional<std::filesystem::path> PanicLog::path() const {
    auto temp = folders_.temp_dir();
    if (!temp)
        return std::nullopt;
    return *temp / k_panic_log_name;
}

void PanicLog::append(std::string_view text) {
    const auto file = path();
    if (!file)
        return;
    // Written as given but for what the logs never write: secrets, a URL's user
    // information, and characters that would hide or rewrite the text around
    // them (tool output and panic messages come from outside).
    std::string entry = log_entry_text(text);
    entry += '\n';
    if (std::unique_lock lock(rotation_, std::try_to_lock); lock.owns_lock()) {
        if (auto size = file_size_nofollow(*file); size && *size > k_panic_log_rotate_above_bytes) {
            std::error_code ignored;
            std::filesystem::path older = *file;
            older += ".1";
            std::filesystem::rename(*file, older, ignored);
        }
    }
    (void)append_to_file(*file, entry);
}

PanicLog& process_panic_log() {
    static PanicLog log(process_known_folders());
    return log;
}

void append_panic_log(std::string_view text) {
    process_panic_log().append(text);
}

}  // namespace orvexia
