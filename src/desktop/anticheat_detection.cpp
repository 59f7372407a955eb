/*
 * Asks the given drive for a fixed set of file paths and turns the hits into product names, so an
 * entry means a file is present, not that a driver is loaded.
 */
#include "desktop/anticheat_detection.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orvexia {

std::vector<std::string> detect_kernel_anticheat_products(const SystemDrive& drive) {
    // Fixed paths on drive C:, never derived from the environment, which the
    // user could point anywhere.
    static constexpr std::array<std::pair<const char*, const char*>, 3> drivers = {{
        {"C:\\Windows\\System32\\drivers\\vgk.sys", "Riot Vanguard"},
        {"C:\\Windows\\System32\\drivers\\EasyAntiCheat.sys", "Easy Anti-Cheat"},
        {"C:\\Windows\\System32\\drivers\\BEDaisy.sys", "BattlEye"},
    }};
    std::vector<std::string> found;
    for (const auto& [path, product] : drivers) {
        if (drive.file_present(path))
            found.emplace_back(product);
    }
    // Driver and client share one name, hence the search first: with vgk.sys and vgc.exe both
    // present, the second hit adds nothing.
    if (drive.file_present("C:\\Program Files\\Riot Vanguard\\vgc.exe") &&
        std::find(found.begin(), found.end(), "Riot Vanguard") == found.end()) {
        found.emplace_back("Riot Vanguard");
    }
    return found;
}

}  // namespace orvexia
