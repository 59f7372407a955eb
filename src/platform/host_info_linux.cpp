/*
 * Answers questions about the host from Linux sources: text files for the distribution name and
 * the routes, system calls for the host name, kernel release and interfaces. The methods use no
 * stored state, so an answer reflects the system at the time of the call. Failures come back as
 * none, except that the host name carries the system's error text.
 */
#include "platform/host_info.h"

#include <cerrno>
#include <map>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/os_error.h"

namespace orvexia {
namespace {

// os-release holds a few lines; the route table a line for each route.
constexpr std::size_t k_os_release_max_bytes = 64 * 1024;
constexpr std::size_t k_route_table_max_bytes = 16 * 1024 * 1024;

// Turns a failed read into none and drops its reason, since the callers here can only return none
// themselves.
std::optional<std::string> read_text_file(const char* path, std::size_t max_bytes) {
    auto text = read_whole_file(path, max_bytes);
    if (!text)
        return std::nullopt;
    return std::move(*text);
}

}  // namespace

std::optional<std::string> os_release_value(std::string_view text, std::string_view key) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // The size test comes first so that line[key.size()] exists, and the '=' test stops a key
        // from matching a longer one. For "ID" on "ID=debian", index 2 is '=' and the value starts
        // at 3.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == '=') {
            std::string value = line.substr(key.size() + 1);
            // A lone quote is both first and last character, so two characters are required before
            // both ends are cut.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return std::nullopt;
}

std::expected<std::string, std::string> LinuxHostInfo::physical_dns_hostname() const {
    char name[256] = {};
    // One byte of the zeroed buffer is held back, so the name stays terminated even when cut
    // short.
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::unexpected(os_error_text(errno));
    return std::string(name);
}

std::optional<std::string> LinuxHostInfo::current_version_string(const std::string& name) const {
    if (name == "ProductName") {
        for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
            // The first readable file decides, even when it lacks the key.
            if (auto text = read_text_file(file, k_os_release_max_bytes))
                return os_release_value(*text, "PRETTY_NAME");
        }
        return std::nullopt;
    }
    if (name == "CurrentBuildNumber") {
        struct utsname u {};
        if (::uname(&u) != 0)
            return std::nullopt;
        return std::string(u.release);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> LinuxHostInfo::current_version_dword(const std::string&) const {
    return std::nullopt;
}

std::optional<std::vector<Ipv4Route>> LinuxHostInfo::ipv4_routes() const {
    auto text = read_text_file("/proc/net/route", k_route_table_max_bytes);
    if (!text)
        return std::nullopt;
    // if_nametoindex gives 0 for a name that has no interface.
    return parse_proc_net_route(*text, [](const std::string& iface) {
        return static_cast<std::uint32_t>(::if_nametoindex(iface.c_str()));
    });
}

std::optional<std::vector<NetworkAdapter>> LinuxHostInfo::adapters() const {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<NetworkAdapter> adapters;
    std::map<std::string, std::size_t> position;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        // getifaddrs repeats an interface for each of its addresses, and emplace keeps the first
        // position of a known name: entries lo, eth0, lo land at 0, 1, 0.
        auto [it, added] = position.emplace(a->ifa_name, adapters.size());
        if (added)
            adapters.push_back(
                NetworkAdapter{static_cast<std::uint32_t>(::if_nametoindex(a->ifa_name)), {}});
        // Taken only after the push_back above, which may move the elements.
        NetworkAdapter& adapter = adapters[it->second];
        if (!a->ifa_addr) {
            adapter.unicast.push_back(UnicastAddress{false, std::nullopt});
            continue;
        }
        if (a->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr.s_addr);
            adapter.unicast.push_back(
                UnicastAddress{true, std::array<std::uint8_t, 4>{b[0], b[1], b[2], b[3]}});
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            adapter.unicast.push_back(UnicastAddress{true, std::nullopt});
        }
        // Link-layer (AF_PACKET) entries are no unicast addresses.
    }
    ::freeifaddrs(list);
    return adapters;
}

const HostInfo& process_host_info() {
    static const LinuxHostInfo info;
    return info;
}

}  // namespace orvexia
