#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvexia {

// Secrets the process holds (agent secret, manager token, enrolment password,
// agent key) are registered here when they are read or stored, so that the
// audit log and the panic log can blank them out whatever text a caller passes:
// the secret's bytes, their standard and URL-safe Base64 (each with and without
// padding) and hex (lower and upper case) spellings, and the secret as an audit
// field writes it.
void register_secret(std::string_view secret);

// The registered spellings at one moment. Immutable, so a log line is redacted
// without holding the registry's lock.
class SecretSpellings {
  public:
    explicit SecretSpellings(std::vector<std::string> spellings);

    struct Redacted {
        std::string text;
        bool complete = true;  // false: `text` is only the start of the redacted text
        // How far into the input `text` reaches: all of it when complete. When the
        // input is itself only the start of a longer text, `text` is exact only if
        // every secret that begins before `read` also ends within the input.
        std::size_t read = 0;
    };

    // `text` with every run of bytes that belongs to an occurrence of a spelling
    // replaced by "[REDACTED]"; occurrences that overlap make one run, so no part
    // of a secret is left over. Reads `text` once, in blocks, and stops after the
    // block in which the result passes `max_bytes`: what it returns is then the
    // exact start of the whole redaction, more than `max_bytes` long, however a
    // secret falls across a block.
    Redacted redact(std::string_view text, std::size_t max_bytes = std::string::npos) const;

    // The length of the longest spelling (0 when none is registered).
    std::size_t longest() const { return longest_; }

  private:
    std::vector<std::string> spellings_;
    std::size_t longest_ = 0;
};

// The spellings registered so far.
std::shared_ptr<const SecretSpellings> registered_secret_spellings();

// `text` with every registered secret replaced by "[REDACTED]".
std::string redact_secrets(std::string_view text);

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// drop as a dead store, so a secret does not linger in freed memory.
void wipe_secret_bytes(void* data, std::size_t size);

// Test support: forget every registered secret.
void clear_registered_secrets();

}  // namespace orvexia
