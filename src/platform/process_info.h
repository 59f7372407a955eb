#pragma once

namespace orvexia {

// This process's id, as the operating system numbers it.
long current_process_id();

// Ends this process at once with `code`, once standard output and standard
// error are flushed. No static object is destroyed and no exit handler runs:
// threads that are never joined may still be running, and would otherwise wake
// into the process-wide logs, clock, folders and locks while they are torn down.
[[noreturn]] void end_process_now(int code);

// What end_process_now runs first, before it flushes the streams: for a stream
// buffer that holds text back (standard error's holds each line until it
// ends). One for the process; a later call replaces it.
void set_process_end_flush(void (*flush)());

}  // namespace orvexia
