#include "platform/owner_only_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/test_support.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::mode_of;
using testing::TempDir;

// A file made the way a library makes one: asking for 0644 and leaving the
// rest to the creation mask.
void create_as_a_library_would(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

// The usual desktop mask, so that what "passes nothing on" means is fixed.
class OwnerOnlyFolder : public ::testing::Test {
  protected:
    void SetUp() override { previous_ = ::umask(022); }
    void TearDown() override { ::umask(previous_); }
    TempDir dir;
    mode_t previous_ = 0;
};

TEST_F(OwnerOnlyFolder, WhatItCreatesAndWhatIsCreatedInsideIsForTheOwnerAlone) {
    const auto folder = dir / "lad" / "Orvexia" / "logs";
    ASSERT_TRUE(create_owner_only_folder(folder));
    EXPECT_EQ(mode_of(dir / "lad"), 0700);
    EXPECT_EQ(mode_of(dir / "lad" / "Orvexia"), 0700);
    EXPECT_EQ(mode_of(folder), 0700);

    // Files and folders others make inside it later, at any depth.
    create_as_a_library_would(folder / "storage.sqlite");
    std::filesystem::create_directories(folder / "data" / "localstorage");
    create_as_a_library_would(folder / "data" / "localstorage" / "page.localstorage");
    EXPECT_EQ(mode_of(folder / "storage.sqlite"), 0600);
    EXPECT_EQ(mode_of(folder / "data"), 0700);
    EXPECT_EQ(mode_of(folder / "data" / "localstorage"), 0700);
    EXPECT_EQ(mode_of(folder / "data" / "localstorage" / "page.localstorage"), 0600);

    // A parent it had to make passes nothing on: it may be shared.
    create_as_a_library_would(dir / "lad" / "other-program.txt");
    EXPECT_EQ(mode_of(dir / "lad" / "other-program.txt"), 0644);

    // A second call finds it made; so would a creator racing this one.
    EXPECT_TRUE(create_owner_only_folder(folder));
}

TEST_F(OwnerOnlyFolder, WhateverTheCreationMaskTheOwnerMayUseIt) {
    ::umask(0777);
    ASSERT_TRUE(create_owner_only_folder(dir / "a" / "b"));
    ::umask(022);
    EXPECT_EQ(mode_of(dir / "a"), 0700);
    EXPECT_EQ(mode_of(dir / "a" / "b"), 0700);
}

TEST_F(OwnerOnlyFolder, AnExistingFolderIsLeftAsItIs) {
    std::filesystem::create_directories(dir / "data");
    ::chmod((dir / "data").c_str(), 0755);
    testing::write_file(dir / "data" / "kept.txt", "kept");
    ASSERT_TRUE(create_owner_only_folder(dir / "data"));
    EXPECT_EQ(mode_of(dir / "data"), 0755);
    EXPECT_EQ(testing::read_file(dir / "data" / "kept.txt"), "kept");
}

// A link planted in its place would send everything the agent keeps there to
// a folder of someone else's choosing.
TEST_F(OwnerOnlyFolder, ALinkInItsPlaceIsReplacedNotFollowed) {
    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    testing::write_file(elsewhere / "theirs.txt", "theirs");
    for (const auto& target : {elsewhere, dir / "nowhere"}) {
        SCOPED_TRACE(target);
        const auto folder = dir / "com.velmora.agent";
        std::filesystem::create_directory_symlink(target, folder);
        ASSERT_TRUE(create_owner_only_folder(folder));
        EXPECT_FALSE(std::filesystem::is_symlink(folder));
        EXPECT_EQ(mode_of(folder), 0700);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        std::filesystem::remove(folder);
    }
    EXPECT_EQ(mode_of(elsewhere), 0755);
    EXPECT_EQ(testing::read_file(elsewhere / "theirs.txt"), "theirs");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST_F(OwnerOnlyFolder, SomethingElseInItsPlaceIsTheSystemsError) {
    testing::write_file(dir / "data", "a file");
    auto made = create_owner_only_folder(dir / "data");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "File exists (os error 17)");
    made = create_owner_only_folder(dir / "data" / "inside");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Not a directory (os error 20)");
    EXPECT_EQ(testing::read_file(dir / "data"), "a file");
}

}  // namespace
}  // namespace orvexia
