/*
 * Checks that the default folders are used until the settings are present, and that the settings
 * then win.
 */
#include "platform/program_files.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(ProgramFilesFolders, SettingsElseAFolderUnderLocalAppData) {
    MapEnv env;
    FixedKnownFolders known("/home/u/.local/share", "/tmp");
    const auto owner = make_program_files_folders(env, known);
    const ProgramFilesFolders& folders = *owner;
    EXPECT_EQ(folders.program_files_x86(),
              std::filesystem::path("/home/u/.local/share/orvexia-standin/Program Files (x86)"));
    EXPECT_EQ(folders.program_files(),
              std::filesystem::path("/home/u/.local/share/orvexia-standin/Program Files"));
    // The same object must see these changes: it holds a reference to `env` and reads it on each
    // call.
    env.set("ORVEXIA_PROGRAM_FILES_X86_DIR", "/opt/pf86");
    env.set("ORVEXIA_PROGRAM_FILES_DIR", "/opt/pf");
    // The per-user Windows variables are never consulted.
    env.set("ProgramFiles(x86)", "/evil");
    // Each setting affects its own folder only, so the two values differ.
    EXPECT_EQ(folders.program_files_x86(), std::filesystem::path("/opt/pf86"));
    EXPECT_EQ(folders.program_files(), std::filesystem::path("/opt/pf"));
}

}  // namespace
}  // namespace orvexia
