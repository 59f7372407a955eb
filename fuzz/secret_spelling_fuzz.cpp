// A registered secret written into a line in one of the spellings a log line can
// carry (as it is, hex, Base64 alone or inside the Base64 of a longer text, each
// as it is, JSON-escaped, percent-encoded or both, with the choices real writers
// make), amid any other text: neither log's written line gives it away, read
// back any of the ways testing/secret_leak.h reads it.
#include <string>
#include <string_view>

#include "core/audit_log.h"
#include "core/log_text.h"
#include "core/secrets.h"
#include "fuzz/fuzz_input.h"
#include "testing/escaped_spellings.h"
#include "testing/secret_leak.h"
#include "text/base64.h"
#include "text/hex.h"
#include "text/trim.h"

using namespace orvexia;

namespace {

// `text` percent-encoded in either case: every byte, all but letters and
// digits, only what a writer must encode (controls, space, "%" and the bytes
// beyond ASCII), or byte by byte as the input says.
std::string percent_encoded(std::string_view text, fuzz::Input& in) {
    const bool upper = in.byte() & 1;
    const std::uint8_t choice = in.byte() % 4;
    return testing::percent_encoded(text, upper, [&](unsigned char c) {
        const bool must = c <= 0x20 || c >= 0x7F || c == '%';
        return must || choice == 0 || (choice == 1 && testing::outside_unreserved(c)) ||
               (choice == 3 && (in.byte() & 1));
    });
}

// `text` as a JSON writer puts it into a string, with the writer's choices taken
// from the input, down to each character's.
std::string json_escaped(std::string_view text, fuzz::Input& in) {
    const std::uint8_t style = in.byte();
    const bool each = style & 8;
    return testing::json_escaped(text,
                                 {.escape_solidus = bool(style & 1),
                                  .ascii_only = bool(style & 2),
                                  .upper_hex = bool(style & 4)},
                                 [&] { return each && (in.byte() & 1); });
}

std::string spelled(const std::string& secret, fuzz::Input& in) {
    std::string inner;
    const std::uint8_t how = in.byte();
    switch (how % 4) {
        case 0:
            inner = secret;
            break;
        case 1:
            inner = encode_hex(secret, how & 4);
            break;
        default: {
            // Alone, or inside a longer text at any offset in the encoder's groups.
            const std::string before = in.text(), after = in.text();
            inner = encode_base64(before + secret + after,
                                  how & 4 ? Base64Alphabet::url_safe : Base64Alphabet::standard,
                                  how & 8);
        }
    }
    switch (how >> 4 & 7) {
        case 1:
            return json_escaped(inner, in);
        case 2:
            return percent_encoded(inner, in);
        case 3: {
            std::string json = json_escaped(inner, in);
            return percent_encoded(json, in);
        }
        case 4: {
            std::string percent = percent_encoded(inner, in);
            return json_escaped(percent, in);
        }
        default:
            return inner;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::string secret = in.text();
    // Shorter values are never registered: too likely to stand in any text.
    if (secret.size() < 6)
        return 0;
    const std::string spelling = spelled(secret, in);
    const std::string before = in.text();
    const std::string line = before + spelling + in.rest();

    clear_registered_secrets();
    register_secret(secret);
    // As each log writes the line: the panic log whole, the audit log as a field,
    // which writes the secret's own controls visibly.
    const std::string panic_entry = redact_secrets(without_url_user_info(line));
    FUZZ_CHECK(!testing::gives_secret_away(panic_entry, secret));
    const std::string field = sanitize_audit_field(line);
    FUZZ_CHECK(!testing::gives_secret_away(field, secret));
    if (const std::string visible = audit_visible_prefix(trim_unicode(secret)).text;
        visible.size() >= 6) {
        FUZZ_CHECK(!testing::shows_text(field, visible));
    }
    return 0;
}
