#include "core/standard_error.h"

#include <iostream>

#include "core/log_text.h"
#include "core/secrets.h"

namespace orvexia {
namespace {

constexpr std::size_t k_longest_held_line = 64 * 1024;

}  // namespace

RedactedLineBuffer::int_type RedactedLineBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    take(std::string_view(&ch, 1));
    return c;
}

std::streamsize RedactedLineBuffer::xsputn(const char* text, std::streamsize size) {
    take(std::string_view(text, static_cast<std::size_t>(size)));
    return size;
}

int RedactedLineBuffer::sync() {
    std::lock_guard lock(mutex_);
    return target_.pubsync();
}

void RedactedLineBuffer::take(std::string_view text) {
    std::string line;
    {
        std::lock_guard lock(mutex_);
        std::string& held = pending_[std::this_thread::get_id()];
        const std::size_t end = text.rfind('\n');
        if (end == std::string_view::npos && held.size() + text.size() <= k_longest_held_line) {
            held.append(text);
            return;
        }
        // Whole lines go out now; what follows the last line end waits.
        const std::size_t whole = end == std::string_view::npos ? text.size() : end + 1;
        line = std::move(held);
        line.append(text.substr(0, whole));
        held.assign(text.substr(whole));
        if (held.empty())
            pending_.erase(std::this_thread::get_id());
    }
    write_line(line);
}

void RedactedLineBuffer::write_line(const std::string& lines) {
    // Redacted outside the lock, written under it, so lines never mix.
    const std::string out = redact_secrets(without_url_user_info(lines));
    std::lock_guard lock(mutex_);
    target_.sputn(out.data(), static_cast<std::streamsize>(out.size()));
    target_.pubsync();
}

void redact_standard_error() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: the stream writes through it until the process ends.
        static auto* buffer = new RedactedLineBuffer(*std::cerr.rdbuf());
        std::cerr.rdbuf(buffer);
    });
}

}  // namespace orvexia
