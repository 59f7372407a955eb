/*
 * Checks the host queries in two ways: the two text parsers run on fixed samples, with interface
 * indexes from a map, so their results don't depend on the machine. The last test asks the running
 * system, so it needs a readable route table and a loopback interface that is up.
 */
#include "platform/host_info.h"

#include <gtest/gtest.h>

#include <map>

namespace orvexia {
namespace {

// /proc/net/route as Linux prints it (destinations in the kernel's byte order).
const std::string k_proc_net_route =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
    "broken line\n";

TEST(HostInfo, ParsesTheLinuxRouteTable) {
    const std::map<std::string, std::uint32_t> index = {{"eth0", 2}, {"wlan0", 3}};
    const auto rows = parse_proc_net_route(k_proc_net_route, [&](const std::string& name) {
        auto it = index.find(name);
        return it == index.end() ? 0u : it->second;
    });
    // The sample has five lines; the header and the broken line give no row, and the rest keep
    // their order.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].destination, 0u);
    EXPECT_EQ(rows[0].if_index, 2u);
    // Only told apart from a default route (destination 0), so the test doesn't depend on how the
    // address bytes are ordered.
    EXPECT_NE(rows[1].destination, 0u);
    EXPECT_EQ(rows[2].destination, 0u);
    EXPECT_EQ(rows[2].if_index, 3u);
}

TEST(HostInfo, OsReleaseValue) {
    const std::string text =
        "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
    EXPECT_EQ(os_release_value(text, "PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(os_release_value(text, "ID"), "debian");
    // A missing key is none, not an empty string.
    EXPECT_EQ(os_release_value(text, "VERSION"), std::nullopt);
}

TEST(HostInfo, LinuxStandInAnswers) {
    LinuxHostInfo host;
    auto name = host.physical_dns_hostname();
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
    EXPECT_TRUE(host.ipv4_routes().has_value());
    auto adapters = host.adapters();
    ASSERT_TRUE(adapters.has_value());
    // The loopback adapter is always there, with 127.0.0.1.
    bool loopback = false;
    // IPv6 and address-less entries carry no IPv4 bytes, so u.ipv4 is tested before it is read.
    for (const auto& a : *adapters) {
        for (const auto& u : a.unicast)
            loopback |= u.ipv4 && (*u.ipv4)[0] == 127;
    }
    EXPECT_TRUE(loopback);
    EXPECT_EQ(host.current_version_dword("CurrentMajorVersionNumber"), std::nullopt);
}

}  // namespace
}  // namespace orvexia
