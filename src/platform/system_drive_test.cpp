/*
 * Checks the path mapping purely as text: the folders named here need not exist, because map()
 * never touches the disk.
 */
#include "platform/system_drive.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(StandinSystemDrive, MapsDriveCOntoItsFolderAndNothingElse) {
    const StandinSystemDrive drive{std::filesystem::path("/standin/c")};
    EXPECT_EQ(drive.map("C:\\Windows\\System32\\drivers\\vgk.sys"),
              "/standin/c/Windows/System32/drivers/vgk.sys");
    EXPECT_EQ(drive.map("C:\\Program Files\\Riot Vanguard\\vgc.exe"),
              "/standin/c/Program Files/Riot Vanguard/vgc.exe");
    // In turn: another drive, a lower-case drive letter, a climb by "..", a "." part, slashes
    // hidden inside a part, an empty part and a path without a drive.
    for (const char* off : {"D:\\Windows\\x.sys", "c:\\Windows\\x.sys", "C:\\..\\etc\\passwd",
                            "C:\\a\\.\\b", "C:\\a/../../b", "C:\\a\\\\b", "Windows\\x.sys"}) {
        EXPECT_EQ(drive.map(off), std::nullopt) << off;
    }
    EXPECT_EQ(StandinSystemDrive(std::nullopt).map("C:\\Windows"), std::nullopt);
    // An unset variable must behave like the missing root above.
    EXPECT_EQ(StandinSystemDrive::from_env(MapEnv{}).map("C:\\Windows"), std::nullopt);
    EXPECT_EQ(StandinSystemDrive::from_env(MapEnv(std::map<std::string, std::string>{
                                               {"ORVEXIA_STANDIN_SYSTEM_DRIVE", "/s"}}))
                  .map("C:\\Windows"),
              "/s/Windows");
}

}  // namespace
}  // namespace orvexia
