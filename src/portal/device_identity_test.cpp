/*
 * Tests the device identity functions against scripted `reg` results and an in-memory host, so the
 * outcome does not depend on the machine running them. Most tests are tables: each row holds the
 * input, the expected result and a name that is printed when the row fails. FakeHost supplies the
 * host values through public fields that a test fills before calling the functions, and anything
 * left unset reads as missing, apart from the host name.
 */
#include "portal/device_identity.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/fake_process_runner.h"

namespace orvexia {
namespace {

using orvexia::testing::FakeProcessRunner;

// `reg query HKLM\SOFTWARE\Microsoft\Cryptography /v MachineGuid` as Windows prints it.
const std::string k_reg_output =
    "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n"
    "    MachineGuid    REG_SZ    4c4c4544-0042-3510-8052-b4c04f333732\r\n\r\n";

// Covers the parser alone, without a runner: type words in either case, braces, trailing text, and
// lines that must be passed over.
TEST(DeviceIdentity, MachineGuidFromRegOutput) {
    struct Case {
        std::string name, output;
        std::optional<std::string> expected;
    };
    // The recorded output opens with a blank line and the key path, so the parser has to go past
    // both. In the "later" row the first line names MachineGuid but has no type word, and the scan
    // must carry on to the second line instead of giving up.
    const std::vector<Case> cases = {
        {"recorded output", k_reg_output, "4c4c4544-0042-3510-8052-b4c04f333732"},
        {"capitals in braces",
         "    MachineGuid    REG_SZ    {4C4C4544-0042-3510-8052-B4C04F333732}\r\n",
         "4c4c4544-0042-3510-8052-b4c04f333732"},
        {"only an opening brace stays", "MachineGuid REG_SZ {abc\n", "{abc"},
        {"name in capitals, expand type", "    MACHINEGUID    REG_EXPAND_SZ    AbC-1 trailing\n",
         "abc-1"},
        {"type word in lower case", "MachineGuid reg_sz Xy\n", "xy"},
        {"line without a type word is skipped", "MachineGuid = nothing\nMachineGuid REG_SZ later\n",
         "later"},
        {"type word with no value", "MachineGuid REG_SZ   \n", std::nullopt},
        {"no MachineGuid line", "HKEY_LOCAL_MACHINE\\x\r\n    Other    REG_SZ    v\r\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_machine_guid(c.output), c.expected) << c.name;
    }
}

TEST(DeviceIdentity, HardwareIdCommand) {
    // These must match the arguments get_hardware_id builds, in the same order, as the scripted
    // results are registered for them.
    const std::vector<std::string> args = {"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v",
                                           "MachineGuid"};
    FakeProcessRunner ok;
    ok.script_output(tool::reg, args, 0, k_reg_output);
    EXPECT_EQ(get_hardware_id(ok), "4c4c4544-0042-3510-8052-b4c04f333732");
    FakeProcessRunner failing;
    // The error stream has text here, yet the expected message is the fixed one: what `reg` prints
    // on failure is not passed on.
    failing.script_output(tool::reg, args, 1, "",
                          "ERROR: The system was unable to find the specified registry key");
    EXPECT_EQ(get_hardware_id(failing).error(), "Failed to read MachineGuid from registry.");
    // A successful exit with no MachineGuid line must still be an error, not an empty id.
    FakeProcessRunner empty;
    empty.script_output(tool::reg, args, 0, "\r\n");
    EXPECT_EQ(get_hardware_id(empty).error(), "MachineGuid not found in registry output.");
    // Nothing is scripted for this runner, so the error comes from the runner itself and shows the
    // "reg: " prefix.
    FakeProcessRunner missing;
    EXPECT_EQ(get_hardware_id(missing).error(), "reg: No such file or directory (os error 2)");
}

// Stands in for the real host. Each override returns a copy of a field or looks a name up in a
// map, with none for a name that was not set, so a test can change a field between calls and see
// the effect at once.
class FakeHost final : public HostInfo {
  public:
    std::expected<std::string, std::string> name = std::string("DESKTOP-1");
    std::map<std::string, std::string> strings;
    std::map<std::string, std::uint32_t> dwords;
    // None stands for a table that could not be read, which differs from an empty vector, a table
    // that was read and has no entries.
    std::optional<std::vector<Ipv4Route>> routes;
    std::optional<std::vector<NetworkAdapter>> adapter_list;

    std::expected<std::string, std::string> physical_dns_hostname() const override { return name; }
    std::optional<std::string> current_version_string(const std::string& n) const override {
        auto it = strings.find(n);
        return it == strings.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::uint32_t> current_version_dword(const std::string& n) const override {
        auto it = dwords.find(n);
        return it == dwords.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::vector<Ipv4Route>> ipv4_routes() const override { return routes; }
    std::optional<std::vector<NetworkAdapter>> adapters() const override { return adapter_list; }
};

TEST(DeviceIdentity, HostNameFallbacks) {
    FakeHost host;
    // White space on both sides, including a newline, checks that the name is trimmed and not
    // merely accepted.
    host.name = std::string("  DESKTOP-7\n");
    EXPECT_EQ(get_computer_hostname(host), "DESKTOP-7");
    EXPECT_EQ(portal_hostname(host), "DESKTOP-7");
    // The three ways to lose the name: only white space, a byte that is never valid in UTF-8, and
    // a failed read. Both functions are checked for each, since their fallbacks differ.
    for (const auto& bad :
         {std::expected<std::string, std::string>(std::string("  ")),
          std::expected<std::string, std::string>(std::string("a\xff")),
          std::expected<std::string, std::string>(std::unexpected(std::string("err")))}) {
        host.name = bad;
        EXPECT_EQ(get_computer_hostname(host), "Orvexia-Device");
        EXPECT_EQ(portal_hostname(host), "unknown-host");
    }
}

TEST(DeviceIdentity, Windows11BuildRule) {
    // 22000 is the lowest accepted build and 4294967295, the largest 32-bit value, the highest.
    for (const std::string yes : {"22000", "+22631", "4294967295"})
        EXPECT_TRUE(is_windows_11_build(yes)) << yes;
    // 21999 and 4294967296 lie just outside the two limits. The entries with a space show that the
    // build text is not trimmed, and "+" that a sign needs digits after it.
    for (const std::string no :
         {"21999", " 22000", "22000 ", "22a00", "", "+", "4294967296", "-22000"}) {
        EXPECT_FALSE(is_windows_11_build(no)) << no;
    }
}

// Checks the portal text and the version string from the same host, because a usable product name
// hides the version in the former.
TEST(DeviceIdentity, OperatingSystemDescription) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> strings;
        std::map<std::string, std::uint32_t> dwords;
        std::string os_info, version;
    };
    // In the first row the registry's major version is 10, yet "11 (22631)" is expected because
    // the build takes precedence. The row for build 19045 without a major version shows the 0
    // fallback, and its padded product name shows the trimming. "Edition Windows 10" has no space
    // after the 10, so the renaming does not match it.
    const std::vector<Case> cases = {
        {"Windows 11 build renames the product",
         {{"ProductName", "Windows 10 Pro"}, {"CurrentBuildNumber", "22631"}},
         {{"CurrentMajorVersionNumber", 10}},
         "Windows 11 Pro",
         "11 (22631)"},
        {"name ending in Windows 10 stays",
         {{"ProductName", "Edition Windows 10"}, {"CurrentBuildNumber", "22631"}},
         {},
         "Edition Windows 10",
         "11 (22631)"},
        {"earlier build keeps the name",
         {{"ProductName", " Windows 10 Pro "}, {"CurrentBuildNumber", "19045"}},
         {},
         "Windows 10 Pro",
         "0 (19045)"},
        {"no product name, Windows 11",
         {{"CurrentBuildNumber", "22631"}},
         {},
         "Windows 11 (22631)",
         "11 (22631)"},
        {"no product name, Windows 10",
         {{"CurrentBuildNumber", "19045"}},
         {{"CurrentMajorVersionNumber", 10}},
         "Windows 10 (19045)",
         "10 (19045)"},
        {"blank product name",
         {{"ProductName", "  "}, {"CurrentBuildNumber", "19045"}},
         {{"CurrentMajorVersionNumber", 10}},
         "Windows 10 (19045)",
         "10 (19045)"},
        {"nothing readable", {}, {}, "Windows 0 ()", "0 ()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.strings = c.strings;
        host.dwords = c.dwords;
        EXPECT_EQ(os_info_for_portal(host), c.os_info);
        EXPECT_EQ(windows_version_string(host), c.version);
    }
}

// Runs the whole path from route table to dotted text through get_local_ipv4, so selection, the
// missing-table checks and the loopback rule are covered together.
TEST(DeviceIdentity, LocalIpv4RouteSelection) {
    const auto v4 = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        return UnicastAddress{true, Ipv4Address{a, b, c, d}};
    };
    // This entry has an address that is not IPv4 and the next has no address at all; the selection
    // must skip both kinds.
    const UnicastAddress v6{true, std::nullopt};
    const UnicastAddress no_address{false, std::nullopt};
    struct Case {
        std::string name;
        std::optional<std::vector<Ipv4Route>> routes;
        std::optional<std::vector<NetworkAdapter>> adapters;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"first listed adapter with a default route wins, whatever the route order",
         std::vector<Ipv4Route>{{0, 7}, {0x0000A8C0, 3}, {0, 3}},
         std::vector<NetworkAdapter>{
             {5, {v4(10, 9, 9, 9)}},
             {3, {v6, no_address, v4(192, 168, 1, 20), v4(192, 168, 1, 21)}},
             {7, {v4(10, 0, 0, 5)}}},
         "192.168.1.20"},
        {"adapter without IPv4 passes to the next", std::vector<Ipv4Route>{{0, 3}, {0, 7}},
         std::vector<NetworkAdapter>{{3, {v6}}, {7, {v4(169, 254, 3, 4)}}}, "169.254.3.4"},
        {"no default route", std::vector<Ipv4Route>{{0x0000A8C0, 3}},
         std::vector<NetworkAdapter>{{3, {v4(192, 168, 0, 2)}}}, std::nullopt},
        {"loopback is none", std::vector<Ipv4Route>{{0, 1}},
         std::vector<NetworkAdapter>{{1, {v4(127, 0, 0, 1)}}}, std::nullopt},
        {"route table unreadable", std::nullopt,
         std::vector<NetworkAdapter>{{1, {v4(10, 0, 0, 1)}}}, std::nullopt},
        {"adapters unreadable", std::vector<Ipv4Route>{{0, 1}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each row keeps one row's tables from leaking into the next.
        FakeHost host;
        host.routes = c.routes;
        host.adapter_list = c.adapters;
        EXPECT_EQ(get_local_ipv4(host), c.expected);
    }
}

}  // namespace
}  // namespace orvexia
