/*
 * Turns failures into a PanicInfo and hands it to one process-wide hook, or to standard error when
 * none is usable. A thrown Panic carries its own location; run_guarded catches what escapes a
 * body, has it described and passes it to report_panic. The terminate handler takes the same path
 * before it aborts. All threads share the hook slot, which is read and written only under
 * hook_mutex.
 */
#include "core/panic.h"

#include <fmt/format.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>

namespace orvexia {
namespace {

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<PanicHook>& hook_slot() {
    static std::shared_ptr<PanicHook> hook;
    return hook;
}

PanicInfo info_at(const std::source_location& where, std::optional<std::string> message) {
    return PanicInfo{where.file_name(), static_cast<unsigned>(where.line()),
                     static_cast<unsigned>(where.column()), std::move(message)};
}

}  // namespace

std::string describe_panic(const PanicInfo& info) {
    std::string text = fmt::format("panicked at {}:{}:{}", info.file, info.line, info.column);
    if (info.message) {
        text += ":\n";
        text += *info.message;
    }
    return text;
}

// what_ is built from info_, so info_ must stay declared before it.
Panic::Panic(PanicInfo info) : info_(std::move(info)), what_(describe_panic(info_)) {}

void panic(std::string message, std::source_location where) {
    throw Panic(info_at(where, std::move(message)));
}

void set_panic_hook(PanicHook hook) {
    auto next = std::make_shared<PanicHook>(std::move(hook));
    std::lock_guard lock(hook_mutex());
    hook_slot() = std::move(next);
}

void report_panic(const PanicInfo& info) noexcept {
    try {
        std::shared_ptr<PanicHook> hook;
        {
            // The lock covers only the copy: the hook may itself call set_panic_hook without
            // deadlock, and the copy keeps a replaced hook alive until its call ends.
            std::lock_guard lock(hook_mutex());
            hook = hook_slot();
        }
        // The pointer is null before the first set_panic_hook; after set_panic_hook(nullptr) it
        // holds an empty function.
        if (hook && *hook) {
            (*hook)(info);
        } else {
            std::cerr << describe_panic(info) << std::endl;
        }
    } catch (...) {
        // The hook must not make a panic worse.
    }
}

PanicInfo panic_info_from_current_exception(const std::source_location& fallback) {
    try {
        // With no exception being handled, this rethrow would call std::terminate.
        throw;
    } catch (const Panic& p) {
        return p.info();
    } catch (const std::exception& e) {
        return info_at(fallback, std::string(e.what()));
    } catch (...) {
        return info_at(fallback, std::nullopt);
    }
}

bool run_guarded(const std::function<void()>& body, std::source_location where) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        report_panic(panic_info_from_current_exception(where));
        return false;
    }
}

void install_terminate_reporter() {
    std::set_terminate([] {
        static std::atomic<bool> reported{false};
        // Only the first entry reports; a later one goes straight to abort.
        if (!reported.exchange(true)) {
            const auto where = std::source_location::current();
            if (std::current_exception()) {
                report_panic(panic_info_from_current_exception(where));
            } else {
                report_panic(info_at(where, std::string("terminate called without an exception")));
            }
        }
        std::abort();
    });
}

}  // namespace orvexia
