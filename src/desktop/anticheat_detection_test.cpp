#include "desktop/anticheat_detection.h"

#include <gtest/gtest.h>

#include "desktop/desktop_test_fixture.h"

namespace orvexia {
namespace {

using testing::DesktopFixture;

const std::string k_vgk = "Windows/System32/drivers/vgk.sys";
const std::string k_eac = "Windows/System32/drivers/EasyAntiCheat.sys";
const std::string k_battleye = "Windows/System32/drivers/BEDaisy.sys";
const std::string k_vgc = "Program Files/Riot Vanguard/vgc.exe";

TEST(KernelAnticheatDetection, ListsProductsInTableOrderEachOnce) {
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> products;
    } cases[] = {
        {{}, {}},
        {{k_vgk, k_battleye}, {"Riot Vanguard", "BattlEye"}},
        {{k_vgc}, {"Riot Vanguard"}},
        {{k_battleye, k_vgc}, {"BattlEye", "Riot Vanguard"}},  // the client alone comes last
        {{k_vgc, k_battleye, k_eac, k_vgk}, {"Riot Vanguard", "Easy Anti-Cheat", "BattlEye"}},
        {{"Windows/System32/drivers/VGK.SYS"}, {}},  // names as written, letter case and all
        {{"Windows/System32/drivers/vgk.sys.bak"}, {}},
    };
    for (const auto& c : cases) {
        DesktopFixture f;
        // The first row installs no file, so the folder is made here: that row then tests an empty
        // C:, not a missing one.
        std::filesystem::create_directories(f.dir / "c");
        for (const auto& file : c.files)
            f.install(file);
        EXPECT_EQ(detect_kernel_anticheat_products(f.drive), c.products)
            << ::testing::PrintToString(c.files);
    }
}

TEST(KernelAnticheatDetection, UnreadableOrMissingCountsAsAbsent) {
    DesktopFixture f;
    // "drivers" is a file, so the look-up itself fails; a dangling link is absent,
    // a link to a real file is followed.
    testing::write_file(f.dir / "c" / "Windows" / "System32" / "drivers", "not a folder");
    std::filesystem::create_directories(f.dir / "c" / "Program Files" / "Riot Vanguard");
    std::filesystem::create_symlink(f.dir / "nowhere",
                                    f.dir / "c" / "Program Files" / "Riot Vanguard" / "vgc.exe");
    EXPECT_TRUE(detect_kernel_anticheat_products(f.drive).empty());
    // The dangling link has to go first, because create_symlink throws when the name is already
    // taken.
    std::filesystem::remove(f.dir / "c" / "Program Files" / "Riot Vanguard" / "vgc.exe");
    testing::write_file(f.dir / "real.exe", "x");
    std::filesystem::create_symlink(f.dir / "real.exe",
                                    f.dir / "c" / "Program Files" / "Riot Vanguard" / "vgc.exe");
    EXPECT_EQ(detect_kernel_anticheat_products(f.drive), std::vector<std::string>{"Riot Vanguard"});
    // No stand-in drive at all: nothing is ever detected.
    EXPECT_TRUE(detect_kernel_anticheat_products(StandinSystemDrive(std::nullopt)).empty());
}

}  // namespace
}  // namespace orvexia
