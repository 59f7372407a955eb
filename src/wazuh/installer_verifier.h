#pragma once

#include <expected>
#include <string>

#include "platform/env.h"
#include "platform/held_file.h"

namespace orvexia {

// Decides whether an installer file may be handed to msiexec. msiexec runs it
// with administrator rights, so neither the bundled resource nor a download is
// ever run unchecked. The file is checked as it is held (see HeldFile), through
// the held handle, and msiexec is then started on the held file, so what was
// checked is what runs. On Windows the check is the file's Authenticode
// signature by the Wazuh publisher, verified through the handle.
class InstallerVerifier {
  public:
    virtual ~InstallerVerifier() = default;
    // Ok when the file may be run; otherwise why not.
    virtual std::expected<void, std::string> verify(const HeldFile& installer) = 0;
};

// Linux stand-in: the file's SHA-256 must be one of the digests in the setting
// ORVEXIA_WAZUH_MSI_SHA256 (comma-separated, 64 hexadecimal digits each, read at
// each check). With the setting empty or unset nothing passes.
class Sha256AllowListVerifier final : public InstallerVerifier {
  public:
    explicit Sha256AllowListVerifier(const Env& env) : env_(env) {}
    std::expected<void, std::string> verify(const HeldFile& installer) override;

  private:
    const Env& env_;
};

}  // namespace orvexia
