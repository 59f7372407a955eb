#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvexia {

// One page file as the executable stores it: the whole file as one Brotli stream.
struct AssetEntry {
    std::string_view key;  // "/index.html", "/assets/index-….js"
    std::span<const unsigned char> stored;
};

enum class CspHashKind { script, style };

// A content-security-policy source such as "'sha256-…'".
struct CspHash {
    CspHashKind kind;
    std::string_view text;
};

// The hashes of the inline scripts of one HTML file.
struct PageHashes {
    std::string_view key;
    std::span<const CspHash> hashes;
};

// The page's files compiled into the executable, with the policy hashes that go
// with them. Refers to static tables; copying the value copies no file.
class AssetTable {
  public:
    // `files` and `pages` must be sorted by key (the generator writes them so).
    AssetTable(std::span<const AssetEntry> files, std::span<const CspHash> script_hashes,
               std::span<const PageHashes> pages)
        : files_(files), script_hashes_(script_hashes), pages_(pages) {}

    // The decompressed content of the file stored under exactly `key`; none when
    // absent or when the stream does not decompress.
    std::optional<std::string> lookup(std::string_view key) const;
    // The hashes every page gets, then those of this HTML file.
    std::vector<CspHash> hashes_for(std::string_view key) const;
    std::span<const AssetEntry> list() const { return files_; }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

  private:
    const AssetEntry* find(std::string_view key) const;

    std::span<const AssetEntry> files_;
    std::span<const CspHash> script_hashes_;
    std::span<const PageHashes> pages_;
};

// The table generated from the page's build output when the program is built.
AssetTable embedded_asset_table();

// Decompresses one Brotli stream; none when it is not a complete, valid stream.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stored);

// The media type of a path, by the extension after the last ".".
std::string_view mime_type_for(std::string_view path);

// The table key for a request path: one trailing "/" removed, percent-decoded,
// empty meaning "index.html", one leading "/" removed, then "/" in front.
std::string asset_key_for_path(std::string_view request_path);

// A response of the page server.
struct ServedAsset {
    std::string key;  // the file actually served (after fallbacks)
    std::string mime;
    std::string body;
    std::optional<std::string> content_security_policy;  // for HTML files
};

struct ServeOptions {
    std::string_view policy;                          // the configured policy; empty for none
    std::function<std::uint64_t()> random_u64;        // nonce source; the system's when empty
    std::function<void(std::string_view)> debug_log;  // fallback notes; dropped when empty
};

// Serves one request of the page's origin: finds the file (the key, then
// key+".html", key+"/index.html", finally "/index.html"), decompresses it, and
// for HTML files fills the policy's nonces and hashes. Fails only when not even
// the start page can be had.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path,
                                       const ServeOptions& options);

// The policy with the nonces and hashes of one HTML response; `html` has its
// nonce placeholders replaced in place.
std::string policy_for_page(std::string_view policy, const std::vector<CspHash>& hashes,
                            std::string& html, const std::function<std::uint64_t()>& random_u64);

inline constexpr std::string_view k_script_nonce_placeholder = "__VEYRA_SCRIPT_NONCE__";
inline constexpr std::string_view k_style_nonce_placeholder = "__VEYRA_STYLE_NONCE__";

}  // namespace orvexia
