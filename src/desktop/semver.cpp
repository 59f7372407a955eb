/*
 * Parses semantic versions strictly and orders them by precedence. Parsing cuts the text from the
 * right: build metadata first, then the pre-release, then the three core numbers, and any bad part
 * refuses the whole text. Comparison relies on the form that parsing guarantees, above all on
 * numeric identifiers without leading zeros.
 */
#include "desktop/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace orvexia {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// Accepts "0" but not "01" or an empty part, and refuses a value that does not fit in 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;  // too large
    return value;
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// callers' checks then refuse them.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Numeric identifiers have no leading zeros, so the longer one is the larger.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return a.size() <=> b.size();
    // With equal lengths, text order is numeric order, so numbers of any length compare without
    // overflow.
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    // Must come before the search for a dash, since build metadata may contain one: "1.0.0+a-b"
    // has no pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        const std::string_view build = core.substr(plus + 1);
        for (std::string_view id : split_dots(build)) {
            if (!is_identifier(id))
                return std::nullopt;
        }
        v.build = std::string(build);
        core = core.substr(0, plus);
    }
    // Only the first dash separates: "1.0.0-x-y.2" has the identifiers "x-y" and "2".
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        for (std::string_view id : split_dots(core.substr(dash + 1))) {
            // Refuses "01" but allows "0" and "0a"; build identifiers have no such limit.
            if (!is_identifier(id) || (is_digits(id) && id.size() > 1 && id.front() == '0'))
                return std::nullopt;
            v.pre_release.emplace_back(id);
        }
        core = core.substr(0, dash);
    }
    const auto parts = split_dots(core);
    if (parts.size() != 3)
        return std::nullopt;
    const auto major = number(parts[0]), minor = number(parts[1]), patch = number(parts[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

// Build metadata is left out, so versions that differ only there rank as equal.
std::strong_ordering semver_precedence(const SemVer& a, const SemVer& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        c != 0)
        return c;
    // A release ranks above its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        if (a.pre_release.empty() == b.pre_release.empty())
            return std::strong_ordering::equal;
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& x = a.pre_release[i];
        const std::string& y = b.pre_release[i];
        const bool xn = is_digits(x), yn = is_digits(y);
        std::strong_ordering c = std::strong_ordering::equal;
        if (xn && yn) {
            c = compare_numeric(x, y);
        } else if (xn != yn) {
            // A numeric identifier ranks below one with letters or a dash: "1.0.0-9" comes before
            // "1.0.0-a".
            c = xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            c = x.compare(y) <=> 0;
        }
        if (c != 0)
            return c;
    }
    // All shared identifiers are equal, so the longer list ranks higher: "alpha" comes before
    // "alpha.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace orvexia
