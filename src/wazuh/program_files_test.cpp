/*
 * Fills two temporary program-files folders step by step and checks after each step which one the
 * lookups pick.
 */
#include "wazuh/program_files.h"

#include <gtest/gtest.h>

#include "wazuh/wazuh_test_support.h"

namespace orvexia {
namespace {

using testing::write_file;

TEST(FindOssecConf, PrefersThe32BitFolderAndSkipsFoldersOfThatName) {
    testing::TempDir dir;
    const auto x86 = dir / "x86";
    const auto pf = dir / "pf";
    testing::FixedProgramFiles folders(x86, pf);
    EXPECT_EQ(find_ossec_conf(folders), std::nullopt);

    write_file(pf / "ossec-agent" / "ossec.conf", "pf");
    EXPECT_EQ(find_ossec_conf(folders), pf / "ossec-agent" / "ossec.conf");

    // The preferred place now has the name but not a regular file, so the file under pf must still
    // win.
    std::filesystem::create_directories(x86 / "ossec-agent" / "ossec.conf");  // a folder
    EXPECT_EQ(find_ossec_conf(folders), pf / "ossec-agent" / "ossec.conf");

    // With the file in both folders the 32-bit one wins; its content does not matter.
    write_file(x86 / "ossec-agent" / "manage_agents.exe", "");
    write_file(pf / "ossec-agent" / "manage_agents.exe", "");
    EXPECT_EQ(find_manage_agents(folders), x86 / "ossec-agent" / "manage_agents.exe");

    // A missing base folder is skipped, not an error.
    testing::FixedProgramFiles no_x86(std::nullopt, pf);
    EXPECT_EQ(find_manage_agents(no_x86), pf / "ossec-agent" / "manage_agents.exe");
}

}  // namespace
}  // namespace orvexia
