#include "desktop/pdf_save.h"

#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/os_error.h"
#include "text/base64.h"
#include "text/trim.h"

namespace orvexia {
namespace {

bool is_base64_symbol(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// The payload without white space at its ends, a view into `text` (a report is
// megabytes of Base64, so it is not copied; `storage` holds the rare trimmed copy).
// Only its ends are looked at: white space is never a Base64 symbol, and
// whatever else surrounds the symbols is left for the decoder to refuse.
std::string_view trim_payload(std::string_view text, std::string& storage) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && !is_base64_symbol(text[begin]))
        ++begin;
    while (end > begin && !is_base64_symbol(text[end - 1]))
        --end;
    if (!trim_unicode(text.substr(0, begin)).empty() || !trim_unicode(text.substr(end)).empty()) {
        storage = trim_unicode(text);
        return storage;
    }
    return text.substr(begin, end - begin);
}

// How many bytes the Base64 text stands for, read from its length alone.
std::size_t decoded_size(std::string_view b64) {
    if (b64.size() % 4 != 0)
        return b64.size() / 4 * 3 + b64.size() % 4 * 3 / 4;
    std::size_t padding = 0;
    while (padding < 2 && padding < b64.size() && b64[b64.size() - 1 - padding] == '=')
        ++padding;
    return b64.size() / 4 * 3 - padding;
}

}  // namespace

std::expected<void, std::string> save_logs_pdf(const SaveDialogPaths& chosen, std::string_view path,
                                               std::string_view contents_b64) {
    std::string storage;
    const std::string_view payload = trim_payload(contents_b64, storage);
    if (payload.empty())
        return std::unexpected(std::string("empty PDF payload"));
    // From the text's length, before anything is decoded: a payload past the
    // bound costs no memory beyond its own.
    if (const std::size_t size = decoded_size(payload); size > k_pdf_save_max_bytes) {
        return std::unexpected("PDF payload refused: " + std::to_string(size) +
                               " bytes is more than the 64 MiB a report may have");
    }
    auto bytes = base64_decode_strict(payload);
    if (!bytes)
        return std::unexpected("invalid base64: " + bytes.error());
    const std::string trimmed = trim_unicode(path);
    if (trimmed.empty())
        return std::unexpected(std::string("empty save path"));

    const std::filesystem::path target(trimmed);
    if (auto allowed = chosen.check_write(target); !allowed)
        return std::unexpected(allowed.error());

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
