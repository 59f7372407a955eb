#pragma once

#include "platform/host_info.h"

namespace orvexia::testing {

// A computer without a host name, routes or adapters: a sync reports no local
// address.
class NoHostInfo final : public HostInfo {
  public:
    std::expected<std::string, std::string> physical_dns_hostname() const override {
        return std::unexpected(std::string("no host"));
    }
    std::optional<std::string> current_version_string(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::uint32_t> current_version_dword(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::vector<Ipv4Route>> ipv4_routes() const override { return std::nullopt; }
    std::optional<std::vector<NetworkAdapter>> adapters() const override { return std::nullopt; }
};

}  // namespace orvexia::testing
