#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "desktop/page_grant.h"

namespace orvexia {

inline constexpr std::size_t k_pdf_save_max_bytes = 64u << 20;

// The page's fallback for saving a report it composed: the document in standard
// Base64 and the path the user picked. The payload is checked first, then the
// path; beyond that only a path the save dialog returned in this process and at
// most 64 MiB are written. The content is not looked at: the bytes are written
// as they are, to a temporary file beside the target, which then replaces it,
// so a failed write leaves the previous file as it was.
std::expected<void, std::string> save_logs_pdf(const SaveDialogPaths& chosen, std::string_view path,
                                               std::string_view contents_b64);

}  // namespace orvexia
