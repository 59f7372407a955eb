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
#include "testing/secret_leak.h"
#include "text/base64.h"
#include "text/hex.h"
#include "text/trim.h"
#include "text/utf8.h"

using namespace orvexia;

namespace {

// The bytes of `text` that `pick` marks percent-encoded (never fewer than a
// writer must: controls, space, "%" and the bytes beyond ASCII), in either case.
std::string percent_encoded(std::string_view text, fuzz::Input& in) {
    const bool upper = in.byte() & 1;
    const std::uint8_t choice = in.byte();
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool must = c <= 0x20 || c >= 0x7F || c == '%';
        const bool alnum = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
        // 0: every byte; 1: all but letters and digits; 2: what must be; other:
        // byte by byte as the input says.
        const bool encode = must || choice % 4 == 0 || (choice % 4 == 1 && !alnum) ||
                            (choice % 4 == 3 && (in.byte() & 1));
        if (encode) {
            out += {'%', digits[c >> 4], digits[c & 0xF]};
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// `text` as a JSON writer puts it into a string: quotes, backslashes and
// controls always escaped; the solidus and the characters beyond ASCII escaped
// or not, "\u" in either case, bytes that are no UTF-8 as they are.
std::string json_escaped(std::string_view text, fuzz::Input& in) {
    const std::uint8_t style = in.byte();
    const bool solidus = style & 1, ascii_only = style & 2, upper = style & 4, each = style & 8;
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto unit = [&](std::string& out, std::uint32_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[u >> shift & 0xF];
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::int32_t cp = 0;
        const std::size_t n = decode_utf8_char(text, i, cp);
        const char c = text[i];
        const bool escape_this = each ? (in.byte() & 1) : false;
        if (c == '"' || c == '\\') {
            out += {'\\', c};
        } else if (c == '/' && (solidus || escape_this)) {
            out += "\\/";
        } else if (cp == '\n' && !escape_this) {
            out += "\\n";
        } else if ((cp >= 0 && cp < 0x20) || (cp >= 0 && escape_this) ||
                   (cp >= 0x80 && ascii_only)) {
            if (cp >= 0x10000) {
                unit(out, 0xD800 + ((static_cast<std::uint32_t>(cp) - 0x10000) >> 10));
                unit(out, 0xDC00 + ((static_cast<std::uint32_t>(cp) - 0x10000) & 0x3FF));
            } else {
                unit(out, static_cast<std::uint32_t>(cp));
            }
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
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
