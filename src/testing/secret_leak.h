#pragma once
// Whether a written log line still gives a secret away, judged by reading the
// line back the ways a reader could: as written, with its JSON string escapes
// undone, with its percent-encoding undone, either after the other (each from
// the start and from right after every backslash and "%"), and in each
// of those every run of hex digits (one letter case) and of Base64 (one
// alphabet) decoded from each of its possible starts. Written apart from the
// redaction it checks, with decoders of its own, and header-only so that the
// fuzz build (which has no test libraries) takes it too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/hex.h"
#include "text/utf8.h"

// The check judges what the fuzzer finds and is none of what it explores: it is
// left out of the coverage the fuzzer steers by, which also keeps its cost off
// every run.
#if defined(__clang__)
#define ORVEXIA_NOT_FUZZED __attribute__((no_sanitize("coverage")))
#else
#define ORVEXIA_NOT_FUZZED
#endif

namespace orvexia::testing {

inline constexpr std::string_view k_redaction_mark = "[REDACTED]";

// The most characters one escape spans: a UTF-16 pair of "\u" escapes with each
// character percent-encoded.
inline constexpr std::size_t k_escape_span = 36;

namespace leak_detail {

// Four hex digits at text[at], or -1.
ORVEXIA_NOT_FUZZED inline long hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return -1;
    long v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int d = hex_digit_value(text[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// A JSON string's escapes undone, read from the start; what is no escape (a lone
// surrogate among them) stays as it is.
ORVEXIA_NOT_FUZZED inline std::string json_unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char e = text[i + 1];
        const std::string_view simple = "\"\\/bfnrt";
        const std::string_view meant = "\"\\/\b\f\n\r\t";
        if (const auto k = simple.find(e); k != std::string_view::npos) {
            out += meant[k];
            ++i;
            continue;
        }
        const long unit = e == 'u' ? hex4(text, i + 2) : -1;
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            out += text[i];
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u'
                                 ? hex4(text, i + 8)
                                 : -1;
            if (low < 0xDC00 || low > 0xDFFF) {
                out += text[i];
                continue;
            }
            append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                                 (static_cast<std::uint32_t>(low) - 0xDC00));
            i += 11;
            continue;
        }
        append_utf8(out, static_cast<std::uint32_t>(unit));
        i += 5;
    }
    return out;
}

// Every "%XX" (either letter case) as the byte it stands for.
ORVEXIA_NOT_FUZZED inline std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int h = hex_digit_value(text[i + 1]), l = hex_digit_value(text[i + 2]);
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The 6-bit value of `c` in one Base64 alphabet, or -1.
ORVEXIA_NOT_FUZZED inline int base64_value(char c, bool url_safe) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == (url_safe ? '-' : '+'))
        return 62;
    if (c == (url_safe ? '_' : '/'))
        return 63;
    return -1;
}

// Whether `secret` stands in the bytes of any run of Base64 characters of `text`
// that begins before `begins_before`, decoded from any of its first four
// characters on.
ORVEXIA_NOT_FUZZED inline bool base64_holds(std::string_view text, std::string_view secret,
                                            bool url_safe, std::size_t begins_before) {
    for (std::size_t i = 0; i < text.size() && i < begins_before;) {
        if (base64_value(text[i], url_safe) < 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && base64_value(text[end], url_safe) >= 0)
            ++end;
        for (std::size_t start = i; start < i + 4 && start < end; ++start) {
            std::string bytes;
            std::uint32_t bits = 0;
            int held = 0;
            for (std::size_t k = start; k < end; ++k) {
                bits = bits << 6 | static_cast<std::uint32_t>(base64_value(text[k], url_safe));
                held += 6;
                if (held >= 8) {
                    held -= 8;
                    bytes += static_cast<char>(bits >> held & 0xFF);
                }
            }
            if (bytes.find(secret) != std::string::npos)
                return true;
        }
        i = end;
    }
    return false;
}

