#pragma once

namespace orvexia {

// This process's id, as the operating system numbers it.
long current_process_id();

}  // namespace orvexia
