#include "desktop/pdf_save.h"

#include <filesystem>
#include <system_error>

#include "core/text.h"
#include "platform/atomic_file.h"
#include "platform/os_error.h"
#include "portal/base64.h"

namespace orvexia {
namespace {

bool is_base64_symbol(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// The payload without white space at its ends. A report is megabytes of Base64,
// so only its ends are looked at: white space is never a Base64 symbol, and
// whatever else surrounds the symbols is left for the decoder to refuse.
std::string trim_payload(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && !is_base64_symbol(text[begin]))
        ++begin;
    while (end > begin && !is_base64_symbol(text[end - 1]))
        --end;
    if (!trim_unicode(text.substr(0, begin)).empty() || !trim_unicode(text.substr(end)).empty())
        return trim_unicode(text);
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::expected<void, std::string> save_logs_pdf(const SaveDialogPaths& chosen, std::string_view path,
                                               std::string_view contents_b64) {
    const std::string payload = trim_payload(contents_b64);
    if (payload.empty())
        return std::unexpected(std::string("empty PDF payload"));
    auto bytes = base64_decode_strict(payload);
    if (!bytes)
        return std::unexpected("invalid base64: " + bytes.error());
    const std::string trimmed = trim_unicode(path);
    if (trimmed.empty())
        return std::unexpected(std::string("empty save path"));

    const std::filesystem::path target(trimmed);
    if (auto allowed = chosen.check_write(target); !allowed)
        return std::unexpected(allowed.error());
    if (bytes->size() > k_pdf_save_max_bytes) {
        return std::unexpected("PDF payload refused: " + std::to_string(bytes->size()) +
                               " bytes is more than the 64 MiB a report may have");
    }

    // A link planted at the target is not followed, nor replaced.
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec)))
        return std::unexpected(
            os_error_text(std::make_error_code(std::errc::too_many_symbolic_link_levels)));
    return write_file_atomically(
        target, *bytes,
        k_owner_only | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

}  // namespace orvexia
