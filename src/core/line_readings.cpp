/*
 * Decodes a log line one unit at a time under several combinations of JSON and percent escapes.
 * Each decoder is a template over the reader beneath it and fetches every character of an escape
 * through that reader, so nesting two of them undoes one encoding inside the other without
 * building a decoded copy. A unit's end is always an offset in the original line, and the next
 * read starts there. An incomplete or malformed escape yields just its first character.
 */
#include "core/line_readings.h"

#include "text/hex.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

ReadUnit one_byte(char c, std::size_t end) {
    return ReadUnit{{c}, 1, end};
}

bool is_single(const ReadUnit& u, char c) {
    return u.size == 1 && u.bytes[0] == c;
}

ReadUnit as_written(std::string_view line, std::size_t at) {
    return one_byte(line[at], at + 1);
}

// The value of the hex digit that the unit at `at` of `Inner` reads, or -1;
// `end` is then where that unit ends.
template <UnitReader Inner>
int hex_digit_at(std::string_view line, std::size_t at, std::size_t& end) {
    // An escape cut off by the end of the line leads here with `at` equal to the size, where Inner
    // must not be called.
    if (at >= line.size())
        return -1;
    const ReadUnit u = Inner(line, at);
    end = u.end;
    return u.size == 1 ? hex_digit_value(u.bytes[0]) : -1;
}

template <UnitReader Inner>
ReadUnit percent_decoded(std::string_view line, std::size_t at) {
    const ReadUnit u = Inner(line, at);
    if (!is_single(u, '%'))
        return u;
    std::size_t high_end = 0, low_end = 0;
    const int high = hex_digit_at<Inner>(line, u.end, high_end);
    if (high < 0)
        return u;
    const int low = hex_digit_at<Inner>(line, high_end, low_end);
    if (low < 0)
        return u;
    // "%2B" gives 2 * 16 + 11 = 43, a "+" whose span is three bytes. Bytes from 0x80 up are not
    // combined: "%C3%A9" reads as two units of one byte.
    return one_byte(static_cast<char>(high * 16 + low), low_end);
}

// Four hex digits read through `Inner` from `at`; -1 when they are not there.
template <UnitReader Inner>
long four_hex_digits(std::string_view line, std::size_t at, std::size_t& end) {
    long value = 0;
    std::size_t next = at;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit_at<Inner>(line, next, next);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    end = next;
    return value;
}

// "\u" and four hex digits read through `Inner` from `at`: the UTF-16 unit, or -1.
template <UnitReader Inner>
long utf16_escape(std::string_view line, std::size_t at, std::size_t& end) {
    if (at >= line.size())
        return -1;
    const ReadUnit backslash = Inner(line, at);
    if (!is_single(backslash, '\\') || backslash.end >= line.size())
        return -1;
    const ReadUnit u = Inner(line, backslash.end);
    if (!is_single(u, 'u'))
        return -1;
    return four_hex_digits<Inner>(line, u.end, end);
}

ReadUnit utf8_unit(std::uint32_t cp, std::size_t end) {
    const Utf8Char c = encode_utf8(cp);
    return ReadUnit{c.bytes, c.size, end};
}

template <UnitReader Inner>
ReadUnit json_unescaped(std::string_view line, std::size_t at) {
    const ReadUnit u = Inner(line, at);
    if (!is_single(u, '\\') || u.end >= line.size())
        return u;
    // Read through Inner because either character may itself be encoded: over percent_decoded,
    // "%5Cn" is a backslash and an "n", so one newline spanning four bytes.
    const ReadUnit e = Inner(line, u.end);
    if (e.size != 1)
        return u;
    switch (e.bytes[0]) {
        case '"':
        case '\\':
        case '/':
            return one_byte(e.bytes[0], e.end);
        case 'b':
            return one_byte('\b', e.end);
        case 'f':
            return one_byte('\f', e.end);
        case 'n':
            return one_byte('\n', e.end);
        case 'r':
            return one_byte('\r', e.end);
        case 't':
            return one_byte('\t', e.end);
        case 'u':
            break;
        default:
            return u;
    }
    std::size_t end = 0;
    const long unit = four_hex_digits<Inner>(line, e.end, end);
    // A low surrogate with no high one before it encodes no character, so only the backslash is
    // read.
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
        return u;
    if (unit < 0xD800 || unit > 0xDBFF)
        return utf8_unit(static_cast<std::uint32_t>(unit), end);
    // A high surrogate is a character only with the low one after it.
    std::size_t pair_end = 0;
    const long low = utf16_escape<Inner>(line, end, pair_end);
    if (low < 0xDC00 || low > 0xDFFF)
        return u;
    return utf8_unit(0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                         (static_cast<std::uint32_t>(low) - 0xDC00),
                     pair_end);
}

}  // namespace

const std::array<LineReading, 5> k_line_readings = {{
    {as_written, ""},
    {json_unescaped<as_written>, "\\"},
    {percent_decoded<as_written>, "%"},
    {percent_decoded<json_unescaped<as_written>>, "%\\"},
    {json_unescaped<percent_decoded<as_written>>, "%\\"},
}};

}  // namespace orvexia
