/*
 * Checks the order in which environment variables decide each folder, using MapEnv so that the
 * real environment plays no part. The two table tests run from the strongest variable down to none
 * at all; the last test covers the temporary folder, the agent's data folder and the real
 * executable path.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(LinuxKnownFolders, LocalAppDataFollowsItsPrecedence) {
    const struct {
        std::map<std::string, std::string> env;
        std::string expected;
    } cases[] = {
        {{{"LOCALAPPDATA", "/l"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/l"},
        {{{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x"},
        {{{"HOME", "/h"}}, "/h/.local/share"},
        {{}, ""},
    };
    // An empty expected path stands for a lookup that must fail.
    for (const auto& c : cases) {
        MapEnv env(c.env);
        const auto got = LinuxKnownFolders(env).local_app_data();
        if (c.expected.empty()) {
            EXPECT_FALSE(got);
        } else {
            EXPECT_EQ(got.value(), c.expected);
        }
    }
}

TEST(LinuxKnownFolders, RoamingAppDataFollowsItsPrecedence) {
    const struct {
        std::map<std::string, std::string> env;
        std::string expected;
    } cases[] = {
        {{{"APPDATA", "/r"}, {"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, "/r"},
        {{{"APPDATA", ""}, {"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, "/c"},
        {{{"HOME", "/h"}, {"LOCALAPPDATA", "/l"}}, "/h/.config"},
        {{{"LOCALAPPDATA", "/l"}}, ""},
    };
    // The last two cases also set LOCALAPPDATA, which must not affect the roaming folder: with
    // nothing else set, the lookup fails.
    for (const auto& c : cases) {
        MapEnv env(c.env);
        const auto got = LinuxKnownFolders(env).roaming_app_data();
        if (c.expected.empty()) {
            EXPECT_FALSE(got);
        } else {
            EXPECT_EQ(got.value(), c.expected);
        }
    }
}

TEST(LinuxKnownFolders, TempFolderAndDataFolder) {
    MapEnv env({{"TMPDIR", "/run/t"}, {"LOCALAPPDATA", "/l"}});
    LinuxKnownFolders folders(env);
    EXPECT_EQ(folders.temp_dir().value(), "/run/t");
    // The temporary MapEnv lives until the end of the full expression, so the reference
    // LinuxKnownFolders keeps to it is still valid during the call.
    EXPECT_EQ(LinuxKnownFolders(MapEnv{}).temp_dir().value(), "/tmp");
    EXPECT_EQ(data_folder(folders).value(), "/l/com.velmora.agent");
    EXPECT_TRUE(folders.executable_path().value().is_absolute());
}

}  // namespace
}  // namespace orvexia
