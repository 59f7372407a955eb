#pragma once

namespace orvexia {

// This process's id, as the operating system numbers it.
long current_process_id();

// Ends this process at once with `code`, once standard output and standard
// error are flushed. No static object is destroyed and no exit handler runs:
// threads that are never joined may still be running, and would otherwise wake
// into the process-wide logs, clock, folders and locks while they are torn down.
[[noreturn]] void end_process_now(int code);

}  // namespace orvexia
