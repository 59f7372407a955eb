#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexia {

// One match: byte offsets into the subject, group 0 being the whole match.
struct RegexMatch {
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    std::vector<std::optional<Span>> groups;

    std::size_t begin() const { return groups[0]->begin; }
    std::size_t end() const { return groups[0]->end; }
    // The text of group `n`; empty when the group did not take part.
    std::string_view group(std::string_view subject, std::size_t n) const;
};

// A PCRE2 pattern compiled for UTF-8 with Unicode properties, so `\s`, `\d` and
// `(?i)` work in the Unicode sense; `(?s)` and `(?i)` are written inline.
// Replacements are always built in code from the match and inserted as literal
// text: no replacement ever goes through a `$` template, so text that came from
// outside can never be read as a group reference.
class Regex {
  public:
    // The error is the engine's message.
    static std::expected<Regex, std::string> compile(std::string_view pattern);

    // The leftmost match at or after byte `start`, or none. The error is the
    // engine's message (a match limit, say).
    std::expected<std::optional<RegexMatch>, std::string> find(std::string_view subject,
                                                               std::size_t start = 0) const;

    using Replacer = std::function<std::string(const RegexMatch&, std::string_view subject)>;
    // The subject with the first match, or every match, replaced by what
    // `replacer` builds from it; unchanged when nothing matches.
    std::expected<std::string, std::string> replace_first(std::string_view subject,
                                                          const Replacer& replacer) const;
    std::expected<std::string, std::string> replace_all(std::string_view subject,
                                                        const Replacer& replacer) const;

  private:
    struct Code;
    explicit Regex(std::shared_ptr<Code> code) : code_(std::move(code)) {}
    std::shared_ptr<Code> code_;
};

}  // namespace orvexia