// Whether `secret` stands in the bytes of any run of hex digits of one letter
// case in `text` that begins before `begins_before`, decoded from its first or
// its second digit on.
ORVEXIA_NOT_FUZZED inline bool hex_holds(std::string_view text, std::string_view secret, bool upper,
                                         std::size_t begins_before) {
    const auto digit = [upper](char c) {
        return (c >= '0' && c <= '9') || (upper ? c >= 'A' && c <= 'F' : c >= 'a' && c <= 'f');
    };
    for (std::size_t i = 0; i < text.size() && i < begins_before;) {
        if (!digit(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && digit(text[end]))
            ++end;
        for (std::size_t start = i; start < i + 2 && start < end; ++start) {
            std::string bytes;
            for (std::size_t k = start; k + 1 < end; k += 2)
                bytes +=
                    static_cast<char>(hex_digit_value(text[k]) * 16 + hex_digit_value(text[k + 1]));
            if (bytes.find(secret) != std::string::npos)
                return true;
        }
        i = end;
    }
    return false;
}

// Whether text[at] and what follows read as an escape: "\" and one of the
// characters a JSON escape has after it, "%" and two hex digits.
ORVEXIA_NOT_FUZZED inline bool begins_an_escape(std::string_view text, std::size_t at) {
    if (text[at] == '\\')
        return at + 1 < text.size() &&
               std::string_view("\"\\/bfnrtu").find(text[at + 1]) != std::string_view::npos;
    return text[at] == '%' && at + 2 < text.size() && hex_digit_value(text[at + 1]) >= 0 &&
           hex_digit_value(text[at + 2]) >= 0;
}

// Whether `secret`, or a run of hex or Base64 that holds it, begins in `reading`
// before `begins_before`.
ORVEXIA_NOT_FUZZED inline bool reading_holds(std::string_view reading, std::string_view secret,
                                             bool decoded, std::size_t begins_before) {
    if (const auto at = reading.find(secret); at != std::string_view::npos && at < begins_before)
        return true;
    return decoded && (hex_holds(reading, secret, false, begins_before) ||
                       hex_holds(reading, secret, true, begins_before) ||
                       base64_holds(reading, secret, false, begins_before) ||
                       base64_holds(reading, secret, true, begins_before));
}

// Whether `text` stands in any reading of `written` (hex and Base64 decoded too
// when `decoded`). The redaction's marks are no part of what a reader learns:
// the text between them is read piece by piece.
ORVEXIA_NOT_FUZZED inline bool any_reading_holds(std::string_view written, std::string_view text,
                                                 bool decoded) {
    if (text.empty())
        return false;
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0;;) {
        const std::size_t mark = written.find(k_redaction_mark, at);
        pieces.push_back(written.substr(at, mark == std::string_view::npos ? mark : mark - at));
        if (mark == std::string_view::npos)
            break;
        at = mark + k_redaction_mark.size();
    }
    // From a later start, the most characters of a reading that an occurrence
    // of `text` beginning inside the escape reaches, however it is spelled (hex,
    // the longest, with a neighbour's character on either side), and the most
    // characters of the line that many read characters take (each as "\u0041"
    // with each of its characters percent-encoded).
    const std::size_t most_read = k_escape_span + 2 * text.size() + 8;
    const std::size_t most = 18 * most_read;
    for (const std::string_view whole : pieces) {
        // Read from the start, and from right after each character that can
        // begin an escape, as far as an occurrence beginning there reaches: the
        // writer may have meant it as itself, and then what follows is read on
        // its own.
        for (std::size_t from = 0; from < whole.size(); ++from) {
            if (from > 0 && !begins_an_escape(whole, from - 1))
                continue;
            const std::string_view piece = from == 0 ? whole : whole.substr(from, most);
            const std::string json = json_unescaped(piece);
            const std::string percent = percent_decoded(piece);
            const std::array<std::string, 5> readings = {
                std::string(piece), json, percent, percent_decoded(json), json_unescaped(percent),
            };
            // From a later start only what begins inside the escape is new:
            // what begins after it, the reading from the start reads too.
            const std::size_t begins_before = from == 0 ? std::string_view::npos : k_escape_span;
            for (const auto& reading : readings) {
                const std::string_view read = from == 0
                                                  ? std::string_view(reading)
                                                  : std::string_view(reading).substr(0, most_read);
                if (reading_holds(read, text, decoded, begins_before))
                    return true;
            }
        }
    }
    return false;
}

}  // namespace leak_detail

// Whether `written` gives `secret` away, in any reading, as it is or decoded.
ORVEXIA_NOT_FUZZED inline bool gives_secret_away(std::string_view written,
                                                 std::string_view secret) {
    return leak_detail::any_reading_holds(written, secret, /*decoded=*/true);
}

// Whether `text` stands in `written` in any of its readings, as text: for the
// form in which a log writes a secret's own characters (its controls escaped),
// which no encoder takes as its input.
ORVEXIA_NOT_FUZZED inline bool shows_text(std::string_view written, std::string_view text) {
    return leak_detail::any_reading_holds(written, text, /*decoded=*/false);
}

}  // namespace orvexia::testing

#undef ORVEXIA_NOT_FUZZED
