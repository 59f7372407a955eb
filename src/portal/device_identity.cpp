/*
 * Derives a hardware id, host name, Windows description and local IPv4 address from `reg` output
 * and from what HostInfo reports. Parsing and selection work on plain values, while thin functions
 * around them fetch the input and turn missing data into an error, an empty optional or a fallback
 * text. No results are kept here between calls.
 */
#include "portal/device_identity.h"

#include <algorithm>
#include <sstream>

#include "text/lower.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

// Changes ASCII letters only and keeps every byte in place, so an offset found in the result is
// also valid in the original text.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The first run of characters up to Unicode white space.
std::string first_word(const std::string& text) {
    const std::string trimmed = trim_unicode(text);
    std::size_t i = 0;
    while (i < trimmed.size()) {
        // Step one UTF-8 character and stop at white space (trim_unicode of a
        // single character yields empty for white space).
        std::size_t len = 1;
        // The lead byte gives the length: 0xE2, for instance, starts a three-byte character. A
        // sequence cut off at the end may carry i past the size, which ends the loop and is
        // clipped by the final substr.
        const auto c = static_cast<unsigned char>(trimmed[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        if (trim_unicode(trimmed.substr(i, len)).empty())
            break;
        i += len;
    }
    return trimmed.substr(0, i);
}

}  // namespace

std::optional<std::string> parse_machine_guid(std::string_view reg_output) {
    std::size_t start = 0;
    // For a last line without a newline, nl is the size and start becomes size + 1, which ends the
    // loop. Text that ends in a newline yields one more, empty line, which the name test below
    // skips.
    while (start <= reg_output.size()) {
        std::size_t nl = reg_output.find('\n', start);
        if (nl == std::string_view::npos)
            nl = reg_output.size();
        std::string_view raw = reg_output.substr(start, nl - start);
        start = nl + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        const std::string line = trim_unicode(raw);
        if (to_lower_unicode(line).find("machineguid") == std::string::npos)
            continue;
        // The type word is located in this copy but the value is cut from `line`. The Unicode
        // lower-cased text would not do for offsets, since such a conversion can change byte
        // lengths.
        const std::string upper = upper_ascii(line);
        std::string after;
        // The longer type word does not contain "REG_SZ", so each needs its own search. 13 and 6
        // are the lengths of the two words, which puts `after` just behind the type.
        if (const std::size_t p = upper.find("REG_EXPAND_SZ"); p != std::string::npos) {
            after = line.substr(p + 13);
        } else if (const std::size_t q = upper.find("REG_SZ"); q != std::string::npos) {
            after = line.substr(q + 6);
        } else {
            continue;
        }
        std::string value = first_word(after);
        if (value.empty())
            continue;
        value = to_lower_unicode(value);
        if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

// Three failures stay distinct: an error from the runner is passed on behind "reg: ", while an
// unsuccessful exit and output without a usable value each have a fixed text.
std::expected<std::string, std::string> get_hardware_id(ProcessRunner& runner) {
    ProcessRequest request;
    request.tool = tool::reg;
    request.args = {"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"};
    auto out = runner.run(request);
    if (!out)
        return std::unexpected("reg: " + out.error());
    if (!out->success())
        return std::unexpected(std::string("Failed to read MachineGuid from registry."));
    auto guid = parse_machine_guid(out->stdout_text);
    if (!guid)
        return std::unexpected(std::string("MachineGuid not found in registry output."));
    return *guid;
}

namespace {

// An unreadable name, invalid UTF-8 and a blank name all become none, so the two callers differ
// only in their fallback.
std::optional<std::string> trimmed_hostname(const HostInfo& host) {
    auto name = host.physical_dns_hostname();
    if (!name || !is_valid_utf8(*name))
        return std::nullopt;
    std::string trimmed = trim_unicode(*name);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

}  // namespace

std::string get_computer_hostname(const HostInfo& host) {
    return trimmed_hostname(host).value_or("Orvexia-Device");
}

std::string portal_hostname(const HostInfo& host) {
    return trimmed_hostname(host).value_or("unknown-host");
}

std::optional<std::string> windows_build_number(const HostInfo& host) {
    return host.current_version_string("CurrentBuildNumber");
}

bool is_windows_11_build(std::string_view build) {
    // One sign is dropped before the empty test, so "+" alone is refused and "+22631" is read as
    // 22631.
    if (build.starts_with('+'))
        build.remove_prefix(1);
    if (build.empty())
        return false;
    std::uint64_t value = 0;
    for (const char c : build) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps the value within 32 bits before the next multiplication,
        // so the 64-bit sum cannot wrap however long the text is.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    return value > 21999;
}

bool is_windows_11(const HostInfo& host) {
    auto build = windows_build_number(host);
    return build && is_windows_11_build(*build);
}

std::optional<std::string> windows_product_name(const HostInfo& host) {
    auto name = host.current_version_string("ProductName");
    if (!name || !is_windows_11(host))
        return name;
    std::string out;
    // The trailing space belongs to the pattern, so a name that ends in "Windows 10" is left
    // alone. For "Windows 10 Pro" the loop appends "Windows 11 " and leaves "Pro" for the append
    // after it.
    const std::string_view from = "Windows 10 ";
    std::string_view rest = *name;
    for (std::size_t p; (p = rest.find(from)) != std::string_view::npos;) {
        out += rest.substr(0, p);
        out += "Windows 11 ";
        rest.remove_prefix(p + from.size());
    }
    out += rest;
    return out;
}

std::string windows_version_string(const HostInfo& host) {
    const std::string build = windows_build_number(host).value_or("");
    // The build decides before the registry's major version is asked, because Windows 11 still
    // reports 10 there. With neither value readable the result is "0 ()".
    const std::uint32_t major =
        is_windows_11(host) ? 11
                            : host.current_version_dword("CurrentMajorVersionNumber").value_or(0);
    return std::to_string(major) + " (" + build + ")";
}

std::string os_info_for_portal(const HostInfo& host) {
    if (auto name = windows_product_name(host)) {
        // A blank product name counts as missing and falls through to the composed text, such as
        // "Windows 10 (19045)".
        std::string trimmed = trim_unicode(*name);
        if (!trimmed.empty())
            return trimmed;
    }
    return windows_os_name() + " " + trim_unicode(windows_version_string(host));
}

std::vector<Ipv4Address> default_route_addresses(const std::vector<Ipv4Route>& routes,
                                                 const std::vector<NetworkAdapter>& adapters) {
    std::vector<std::uint32_t> indices;
    for (const Ipv4Route& r : routes) {
        if (r.destination == 0)
            indices.push_back(r.if_index);
    }
    std::vector<Ipv4Address> out;
    // Adapters drive the outer loop, so route order has no effect, and an interface with several
    // default routes still contributes its addresses once per adapter entry.
    for (const NetworkAdapter& a : adapters) {
        if (std::find(indices.begin(), indices.end(), a.if_index) == indices.end())
            continue;
        for (const UnicastAddress& u : a.unicast) {
            if (u.has_address && u.ipv4)
                out.push_back(*u.ipv4);
        }
    }
    return out;
}

std::optional<Ipv4Address> default_route_ipv4(const HostInfo& host) {
    auto routes = host.ipv4_routes();
    if (!routes)
        return std::nullopt;
    auto adapters = host.adapters();
    if (!adapters)
        return std::nullopt;
    auto list = default_route_addresses(*routes, *adapters);
    if (list.empty())
        return std::nullopt;
    return list.front();
}

std::optional<std::string> get_local_ipv4(const HostInfo& host) {
    auto address = default_route_ipv4(host);
    // Only the first selected address is tested; a loopback one gives none without trying the
    // rest.
    if (!address || (*address)[0] == 127)
        return std::nullopt;
    // std::to_string takes each octet as an integer, so it prints digits where streaming a uint8_t
    // would print a character.
    return std::to_string((*address)[0]) + "." + std::to_string((*address)[1]) + "." +
           std::to_string((*address)[2]) + "." + std::to_string((*address)[3]);
}

}  // namespace orvexia
