#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_info.h"
#include "platform/process_runner.h"

namespace orvexia {

// ---- hardware id: MachineGuid through `reg query`

// The value of the MachineGuid line of `reg query` output, lower-cased and
// without one pair of surrounding braces; none when no line carries one.
std::optional<std::string> parse_machine_guid(std::string_view reg_output);
// Page command `get_hardware_id` {}.
std::expected<std::string, std::string> get_hardware_id(ProcessRunner& runner);

// ---- host name

// Page command `get_computer_hostname` {}: the trimmed name, else "Orvexia-Device".
std::string get_computer_hostname(const HostInfo& host);
// For the sync payload: the trimmed name, else "unknown-host".
std::string portal_hostname(const HostInfo& host);

// ---- operating system

std::optional<std::string> windows_build_number(const HostInfo& host);
// A build text of 22000 or more (an optional "+", digits only, within 32 bits).
bool is_windows_11_build(std::string_view build);
bool is_windows_11(const HostInfo& host);
std::optional<std::string> windows_product_name(const HostInfo& host);
std::string windows_version_string(const HostInfo& host);
inline std::string windows_os_name() {
    return "Windows";
}
std::string os_info_for_portal(const HostInfo& host);

// ---- local IPv4

using Ipv4Address = std::array<std::uint8_t, 4>;
// The IPv4 addresses of the adapters that hold a route to 0.0.0.0, adapters in
// their listed order, addresses in theirs; route metrics play no part.
std::vector<Ipv4Address> default_route_addresses(const std::vector<Ipv4Route>& routes,
                                                 const std::vector<NetworkAdapter>& adapters);
std::optional<Ipv4Address> default_route_ipv4(const HostInfo& host);
// Page command `get_local_ipv4` {}: dotted text, or none (null) when there is no
// address or it is a loopback one.
std::optional<std::string> get_local_ipv4(const HostInfo& host);

}  // namespace orvexia
