#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/pattern_set.h"
#include "text/base64.h"

namespace orvexia {

// Secrets the process holds (agent secret, manager token, enrolment password,
// agent key) are registered here when they are read or stored, so that the
// audit log and the panic log can blank them out whatever text a caller passes:
// the secret's bytes, their hex (lower and upper case) and Base64 (either
// alphabet, padded or not, also inside the Base64 of a longer text), and the
// secret as an audit field writes it; each of those also JSON-escaped,
// percent-encoded, or both.
void register_secret(std::string_view secret);

// One text in which a registered secret shows.
struct SecretSpelling {
    std::string text;
    // Set for the Base64 of the secret inside a longer Base64 text: the alphabet,
    // and whether the secret's first or last bits share a character with its
    // neighbours' bytes (`text` is then only the characters the secret fills
    // alone). A shared character is blanked with `text`, and after a shared last
    // one the padding.
    std::optional<Base64Alphabet> base64 = std::nullopt;
    bool shares_first = false;
    bool shares_last = false;

    bool operator<(const SecretSpelling& other) const {
        return std::tie(text, base64, shares_first, shares_last) <
               std::tie(other.text, other.base64, other.shares_first, other.shares_last);
    }
};

// The registered spellings at one moment. Immutable, so a log line is redacted
// without holding the registry's lock.
class SecretSpellings {
  public:
    explicit SecretSpellings(const std::vector<SecretSpelling>& spellings);

    struct Redacted {
        std::string text;
        bool complete = true;  // false: `text` is only the start of the redacted text
        // How far into the input `text` reaches: all of it when complete. When the
        // input is itself only the start of a longer text, `text` is exact only if
        // the input holds at least `reach()` bytes past `read`, so that every
        // occurrence that begins before `read` ends within it.
        std::size_t read = 0;
    };

    // `text` with every span that belongs to an occurrence of a spelling, in any
    // reading of the line (core/line_readings.h), replaced by "[REDACTED]";
    // occurrences that overlap make one span, so no part of a secret is left
    // over. Reads `text` once, in blocks, and stops after the block in which the
    // result passes `max_bytes`: what it returns is then the exact start of the
    // whole redaction, more than `max_bytes` long, however a secret falls across
    // a block.
    Redacted redact(std::string_view text, std::size_t max_bytes = std::string::npos) const;

    // How many bytes of a text one occurrence of a spelling can span at most,
    // however it is escaped (0 when none is registered).
    std::size_t reach() const { return reach_; }

    // For a text that goes on past `text` (a line written in parts): how long a
    // start of it, at most `most` bytes, redact() can take on its own and give
    // what the whole text's redaction begins with, however the text goes on.
    // No occurrence, no escape and no character (a UTF-8 sequence, a carriage
    // return and its line feed) stands across its end, and the text past it
    // holds at least reach() bytes. 0 when there is none yet.
    std::size_t settled_length(std::string_view text, std::size_t most) const;

    // What a redaction needs of a spelling besides its text, which only the
    // automaton keeps.
    struct Shape {
        std::size_t size = 0;
        std::optional<Base64Alphabet> base64;
        bool shares_first = false;
        bool shares_last = false;
    };

  private:
    std::vector<Shape> shapes_;
    PatternSet patterns_;
    std::size_t reach_ = 0;
};

// The spellings registered so far.
std::shared_ptr<const SecretSpellings> registered_secret_spellings();

// `text` with every registered secret replaced by "[REDACTED]".
std::string redact_secrets(std::string_view text);

// `text` as the panic log and standard error write it: without URL user
// information, every registered secret replaced by "[REDACTED]", and the
// characters that would hide or rewrite the text around them written visibly.
std::string log_entry_text(std::string_view text);

// The first `bytes` bytes at most (ending at a character boundary) of `text`
// with every registered secret replaced by "[REDACTED]": cut after the
// redaction, so that no part of a secret outlives the cut. Reads only as much of
// `text` as those bytes take.
std::string redacted_start(std::string_view text, std::size_t bytes);

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// drop as a dead store, so a secret does not linger in freed memory.
void wipe_secret_bytes(void* data, std::size_t size);

// Test support: forget every registered secret.
void clear_registered_secrets();

}  // namespace orvexia
