#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexia {

// A version as Semantic Versioning 2.0.0 writes it:
// MAJOR.MINOR.PATCH[-pre.release.ids][+build.ids].
struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // empty for a release
    std::string build;                     // carried, never compared
};

// Strict: no leading "v", no leading zeros in numbers, identifiers of
// [0-9A-Za-z-] only and never empty; none for anything else.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: numbers first; a pre-release ranks below its release
// ("1.0.1-rc.1" < "1.0.1"); pre-release identifiers compare one by one, numeric
// ones as numbers and below alphanumeric ones, a longer list above its prefix.
// Build metadata is ignored.
std::strong_ordering semver_precedence(const SemVer& a, const SemVer& b);

}  // namespace orvexia
