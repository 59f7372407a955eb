#include "core/json.h"

#include <utility>
#include <vector>

#include "text/utf8.h"

namespace orvexia {

bool json_depth_within(const Json& value, std::size_t max_depth) {
    // Every container is visited once with its depth; the pending list replaces
    // the call stack a recursive walk would use.
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        if (depth + 1 > max_depth)
            return false;
        for (const Json& child : *node) {
            if (child.is_structured())
                pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

namespace {

// Thrown out of the parser's callback to stop the parse where the nesting first
// passes the bound; it never leaves parse_outside_json.
struct NestedTooDeeply {};

}  // namespace

std::expected<Json, std::string> parse_outside_json(std::string_view text) {
    // The parser takes a NUL byte for the end of its input, so "4\0junk" would
    // read as 4 and "{...}\0{...}" as its first object. JSON has no raw NUL
    // anywhere (inside a string it is written \u0000), so such a text is not
    // one JSON value.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return std::unexpected("NUL byte at offset " + std::to_string(nul) +
                               ", which JSON does not allow");
    // The callback sees every container as it opens, with the number of
    // containers around it: the parse ends there, before the rest of the text
    // is read or anything deeper is built.
    const Json::parser_callback_t refuse_deeper = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && static_cast<std::size_t>(depth) >= k_max_json_depth)
            throw NestedTooDeeply{};
        return true;
    };
    try {
        return Json::parse(text, refuse_deeper);
    } catch (const NestedTooDeeply&) {
        return std::unexpected(std::string(k_json_too_deep_text));
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

namespace {

// A cursor over the text for is_json_text; every step returns false at the
// first byte that breaks the grammar.
class JsonScanner {
  public:
    explicit JsonScanner(std::string_view text)
        : p_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() const { return p_ == end_; }
    bool peek(char c) const { return p_ != end_ && *p_ == c; }
    bool take(char c) {
        if (!peek(c))
            return false;
        ++p_;
        return true;
    }
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    // A string, from its opening quotation mark. Bytes from 0x80 up are taken as
    // they are: the caller checked the whole text is UTF-8.
    bool string() {
        if (!take('"'))
            return false;
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_++);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (p_ == end_)
                return false;
            switch (*p_++) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    break;
                case 'u':
                    for (int i = 0; i < 4; ++i, ++p_) {
                        if (p_ == end_ || !is_hex(*p_))
                            return false;
                    }
                    break;
                default:
                    return false;
            }
        }
        return false;
    }

    bool number() {
        take('-');
        if (take('0')) {
            // No leading zeros.
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return true;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // A value that is not an array or an object.
    bool scalar() {
        if (p_ == end_)
            return false;
        switch (*p_) {
            case '"':
                return string();
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) && number();
        }
    }

  private:
    static bool is_hex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    bool digits() {
        const char* start = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        return p_ != start;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

bool is_json_text(std::string_view text, std::size_t max_depth) {
    if (!is_valid_utf8(text))
        return false;
    JsonScanner in(text);
    // The open containers, innermost last: true for an object.
    std::vector<bool> open;
    // An object member's key and colon, before its value.
    const auto member_key = [&] {
        in.skip_space();
        if (!in.string())
            return false;
        in.skip_space();
        return in.take(':');
    };
    for (;;) {
        // A value.
        in.skip_space();
        if (in.peek('{') || in.peek('[')) {
            const bool object = in.take('{');
            if (!object)
                in.take('[');
            if (open.size() >= max_depth)
                return false;
            open.push_back(object);
            in.skip_space();
            if (!in.take(object ? '}' : ']')) {
                if (object && !member_key())
                    return false;
                continue;
            }
            open.pop_back();
        } else if (!in.scalar()) {
            return false;
        }
        // After a value: the end, the next element or member, or the container's close.
        for (;;) {
            in.skip_space();
            if (open.empty())
                return in.at_end();
            const bool object = open.back();
            if (in.take(',')) {
                if (object && !member_key())
                    return false;
                break;
            }
            if (!in.take(object ? '}' : ']'))
                return false;
            open.pop_back();
        }
    }
}

}  // namespace orvexia
