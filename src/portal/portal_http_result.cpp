/*
 * Turns a portal result into the JSON text handed to the page, or into an error string when that
 * text would pass k_portal_answer_max_bytes. Both text writers work out the final length first,
 * then reserve it and append, so the size arithmetic and the writing must stay in step. The JSON
 * variant splices the body in raw and falls back to the escaping writer when the body is not JSON.
 */
#include "portal/portal_http_result.h"

#include <fmt/format.h>

#include <string_view>

namespace orvexia {
namespace {

// How many bytes `c` takes inside a JSON string.
std::size_t escaped_size(unsigned char c) {
    switch (c) {
        case '"':
        case '\\':
        case '\b':
        case '\t':
        case '\n':
        case '\f':
        case '\r':
            return 2;
        default:
            // DEL and bytes from 0x80 up count as one, so UTF-8 sequences pass through unchanged.
            return c < 0x20 ? 6 : 1;
    }
}

// Must emit exactly as many bytes per character as escaped_size counts, since the bound was
// checked with those counts.
void append_escaped(std::string& out, std::string_view body) {
    static constexpr char k_hex[] = "0123456789abcdef";
    std::size_t plain = 0;  // the start of the run written as it is
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (escaped_size(c) == 1)
            continue;
        // Adjacent escapes make this run empty, which appends nothing.
        out.append(body, plain, i - plain);
        plain = i + 1;
        out += '\\';
        switch (c) {
            case '"':
            case '\\':
                out += static_cast<char>(c);
                break;
            case '\b':
                out += 'b';
                break;
            case '\t':
                out += 't';
                break;
            case '\n':
                out += 'n';
                break;
            case '\f':
                out += 'f';
                break;
            case '\r':
                out += 'r';
                break;
            default:
                out += "u00";
                out += k_hex[c >> 4];
                out += k_hex[c & 0xF];
        }
    }
    out.append(body, plain);
}

std::string json_answer_head(std::uint16_t status) {
    return "{\"status\":" + std::to_string(status) + ",\"json\":";
}

std::unexpected<std::string> answer_too_large() {
    return std::unexpected(portal_answer_too_large_text());
}

}  // namespace

bool portal_answer_can_hold(std::uint16_t status, std::size_t body_bytes) {
    // The 1 is the closing brace: status 200 has a 21-byte head, so the envelope takes 22.
    return json_answer_head(status).size() + body_bytes + 1 <= k_portal_answer_max_bytes;
}

std::string portal_answer_too_large_text() {
    return fmt::format("read body failed: response body takes more than {} bytes as JSON text",
                       k_portal_answer_max_bytes);
}

OrderedJson to_ordered_json(const PortalHttpResult& result) {
    OrderedJson json = OrderedJson::object();
    json["status"] = result.status;
    json["body"] = result.body;
    return json;
}

std::expected<std::string, std::string> portal_http_result_text(const PortalHttpResult& result) {
    const std::string head = "{\"status\":" + std::to_string(result.status) + ",\"body\":\"";
    // Measured first, so a body that would grow past the bound costs no copy.
    std::size_t size = head.size() + 2;
    // With status 200 the envelope is 24 bytes, so a body of one letter and a newline measures 24
    // + 1 + 2 = 27.
    for (const char c : result.body)
        size += escaped_size(static_cast<unsigned char>(c));
    if (size > k_portal_answer_max_bytes)
        return answer_too_large();
    std::string text;
    text.reserve(size);
    text += head;
    append_escaped(text, result.body);
    text += "\"}";
    return text;
}

std::expected<std::string, std::string> portal_http_result_json_text(
    const PortalHttpResult& result) {
    // This check must come before the splice below, as a body that is not JSON would break the
    // whole answer.
    if (!is_json_text(result.body))
        return portal_http_result_text(result);
    if (!portal_answer_can_hold(result.status, result.body.size()))
        return answer_too_large();
    std::string text = json_answer_head(result.status);
    text.reserve(text.size() + result.body.size() + 1);
    text += result.body;
    text += '}';
    return text;
}

}  // namespace orvexia
