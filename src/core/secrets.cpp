#include "core/secrets.h"

#include <algorithm>
#include <mutex>
#include <vector>
#include <set>

namespace orvexia {
namespace {

// Shorter values are too likely to occur in ordinary text.
constexpr std::size_t k_min_secret_length = 6;

struct Registry {
    std::mutex mutex;
    std::set<std::string, std::less<>> secrets;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_secret(std::string_view secret) {
    if (secret.size() < k_min_secret_length) return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.secrets.emplace(secret);
}

std::string redact_secrets(std::string_view text) {
    std::string out(text);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Longest first, so a secret that contains another is blanked whole.
    std::vector<const std::string*> ordered;
    for (const auto& s : r.secrets) ordered.push_back(&s);
    std::sort(ordered.begin(), ordered.end(),
              [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
    for (const std::string* secret : ordered) {
        for (std::size_t pos = out.find(*secret); pos != std::string::npos;
             pos = out.find(*secret, pos)) {
            out.replace(pos, secret->size(), "[REDACTED]");
            pos += 10;
        }
    }
    return out;
}

void clear_registered_secrets() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.secrets.clear();
}

void wipe_secret_bytes(void* data, std::size_t size) {
    // Stores through a volatile pointer are observable behaviour: none is elided.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

}  // namespace orvexia
