#pragma once
// Standard error is a log too: the console that ORVEXIA_ATTACH_CONSOLE opens
// shows it, and whoever starts the program can keep it. Every line written to it
// passes the panic log's rule: no registered secret and no URL's user
// information.

#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

namespace orvexia {

// A stream buffer that holds what each thread writes until its line ends, and
// then writes the line, redacted, to `target`. A line is redacted whole, however
// many writes made it, and lines of several threads never mix. A flush writes no
// line in part (standard error flushes after every write); a line that grows
// past 64 KiB without an end is written as one.
class RedactedLineBuffer final : public std::streambuf {
  public:
    explicit RedactedLineBuffer(std::streambuf& target) : target_(target) {}

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override;

  private:
    void take(std::string_view text);
    void write_line(const std::string& line);

    std::streambuf& target_;
    std::mutex mutex_;
    std::map<std::thread::id, std::string> pending_;
};

// Puts std::cerr's buffer behind a RedactedLineBuffer, once for the process:
// the process entries (the agent's and the test driver's) call it first.
void redact_standard_error();

}  // namespace orvexia
