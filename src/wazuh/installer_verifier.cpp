/*
 * Accepts an installer only when its SHA-256 is in a list taken from the environment; the list is
 * parsed afresh at each call, and the file is hashed only once the list has given a usable digest.
 */
#include "wazuh/installer_verifier.h"

#include <set>

#include <fmt/format.h>

#include "platform/os_error.h"
#include "text/lower.h"
#include "text/trim.h"

namespace orvexia {

std::expected<void, std::string> Sha256AllowListVerifier::verify(const HeldFile& installer) {
    std::set<std::string> allowed;
    const std::string setting = env_.get("ORVEXIA_WAZUH_MSI_SHA256").value_or("");
    std::size_t from = 0;
    while (from <= setting.size()) {
        // A missing comma is read as one at the end of the text, so the last entry is taken too
        // and from then passes the size, which ends the loop. For "a,b" from runs 0, 2, 4.
        const auto comma = std::min(setting.find(',', from), setting.size());
        const std::string entry = to_lower_ascii(trim_unicode(setting.substr(from, comma - from)));
        // An entry of another form is skipped without an error, so one mistyped digest does not
        // disable the others.
        if (entry.size() == 64 &&
            entry.find_first_not_of("0123456789abcdef") == std::string::npos) {
            allowed.insert(entry);
        }
        from = comma + 1;
    }
    if (allowed.empty()) {
        return std::unexpected(
            std::string("no installer digest is allowed (setting ORVEXIA_WAZUH_MSI_SHA256)"));
    }
    auto digest = installer.sha256_hex();
    if (!digest)
        return std::unexpected(digest.error());
    if (!allowed.contains(*digest)) {
        return std::unexpected(fmt::format("SHA-256 {} of {} is not an allowed Wazuh installer",
                                           *digest, installer.path().string()));
    }
    return {};
}

}  // namespace orvexia
