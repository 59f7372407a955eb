#include "core/secrets.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "core/log_text.h"
#include "text/base64.h"
#include "text/hex.h"
#include "text/trim.h"

namespace orvexia {
namespace {

// Shorter values are too likely to occur in ordinary text.
constexpr std::size_t k_min_secret_length = 6;

constexpr std::string_view k_redacted = "[REDACTED]";

// How much of the text one pass of the search looks at: small enough that a
// cut-short redaction reads little past what it keeps.
constexpr std::size_t k_block_bytes = 4096;

struct Registry {
    std::mutex mutex;
    std::set<std::string, std::less<>> secrets;
    std::set<std::string> spellings;
    std::shared_ptr<const SecretSpellings> current =
        std::make_shared<const SecretSpellings>(std::vector<std::string>{});
};

Registry& registry() {
    static Registry r;
    return r;
}

// The forms in which the bytes of a secret reach a text: as they are, and in the
// Base64 (either alphabet, with or without padding) and hex encodings that carry
// bytes through headers, URLs and JSON. The audit log redacts a field as it
// writes it, so the secret is also spelled as that field would hold it (trimmed,
// its controls escaped, carriage returns dropped) when that differs.
std::set<std::string> spellings_of(std::string_view secret) {
    std::set<std::string> spellings = {
        std::string(secret),
        encode_base64(secret, Base64Alphabet::standard, /*padded=*/true),
        encode_base64(secret, Base64Alphabet::standard, /*padded=*/false),
        encode_base64(secret, Base64Alphabet::url_safe, /*padded=*/true),
        encode_base64(secret, Base64Alphabet::url_safe, /*padded=*/false),
        encode_hex(secret, /*upper_case=*/false),
        encode_hex(secret, /*upper_case=*/true),
    };
    if (std::string logged = audit_visible_prefix(trim_unicode(secret)).text;
        logged.size() >= k_min_secret_length) {
        spellings.insert(std::move(logged));
    }
    return spellings;
}

}  // namespace

SecretSpellings::SecretSpellings(std::vector<std::string> spellings)
    : spellings_(std::move(spellings)) {
    for (const auto& s : spellings_)
        longest_ = std::max(longest_, s.size());
}

SecretSpellings::Redacted SecretSpellings::redact(std::string_view text,
                                                  std::size_t max_bytes) const {
    Redacted out;
    if (spellings_.empty()) {
        out.complete = text.size() <= max_bytes;
        out.text = out.complete ? text : text.substr(0, max_bytes + 1);
        out.read = out.text.size();
        return out;
    }
    out.text.reserve(std::min(text.size(), max_bytes) + k_redacted.size());
    // reach[i]: where the longest occurrence that starts at block byte i ends.
    std::vector<std::size_t> reach;
    // End of the run of blanked bytes being read; it may reach into later blocks.
    std::size_t covered_to = 0;
    for (std::size_t block = 0; block < text.size(); block += k_block_bytes) {
        const std::size_t block_end = std::min(text.size(), block + k_block_bytes);
        reach.assign(block_end - block, 0);
        for (const std::string& spelling : spellings_) {
            // Occurrences that start in this block, wherever they end.
            const std::string_view hay =
                text.substr(0, std::min(text.size(), block_end - 1 + spelling.size()));
            for (std::size_t at = hay.find(spelling, block); at != std::string_view::npos;
                 at = hay.find(spelling, at + 1)) {
                std::size_t& r = reach[at - block];
                r = std::max(r, at + spelling.size());
            }
        }
        for (std::size_t i = block; i < block_end;) {
            if (const std::size_t r = reach[i - block]; r > i) {
                if (i >= covered_to)
                    out.text += k_redacted;
                covered_to = std::max(covered_to, r);
            }
            if (i < covered_to) {
                ++i;
                continue;
            }
            // Plain bytes up to the next occurrence are copied as they are.
            std::size_t next = i + 1;
            while (next < block_end && reach[next - block] == 0)
                ++next;
            out.text.append(text.substr(i, next - i));
            i = next;
        }
        if (out.text.size() > max_bytes && block_end < text.size()) {
            out.complete = false;
            out.read = block_end;
            return out;
        }
    }
    out.read = text.size();
    return out;
}

void register_secret(std::string_view secret) {
    if (secret.size() < k_min_secret_length)
        return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.secrets.emplace(secret).second)
        return;
    r.spellings.merge(spellings_of(secret));
    r.current = std::make_shared<const SecretSpellings>(
        std::vector<std::string>(r.spellings.begin(), r.spellings.end()));
}

std::shared_ptr<const SecretSpellings> registered_secret_spellings() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.current;
}

std::string redact_secrets(std::string_view text) {
    return registered_secret_spellings()->redact(text).text;
}

void clear_registered_secrets() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.secrets.clear();
    r.spellings.clear();
    r.current = std::make_shared<const SecretSpellings>(std::vector<std::string>{});
}

void wipe_secret_bytes(void* data, std::size_t size) {
    // Stores through a volatile pointer are observable behaviour: none is elided.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

}  // namespace orvexia
