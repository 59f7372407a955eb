#pragma once

#include "platform/file_io.h"  // sha256_file_hex

#include <expected>
#include <filesystem>
#include <string>

#include "platform/env.h"

namespace orvexia {

// Decides whether an installer file may be handed to msiexec. msiexec runs it
// with administrator rights, so neither the bundled resource nor a download is
// ever run unchecked. On Windows the check is the file's Authenticode signature
// by the Wazuh publisher.
class InstallerVerifier {
  public:
    virtual ~InstallerVerifier() = default;
    // Ok when the file may be run; otherwise why not.
    virtual std::expected<void, std::string> verify(const std::filesystem::path& installer) = 0;
};

// Linux stand-in: the file's SHA-256 must be one of the digests in the setting
// ORVEXIA_WAZUH_MSI_SHA256 (comma-separated, 64 hexadecimal digits each, read at
// each check). With the setting empty or unset nothing passes.
class Sha256AllowListVerifier final : public InstallerVerifier {
  public:
    explicit Sha256AllowListVerifier(const Env& env) : env_(env) {}
    std::expected<void, std::string> verify(const std::filesystem::path& installer) override;

  private:
    const Env& env_;
};


}  // namespace orvexia
