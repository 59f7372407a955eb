/*
 * Answers page requests from files compiled in as Brotli streams. serve_asset turns the path into
 * a key, tries it and its fallbacks through AssetTable::lookup, and takes the media type from the
 * key that was found. For an HTML key with a policy configured, policy_for_page then rewrites the
 * decompressed body and returns the policy text that matches it, so body and policy belong
 * together. No result is kept: the next request decompresses again and draws new nonces.
 */
#include "config/asset_table.h"

#include "text/hex.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/panic.h"
#include "platform/random_bytes.h"

namespace orvexia {

// Binary search by byte order of the keys. It relies on files_ being sorted; in an unsorted table
// a key that is present could be reported as absent.
const AssetEntry* AssetTable::find(std::string_view key) const {
    auto it = std::lower_bound(files_.begin(), files_.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    // lower_bound yields the first key not less than the one asked for, so equality still has to
    // be checked: with "/a" and "/c" stored, "/b" lands on "/c".
    if (it == files_.end() || it->key != key)
        return nullptr;
    return &*it;
}

std::optional<std::string> AssetTable::lookup(std::string_view key) const {
    const AssetEntry* entry = find(key);
    if (entry == nullptr)
        return std::nullopt;
    // A stream that fails to decompress gives the same empty result as an absent key, which makes
    // serve_asset move on to its next candidate. A file with no content gives an empty string
    // instead.
    return brotli_decompress(entry->stored);
}

std::vector<CspHash> AssetTable::hashes_for(std::string_view key) const {
    // The shared script hashes come first and apply even when the key has no entry in pages_. The
    // copies still view the table's text.
    std::vector<CspHash> out(script_hashes_.begin(), script_hashes_.end());
    for (const PageHashes& page : pages_) {
        if (page.key == key)
            out.insert(out.end(), page.hashes.begin(), page.hashes.end());
    }
    return out;
}

// The decompressed size is not stored with the file, so the output is collected in chunks until
// the decoder reports an end or an error.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stored) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr)
        return std::nullopt;
    std::string out;
    out.reserve(stored.size());
    std::array<unsigned char, 4096> chunk;
    const unsigned char* next_in = stored.data();
    std::size_t avail_in = stored.size();
    // This starting value lets the loop run a first time. The whole input is handed over at once,
    // so a request for more input can never be met and ends the loop.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        unsigned char* next_out = chunk.data();
        std::size_t avail_out = chunk.size();
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out,
                                               nullptr);
        // avail_out is the unfilled rest of the chunk: a round that leaves 1496 of 4096 bytes free
        // has written 2600, and just those are appended.
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    }
    // Released before the result is examined, so that the failing return below frees the decoder
    // too.
    BrotliDecoderDestroyInstance(state);
    // NEEDS_MORE_INPUT here means a truncated stream; trailing bytes are an error too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0)
        return std::nullopt;
    return out;
}

// Two defaults apply: a path without a dot is binary data, while an extension missing from the
// table is HTML. Matching is case-sensitive, and the returned views refer to string literals, so
// they outlive the path.
std::string_view mime_type_for(std::string_view path) {
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    std::string_view ext = path.substr(dot + 1);
    struct Mime {
        std::string_view ext, type;
    };
    static constexpr Mime table[] = {
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"svg", "image/svg+xml"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"csv", "text/csv"},
        {"ico", "image/vnd.microsoft.icon"},
        {"rtf", "application/rtf"},
        {"txt", "text/plain"},
        {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"},
        // Images and fonts a page build commonly emits; served as text/html they
        // would be refused by the web view (nosniff).
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
    };
    for (const Mime& m : table) {
        if (m.ext == ext)
            return m.type;
    }
    return "text/html";
}

namespace {

// Bytes, not text: an invalid escape stays as written, "%00" becomes a NUL byte
// that simply matches no key.
std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Both digits must lie inside the input. In "/trail%2" the percent sign is at 6 and the
        // size is 8, so 6 + 2 < 8 fails and the sign is copied as it stands.
        if (in[i] == '%' && i + 2 < in.size()) {
            int hi = hex_digit_value(in[i + 1]);
            int lo = hex_digit_value(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%20" gives 2 * 16 + 0 = 32, a space. The result is not scanned again, so
                // "%2541" becomes "%41" and not "A".
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(in[i]);
    }
    return out;
}

std::uint64_t system_random_u64() {
    std::uint64_t value = 0;
    // The outcome goes through expect because an unnoticed failure could leave value at 0, a nonce
    // that anyone can predict.
    expect(system_random_bytes(&value, sizeof value), "system random source failed");
    return value;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    // The size comparison comes first because the unsigned subtraction would wrap around for a
    // string shorter than the suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Replaces each placeholder by its own fresh number; returns the numbers.
std::vector<std::uint64_t> fill_nonces(std::string& html, std::string_view placeholder,
                                       const std::function<std::uint64_t()>& random_u64) {
    std::vector<std::uint64_t> nonces;
    for (auto at = html.find(placeholder); at != std::string::npos;
         at = html.find(placeholder, at)) {
        std::uint64_t n = random_u64();
        std::string text = std::to_string(n);
        html.replace(at, placeholder.size(), text);
        // Continues behind the inserted number, whose length differs from the placeholder's. The
        // nonces therefore come out in document order, one for each occurrence.
        at += text.size();
        nonces.push_back(n);
    }
    return nonces;
}

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Leaves the policy alone when there is nothing to add. Creating an empty script-src, for
// instance, would replace the default-src fallback for scripts and change what the page may load.
void extend_directive(std::vector<Directive>& directives, std::string_view name,
                      const std::vector<std::uint64_t>& nonces,
                      const std::vector<std::string_view>& hashes) {
    if (nonces.empty() && hashes.empty())
        return;
    auto it = std::find_if(directives.begin(), directives.end(),
                           [&](const Directive& d) { return d.name == name; });
    if (it == directives.end()) {
        directives.push_back({std::string(name), {}});
        // The iterator is taken anew because push_back may have moved the vector's elements.
        it = directives.end() - 1;
    }
    // A directive created here no longer falls back to default-src, so without 'self' the page's
    // own files would be refused.
    if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end()) {
        it->sources.push_back("'self'");
    }
    for (std::uint64_t n : nonces)
        it->sources.push_back("'nonce-" + std::to_string(n) + "'");
    for (std::string_view h : hashes)
        it->sources.emplace_back(h);
}

}  // namespace

