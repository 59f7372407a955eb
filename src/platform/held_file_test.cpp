#include "platform/held_file.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::read_file;
using testing::write_file;

// A file renamed over the path while the original is held: the launch path and
// the digest are the held file's, not the newcomer's.
TEST(HeldFile, ASwapOfThePathDoesNotChangeTheHeldBytes) {
    testing::TempDir dir;
    const auto msi = dir / "installer.msi";
    write_file(msi, "checked");
    const std::string checked_digest = sha256_file_hex(msi).value();
    auto held = HeldFile::open(msi);
    ASSERT_TRUE(held) << held.error();

    write_file(dir / "other.msi", "swapped in");
    std::filesystem::rename(dir / "other.msi", msi);
    EXPECT_EQ(read_file(msi), "swapped in");
    EXPECT_EQ(held->path(), msi);
    EXPECT_EQ(read_file(held->launch_path()), "checked");
    EXPECT_EQ(held->sha256_hex().value(), checked_digest);
    EXPECT_EQ(held->sha256_hex().value(), checked_digest);  // read from the start each time
}

TEST(HeldFile, OnlyARegularFileIsHeld) {
    testing::TempDir dir;
    write_file(dir / "real.msi", "x");
    std::filesystem::create_symlink(dir / "real.msi", dir / "link.msi");
    std::filesystem::create_directory(dir / "folder.msi");
    EXPECT_EQ(HeldFile::open(dir / "none.msi").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(HeldFile::open(dir / "link.msi").error(),
              "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(HeldFile::open(dir / "folder.msi").error(), "not a regular file");
}

}  // namespace
}  // namespace orvexia
