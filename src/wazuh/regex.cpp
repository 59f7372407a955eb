#define PCRE2_CODE_UNIT_WIDTH 8
#include "wazuh/regex.h"

#include <pcre2.h>

#include <array>

namespace orvexia {
namespace {

std::string pcre_error_text(int code) {
    std::array<PCRE2_UCHAR, 256> buf{};
    const int n = pcre2_get_error_message(code, buf.data(), buf.size());
    // A negative length means that the engine has no text for the code or that the buffer was too
    // small.
    if (n < 0)
        return "regex error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
}

}  // namespace

// Copies of a Regex share one Code, and the compiled pattern is freed with the last of them.
struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

// `subject` must be the text the match was found in, because the spans are only offsets into it. A
// group number the pattern does not have gives an empty text too.
std::string_view RegexMatch::group(std::string_view subject, std::size_t n) const {
    if (n >= groups.size() || !groups[n])
        return {};
    return subject.substr(groups[n]->begin, groups[n]->end - groups[n]->begin);
}

std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_MATCH_INVALID_UTF lets a subject with broken UTF-8 be searched instead of failing the
    // match. The error offset is not passed on.
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (code == nullptr)
        return std::unexpected(pcre_error_text(error));
    auto owner = std::make_shared<Code>();
    owner->code = code;
    return Regex(std::move(owner));
}

std::expected<std::optional<RegexMatch>, std::string> Regex::find(std::string_view subject,
                                                                  std::size_t start) const {
    // The match data belongs to this call alone, so searches with the same compiled pattern do not
    // overwrite each other's results.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_->code, nullptr), &pcre2_match_data_free);
    if (!data)
        return std::unexpected(std::string("regex: out of memory"));
    // The whole subject goes in with `start` as an offset, not a cut-off tail, so look-behinds and
    // anchors still see what comes before it.
    const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), start, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH)
        return std::optional<RegexMatch>{};
    if (rc < 0)
        return std::unexpected(pcre_error_text(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // The count is the pattern's groups plus one, not the groups that matched, so `groups` has the
    // same size for each match and unused groups stay empty.
    const std::uint32_t count = pcre2_get_ovector_count(data.get());
    RegexMatch match;
    match.groups.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET)
            continue;
        match.groups[i] = RegexMatch::Span{ovector[2 * i], ovector[2 * i + 1]};
    }
    return std::optional<RegexMatch>(std::move(match));
}

std::expected<std::string, std::string> Regex::replace_first(std::string_view subject,
                                                             const Replacer& replacer) const {
    auto found = find(subject);
    if (!found)
        return std::unexpected(found.error());
    if (!*found)
        return std::string(subject);
    const RegexMatch& m = **found;
    std::string out(subject.substr(0, m.begin()));
    out += replacer(m, subject);
    out += subject.substr(m.end());
    return out;
}

std::expected<std::string, std::string> Regex::replace_all(std::string_view subject,
                                                           const Replacer& replacer) const {
    std::string out;
    std::size_t copied = 0;
    std::size_t from = 0;
    // `<=` allows a last search at the very end, where an empty match is still possible. With `x*`
    // replaced by "-", "aéx" gives "-a" from offset 0, "-é" from 1, "-" for the x at 3 and a last
    // "-" at 4: "-a-é--".
    while (from <= subject.size()) {
        auto found = find(subject, from);
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            break;
        const RegexMatch& m = **found;
        out += subject.substr(copied, m.begin() - copied);
        out += replacer(m, subject);
        copied = m.end();
        if (m.end() > m.begin()) {
            from = m.end();
            continue;
        }
        // An empty match: step over one whole character so the search moves on.
        if (m.end() >= subject.size())
            break;
        std::size_t next = m.end() + 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the two bytes of "é" are
        // passed over together and the next search does not begin inside it.
        while (next < subject.size() &&
               (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) {
            ++next;
        }
        out += subject.substr(m.end(), next - m.end());
        copied = next;
        from = next;
    }
    out += subject.substr(copied);
    return out;
}

}  // namespace orvexia
