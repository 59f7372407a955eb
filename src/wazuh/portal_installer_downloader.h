#pragma once

#include <chrono>
#include <optional>

#include "portal/portal_http_client.h"
#include "wazuh/installer_download.h"

namespace orvexia {

// The installer download over the portal's HTTP client: its time-outs, redirect
// cap, https-only rule, public and extra roots, but never the portal's key pins,
// because the package host is not the portal (with pins set, every download
// would fail). The whole transfer, body included, keeps the client's 30-second
// deadline (`deadline` replaces it, for tests).
class PortalInstallerDownloader final : public InstallerDownloader {
  public:
    explicit PortalInstallerDownloader(const PortalClientContext& portal_ctx,
                                       std::optional<std::chrono::milliseconds> deadline = {});
    std::expected<DownloadReply, std::string> get(const std::string& https_url,
                                                  const std::filesystem::path& target,
                                                  std::uintmax_t max_bytes) override;

  private:
    // The portal's environment with the pin setting hidden.
    class WithoutPins final : public Env {
      public:
        explicit WithoutPins(const Env& inner) : inner_(inner) {}
        std::optional<std::string> get(const std::string& name) const override;

      private:
        const Env& inner_;
    };

    WithoutPins env_;
    PortalClientContext ctx_;
    std::optional<std::chrono::milliseconds> deadline_;
};

}  // namespace orvexia
