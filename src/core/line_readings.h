#pragma once
// The readings of a log line in which the bytes of a secret may stand: the line
// as written, its JSON string escapes undone ("\/", "\"", "\u00e4", a UTF-16
// pair), its percent-encoding undone ("%2B", "%2f"), and either of those after
// the other (a URL inside a JSON string; a JSON text in a URL's query). Each
// reading is read from the line's start as a sequence of units: one to four
// bytes read from one span of the line, so that what is found in a reading can
// be blanked in the line itself. What is no escape reads as itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvexia {

struct ReadUnit {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    std::size_t end = 0;  // the unit's span runs from where it was read to here
};

// Reads the unit that begins at `at` (< line.size()).
using UnitReader = ReadUnit (*)(std::string_view line, std::size_t at);

struct LineReading {
    UnitReader read;
    // The characters with which a unit that is not the character itself can
    // begin: until the first of them, the reading is the line as written.
    std::string_view escape_starts;
};

// The line as written first, then the others.
extern const std::array<LineReading, 5> k_line_readings;

// No unit of any reading spans more than this many bytes of the line for each
// byte it reads: "\u0041" with each of its six characters percent-encoded.
inline constexpr std::size_t k_line_bytes_per_read_byte = 18;
// Nor more than this many bytes in all: a UTF-16 pair so written.
inline constexpr std::size_t k_longest_unit_span = 36;

}  // namespace orvexia
