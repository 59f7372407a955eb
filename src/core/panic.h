#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <string>

namespace orvexia {

// A panic is an unrecoverable failure inside the process: a broken invariant, a
// failed expectation, an exception nobody handles. It ends only the thread (or
// task) it happens on, and is reported once to the process's panic hook with its
// source location and, when it has one, its message.
struct PanicInfo {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
    std::optional<std::string> message;
};

// "panicked at FILE:LINE:COL:" + LF + message; without a message, only
// "panicked at FILE:LINE:COL".
std::string describe_panic(const PanicInfo& info);

class Panic : public std::exception {
  public:
    explicit Panic(PanicInfo info);
    const PanicInfo& info() const { return info_; }
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    PanicInfo info_;
    std::string what_;
};

[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

// Panics with `message` when `condition` is false.
inline void expect(bool condition, const char* message,
                   std::source_location where = std::source_location::current()) {
    if (!condition)
        panic(message, where);
}

using PanicHook = std::function<void(const PanicInfo&)>;

// Replaces the process-wide panic hook. Before any hook is set, panics are
// written to standard error.
void set_panic_hook(PanicHook hook);

// Calls the hook (once per panic). Never throws.
void report_panic(const PanicInfo& info) noexcept;

// Describes the exception being handled (call inside a catch block). Exceptions
// that are not panics get `fallback` as their location.
PanicInfo panic_info_from_current_exception(const std::source_location& fallback);

// Runs `body`; a panic or any exception escaping it is reported and swallowed.
// Returns false when the body panicked.
bool run_guarded(const std::function<void()>& body,
                 std::source_location where = std::source_location::current()) noexcept;

// std::terminate handler that reports the failure as a panic before aborting.
void install_terminate_reporter();

}  // namespace orvexia