std::string asset_key_for_path(std::string_view request_path) {
    std::string_view path = request_path;
    // The slash goes before decoding, so an encoded "%2F" at the end stays part of the key. "/"
    // becomes empty here and turns into the start page below.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    if (decoded.empty())
        decoded = "index.html";
    if (decoded.front() == '/')
        decoded.erase(0, 1);
    return "/" + decoded;
}

// Splits the policy into directives, fills the placeholders in html, adds the resulting nonces and
// the hashes, and joins everything again. A second call on the same html finds no placeholders
// left and so adds no nonces.
std::string policy_for_page(std::string_view policy, const std::vector<CspHash>& hashes,
                            std::string& html, const std::function<std::uint64_t()>& random_u64) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    // start may equal the size, where substr still gives an empty part. The last round sets start
    // to size + 1, which ends the loop even for an empty policy.
    while (start <= policy.size()) {
        auto end = policy.find(';', start);
        if (end == std::string_view::npos)
            end = policy.size();
        std::string_view part = trim_spaces(policy.substr(start, end - start));
        if (!part.empty()) {
            Directive d;
            std::size_t i = 0;
            while (i < part.size()) {
                auto space = part.find_first_of(" \t", i);
                if (space == std::string_view::npos)
                    space = part.size();
                // Repeated spaces or tabs leave space equal to i, and no empty token is stored.
                if (space > i) {
                    std::string token(part.substr(i, space - i));
                    if (d.name.empty()) {
                        d.name = std::move(token);
                    } else {
                        d.sources.push_back(std::move(token));
                    }
                }
                i = space + 1;
            }
            directives.push_back(std::move(d));
        }
        start = end + 1;
    }

    std::vector<std::string_view> script_hashes, style_hashes;
    for (const CspHash& h : hashes) {
        (h.kind == CspHashKind::script ? script_hashes : style_hashes).push_back(h.text);
    }
    auto script_nonces = fill_nonces(html, k_script_nonce_placeholder, random_u64);
    auto style_nonces = fill_nonces(html, k_style_nonce_placeholder, random_u64);
    extend_directive(directives, "script-src", script_nonces, script_hashes);
    extend_directive(directives, "style-src", style_nonces, style_hashes);

    std::string out;
    for (const Directive& d : directives) {
        if (!out.empty())
            out += "; ";
        out += d.name;
        for (const std::string& s : d.sources)
            out += " " + s;
    }
    return out;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path,
                                       const ServeOptions& options) {
    const std::string key = asset_key_for_path(request_path);
    auto note = [&](const std::string& text) {
        if (options.debug_log)
            options.debug_log(text);
    };
    // "/docs" tries "/docs", "/docs.html", "/docs/index.html" and "/index.html" in turn. The last
    // one gives paths that name no file, such as "/settings", the start page.
    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
    for (std::size_t i = 0; i < std::size(candidates); ++i) {
        const std::string& candidate = candidates[i];
        std::optional<std::string> body = table.lookup(candidate);
        if (!body) {
            if (i + 1 < std::size(candidates)) {
                note("asset " + candidate + " not found; trying " + candidates[i + 1]);
            }
            continue;
        }
        ServedAsset served{candidate, std::string(mime_type_for(candidate)), std::move(*body),
                           std::nullopt};
        if (ends_with(candidate, ".html") && !options.policy.empty()) {
            // The source is copied into a local function, so a counter held by value starts over
            // with each response, while one captured by reference goes on.
            auto random = options.random_u64 ? options.random_u64 : system_random_u64;
            served.content_security_policy =
                policy_for_page(options.policy, table.hashes_for(candidate), served.body, random);
        }
        return served;
    }
    return std::nullopt;
}

}  // namespace orvexia
