#pragma once
// Standard error is a log too: the console that ORVEXIA_ATTACH_CONSOLE opens
// shows it, and whoever starts the program can keep it. Every line written to it
// passes the panic log's rule: no registered secret and no URL's user
// information.

#include <map>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>

namespace orvexia {

// A stream buffer that holds what each thread writes until its line ends, and
// then writes the line, redacted and made visible as the panic log writes its
// entries (visible_log_text), to `target`. A line is redacted whole, however
// many writes made it, and lines of several threads never mix. A flush writes no
// line in part (standard error flushes after every write). A line that grows
// past 64 KiB without an end is written in parts, each cut where no secret, no
// escape and no URL's user information can stand across the cut, however the
// line goes on; one that offers no such cut is written whole at 1 MiB.
class RedactedLineBuffer final : public std::streambuf {
  public:
    explicit RedactedLineBuffer(std::streambuf& target) : target_(target) {}

    // Writes, redacted, what every thread's unfinished line holds: for the end
    // of the process, after which no line is finished.
    void write_pending();

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override;

  private:
    struct Pending {
        std::string text;
        // A line that offered no cut is tried again once it is this long.
        std::size_t retry_at = 0;
    };

    void take(std::string_view text);
    // The start of a long line that can be written now, redacted, taken off it;
    // none when it offers no cut yet.
    std::optional<std::string> take_settled_start(Pending& held);
    void write_line(const std::string& line);
    void write_redacted(const std::string& text);

    std::streambuf& target_;
    std::mutex mutex_;
    std::map<std::thread::id, Pending> pending_;
};

// Puts std::cerr's buffer behind a RedactedLineBuffer, once for the process:
// the process entries (the agent's and the test driver's) call it first. What
// a line holds when the process ends is written then, at a return from main
// (or exit) and through end_process_now.
void redact_standard_error();

}  // namespace orvexia
