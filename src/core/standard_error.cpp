#include "core/standard_error.h"

#include <cstdlib>
#include <iostream>

#include "core/log_text.h"
#include "core/secrets.h"
#include "platform/process_info.h"

namespace orvexia {
namespace {

constexpr std::size_t k_longest_held_line = 64 * 1024;
// A line that offers no cut (one Base64 text, say) is still bounded.
constexpr std::size_t k_longest_uncut_line = 16 * k_longest_held_line;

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
    std::optional<std::string> start;
    {
        std::lock_guard lock(mutex_);
        const std::thread::id self = std::this_thread::get_id();
        Pending& held = pending_[self];
        if (const std::size_t end = text.rfind('\n'); end != std::string_view::npos) {
            // Whole lines go out now; what follows the last line end waits.
            line = std::move(held.text);
            line.append(text.substr(0, end + 1));
            held = Pending{std::string(text.substr(end + 1))};
        } else {
            held.text.append(text);
            // The line's last bytes may still begin a secret: a cut leaves them.
            const std::size_t hold = registered_secret_spellings()->reach();
            if (held.text.size() <= k_longest_held_line + hold || held.text.size() < held.retry_at)
                return;
            if (held.text.size() > k_longest_uncut_line + hold) {
                line = std::move(held.text);
                held = Pending{};
            } else {
                // Under the lock, as every change of what a line holds: the end
                // of the process takes what the lines hold from another thread.
                start = take_settled_start(held);
                held.retry_at = start ? 0 : held.text.size() + k_longest_held_line;
            }
        }
        if (held.text.empty())
            pending_.erase(self);
    }
    if (!line.empty())
        write_line(line);
    if (start)
        write_redacted(*start);
}

std::optional<std::string> RedactedLineBuffer::take_settled_start(Pending& held) {
    const auto spellings = registered_secret_spellings();
    // The URLs first, as a whole line has them left out, then the secrets over
    // what that gives.
    const std::string_view line = held.text;
    const std::size_t url_settled = url_settled_length(line);
    std::string text = without_url_user_info(line.substr(0, url_settled));
    const std::size_t without_urls = text.size();
    text.append(line.substr(url_settled));
    const std::size_t cut = spellings->settled_length(text, without_urls);
    if (cut == 0)
        return std::nullopt;
    std::string start =
        visible_log_text(spellings->redact(std::string_view(text).substr(0, cut)).text);
    held.text = text.substr(cut);
    return start;
}

void RedactedLineBuffer::write_line(const std::string& lines) {
    // Redacted outside the lock, written under it, so lines never mix.
    write_redacted(log_entry_text(lines));
}

void RedactedLineBuffer::write_redacted(const std::string& text) {
    std::lock_guard lock(mutex_);
    target_.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    target_.pubsync();
}

void RedactedLineBuffer::write_pending() {
    std::map<std::thread::id, Pending> pending;
    {
        std::lock_guard lock(mutex_);
        pending.swap(pending_);
    }
    for (const auto& [thread, held] : pending)
        write_line(held.text);
}

void redact_standard_error() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: the stream writes through it until the process ends.
        static auto* buffer = new RedactedLineBuffer(*std::cerr.rdbuf());
        std::cerr.rdbuf(buffer);
        const auto write_pending = [] { buffer->write_pending(); };
        std::atexit(write_pending);
        set_process_end_flush(write_pending);
    });
}

}  // namespace orvexia
