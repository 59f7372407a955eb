#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexia {

// One row of the IPv4 route table.
struct Ipv4Route {
    std::uint32_t destination = 0;  // network byte order as read; 0 is the default route
    std::uint32_t if_index = 0;
};

// One unicast address of an adapter; `ipv4` only for an IPv4 socket address,
// `has_address` false for an entry without a socket address.
struct UnicastAddress {
    bool has_address = true;
    std::optional<std::array<std::uint8_t, 4>> ipv4;
};

struct NetworkAdapter {
    std::uint32_t if_index = 0;
    std::vector<UnicastAddress> unicast;  // in the system's order
};

// What the agent reads about the computer: its host name, the operating
// system's version values and the network tables the local address is chosen
// from. On Windows: GetComputerNameExW, the CurrentVersion registry key,
// GetIpForwardTable and GetAdaptersAddresses.
class HostInfo {
  public:
    virtual ~HostInfo() = default;
    // The physical DNS host name, or the system's error text.
    virtual std::expected<std::string, std::string> physical_dns_hostname() const = 0;
    // A text value of the CurrentVersion key (ProductName, CurrentBuildNumber, ...).
    virtual std::optional<std::string> current_version_string(const std::string& name) const = 0;
    // A DWORD value of the CurrentVersion key (CurrentMajorVersionNumber).
    virtual std::optional<std::uint32_t> current_version_dword(const std::string& name) const = 0;
    // The IPv4 route table in table order; none when it cannot be read.
    virtual std::optional<std::vector<Ipv4Route>> ipv4_routes() const = 0;
    // The adapters with their unicast addresses in the system's order; none when
    // they cannot be read.
    virtual std::optional<std::vector<NetworkAdapter>> adapters() const = 0;
};

// Linux stand-in: gethostname; ProductName is PRETTY_NAME of /etc/os-release,
// CurrentBuildNumber the kernel release (uname), no major version value; routes
// from /proc/net/route, adapters from getifaddrs (grouped by interface in order
// of first appearance).
class LinuxHostInfo final : public HostInfo {
  public:
    std::expected<std::string, std::string> physical_dns_hostname() const override;
    std::optional<std::string> current_version_string(const std::string& name) const override;
    std::optional<std::uint32_t> current_version_dword(const std::string& name) const override;
    std::optional<std::vector<Ipv4Route>> ipv4_routes() const override;
    std::optional<std::vector<NetworkAdapter>> adapters() const override;
};

// Parses /proc/net/route text; `if_index_of` maps an interface name to its
// index (0 when unknown). Rows that do not parse are skipped.
template <class IndexOf>
std::vector<Ipv4Route> parse_proc_net_route(std::string_view text, IndexOf if_index_of);

// The value of KEY in os-release text (quotes removed); none when absent.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key);

const HostInfo& process_host_info();

}  // namespace orvexia

#include <sstream>

namespace orvexia {

template <class IndexOf>
std::vector<Ipv4Route> parse_proc_net_route(std::string_view text, IndexOf if_index_of) {
    std::vector<Ipv4Route> rows;
    std::istringstream lines{std::string(text)};
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (header) {
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string iface, destination;
        if (!(fields >> iface >> destination) || destination.size() != 8)
            continue;
        std::uint32_t dest = 0;
        bool ok = true;
        for (const char c : destination) {
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : -1;
            if (d < 0)
                ok = false;
            dest = (dest << 4) | static_cast<std::uint32_t>(d < 0 ? 0 : d);
        }
        if (!ok)
            continue;
        rows.push_back(Ipv4Route{dest, if_index_of(iface)});
    }
    return rows;
}

}  // namespace orvexia
