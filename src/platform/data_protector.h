#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/known_folders.h"

namespace orvexia {

// Protects bytes for the current user, like the Windows data-protection API
// (CryptProtectData / CryptUnprotectData with UI forbidden and no entropy): only
// the same user can turn a blob back into its bytes.
class DataProtector {
  public:
    virtual ~DataProtector() = default;
    // The protected blob; the error says why protection failed.
    virtual std::expected<std::string, std::string> protect(std::string_view plain) const = 0;
    // The plain bytes; none when the blob is damaged, foreign or unreadable.
    virtual std::optional<std::string> unprotect(std::string_view blob) const = 0;
};

// The most a protected blob is longer than its plain bytes: the Windows
// data-protection API adds a few hundred bytes (its header, salts and
// signature), the Linux stand-in 33.
inline constexpr std::size_t k_protection_overhead_max_bytes = 4096;

// Linux stand-in: AES-256-GCM under a random 32-byte key of this user, kept in
// an owner-only (0600) file that is created on first protection. A blob is
// "OVDP", a version byte, a 12-byte nonce, the ciphertext and the 16-byte tag.
// It keeps secrets off the disk in the clear; it is not a match for DPAPI's
// binding to the user's logon credentials.
class LinuxDataProtector final : public DataProtector {
  public:
    explicit LinuxDataProtector(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}
    std::expected<std::string, std::string> protect(std::string_view plain) const override;
    std::optional<std::string> unprotect(std::string_view blob) const override;

    const std::filesystem::path& key_file() const { return key_file_; }

  private:
    std::filesystem::path key_file_;
};

// A protector for the current user. The Linux stand-in (LinuxDataProtector) keeps
// the user's key in `key_file`; the Windows protector has the system keep it.
std::unique_ptr<DataProtector> make_data_protector(std::filesystem::path key_file);

// The user's key file: `data-protection.key` in the `Orvexia` folder of local
// application data; none when that folder is unknown.
std::optional<std::filesystem::path> user_data_protection_key_file(const KnownFolders& folders);

// The protector for the user of `folders`. When the local application-data
// folder is unknown every protection fails and every blob reads as none.
std::unique_ptr<DataProtector> make_user_data_protector(const KnownFolders& folders);

}  // namespace orvexia
