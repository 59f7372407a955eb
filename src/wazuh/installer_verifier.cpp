#include "wazuh/installer_verifier.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "core/text.h"
#include "platform/os_error.h"

namespace orvexia {

std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        return std::unexpected(std::string("SHA-256 unavailable"));
    }
    unsigned char buf[65536];
    for (;;) {
        const auto n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(os_error_text(err));
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &size);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

std::expected<void, std::string> Sha256AllowListVerifier::verify(
    const std::filesystem::path& installer) {
    std::set<std::string> allowed;
    const std::string setting = env_.get("ORVEXIA_WAZUH_MSI_SHA256").value_or("");
    std::size_t from = 0;
    while (from <= setting.size()) {
        const auto comma = std::min(setting.find(',', from), setting.size());
        const std::string entry = to_lower_ascii(trim_unicode(setting.substr(from, comma - from)));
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
    auto digest = sha256_file_hex(installer);
    if (!digest)
        return std::unexpected(digest.error());
    if (!allowed.contains(*digest)) {
        return std::unexpected(fmt::format("SHA-256 {} of {} is not an allowed Wazuh installer",
                                           *digest, installer.string()));
    }
    return {};
}

}  // namespace orvexia
