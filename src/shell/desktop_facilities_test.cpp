/*
 * Runs the real file writer in a temporary directory and the real system query on the host
 * machine.
 */
#include "shell/desktop_facilities.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace orvexia::shell {
namespace {

TEST(PosixFileWriter, ReplacesTheFileAndRefusesSymbolicLinks) {
    orvexia::testing::TempDir tmp;
    PosixFileWriter writer;
    const auto path = tmp / "report.pdf";
    ASSERT_TRUE(writer.write(path, std::string("%PDF-1.7 long first version")));
    // The explicit length 6 keeps the NUL byte inside the data. Being shorter than the first
    // version, this text would also show leftover bytes if the file were not truncated.
    ASSERT_TRUE(writer.write(path, std::string("%PDF\0x", 6)));
    EXPECT_EQ(orvexia::testing::read_file(path), std::string("%PDF\0x", 6));

    const auto target = tmp / "target";
    orvexia::testing::write_file(target, "keep");
    std::filesystem::create_symlink(target, tmp / "link.pdf");
    auto refused = writer.write(tmp / "link.pdf", "overwrite");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("failed to open ", 0), 0u);
    // The refusal must come before any truncation, so the target still holds its text.
    EXPECT_EQ(orvexia::testing::read_file(target), "keep");

    // Missing parent directories are not created; the open fails.
    EXPECT_FALSE(writer.write(tmp / "missing" / "x.pdf", "x"));
}

TEST(SystemOsInfo, DescribesThisMachine) {
    OsInformation info = SystemOsInfo().info();
    EXPECT_EQ(info.platform, "linux");
    EXPECT_FALSE(info.version.empty());
    EXPECT_FALSE(info.arch.empty());
    EXPECT_FALSE(info.hostname.empty());
}

}  // namespace
}  // namespace orvexia::shell
