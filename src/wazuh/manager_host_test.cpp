/*
 * Checks validate_manager_host directly at the edges of the three accepted forms, IPv4, IPv6 and
 * DNS name. A host passes if one form takes it, so each refused string has to fail all three.
 */
#include "wazuh/manager_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvexia {
namespace {

// Three labels of 63, one of 61 and three dots make 253 characters. The same name with a closing
// dot has 254 and still passes, because that dot is removed before the length is measured.
TEST(ValidateManagerHost, AcceptsAddressesAndDnsNames) {
    const std::vector<std::string> accepted = {
        "10.0.0.5",
        "127.0.0.1",
        "255.255.255.254",
        "::1",
        "[::1]",
        "fe80::1:2",
        "[2001:db8::7]",
        "::ffff:192.0.2.1",
        "wazuh",
        "wazuh-manager.example.org",
        "W1.EXAMPLE.COM",
        "wazuh.example.org.",  // fully qualified, with the root's dot
        "wazuh_manager.corp.example",
        "_",
        "_wazuh._tcp.example",
        std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
            std::string(61, 'd'),  // 253 characters
        std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
            std::string(61, 'd') + ".",  // the same, with the root's dot
    };
    for (const auto& host : accepted)
        EXPECT_TRUE(validate_manager_host(host)) << host;
}

// Strings with a NUL state their length, since the literal would otherwise end there. "[wazuh]"
// fails because brackets are accepted around an IPv6 literal only.
TEST(ValidateManagerHost, RefusesEverythingElse) {
    const std::vector<std::string> refused = {
        "",
        "x</address><y>",
        "1.2.3.4 TRANSFORMS=evil",
        "host\"name",
        "$1",
        "a..b",
        ".example.org",
        ".",
        "example.org..",
        "bücher.example",
        "[::1",
        "[wazuh]",
        "fe80::1%eth0",
        "1.2.3.4:1514",
        "host\nname",
        "host name.",
        "a_b\"c",
        "x_</address>",
        "_&amp;",
        std::string("wazuh_\0.example", 15),
        std::string("::1\0</address><x>", 17),  // the address parser alone stops at the NUL
        std::string("[fe80::2\0]", 10),
        std::string(64, 'a') + ".example",  // a label longer than 63
        std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
            std::string(62, 'd'),  // 254 characters
    };
    for (const auto& host : refused) {
        auto r = validate_manager_host(host);
        // Stops before error() is read from a result that has none.
        ASSERT_FALSE(r) << host;
        EXPECT_EQ(r.error(), k_invalid_manager_host_text);
    }
}

}  // namespace
}  // namespace orvexia
