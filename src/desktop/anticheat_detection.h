#pragma once

#include <string>
#include <vector>

#include "platform/system_drive.h"

namespace orvexia {

// The kernel anti-cheat products installed on this machine, each named once, in
// the order of the detection table: the three drivers, then the Vanguard client
// (which adds "Riot Vanguard" only when its driver did not). Read afresh at every
// call; a file that cannot be looked at counts as absent.
std::vector<std::string> detect_kernel_anticheat_products(const SystemDrive& drive);

}  // namespace orvexia
