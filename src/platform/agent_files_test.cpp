/*
 * Runs the agent file functions against real files in a temporary folder. The replacement tests
 * look at content, permissions, leftovers and links; the others cover exclusive creation and the
 * error texts of reading. Links point at a bystander file whose content must survive, which shows
 * whether a write went through the link.
 */
#include "platform/agent_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/test_support.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::mode_of;
using testing::read_file;
using testing::write_file;

TEST(ReplaceFileAtomically, ReplacesWholeFileAndLeavesNoTemporaryBehind) {
    testing::TempDir dir;
    const auto conf = dir / "ossec.conf";
    // Longer than "new", so writing over the old file in place without truncating would leave a
    // visible tail.
    write_file(conf, "old content that is longer");
    ::chmod(conf.c_str(), 0640);
    ASSERT_TRUE(replace_file_atomically(conf, "new"));
    EXPECT_EQ(read_file(conf), "new");
    EXPECT_EQ(mode_of(conf), 0640u);  // the replaced file's permissions are kept

    const auto pass = dir / "authd.pass";
    write_file(pass, "old");
    ::chmod(pass.c_str(), 0644);
    // An explicit mode wins over the 0644 of the file being replaced.
    ASSERT_TRUE(replace_file_atomically(
        pass, "pw", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write));
    EXPECT_EQ(mode_of(pass), 0600u);
    // Two entries, ossec.conf and authd.pass: a temporary left by either write would make it
    // three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(ReplaceFileAtomically, TheNextWriteRemovesTheTemporaryOfAKilledWrite) {
    testing::TempDir dir;
    // Neither of these two leftovers is held, so what decides between them below is the name of
    // the file being written.
    ASSERT_TRUE(testing::leave_temporary_of_killed_writer(dir / ".authd.pass.Xy12Q9",
                                                          "enrolment password"));
    ASSERT_TRUE(
        testing::leave_temporary_of_killed_writer(dir / ".ossec.conf.a1B2c3", "<ossec_config/>"));
    // A write of authd.pass in progress holds its temporary; a file of the agent's
    // own that only looks alike is not ours.
    const auto live = dir / ".authd.pass.LIVE01";
    const int fd = ::open(live.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // "LIVE01" fits the temporary pattern, so the hold is what keeps this file from being removed.
    ASSERT_TRUE(hold_temporary(fd, live));
    // The ending "bak" has three characters where six are needed, so the name does not match.
    write_file(dir / ".authd.pass.bak", "agent's own");

    ASSERT_TRUE(replace_file_atomically(dir / "authd.pass", "pw"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".authd.pass.Xy12Q9"));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(dir / ".authd.pass.bak"));
    // Only the temporaries of the file being written go.
    EXPECT_TRUE(std::filesystem::exists(dir / ".ossec.conf.a1B2c3"));
    ASSERT_TRUE(replace_file_atomically(dir / "ossec.conf", "<ossec_config/>"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".ossec.conf.a1B2c3"));
    ::close(fd);

    // In turn: one character short, one too long, a dash in place of the second dot, no leading
    // dot, and a dash among the random characters.
    for (const char* other : {".authd.pass.Xy12Q", ".authd.pass.Xy12Q9x", ".authd.pass-Xy12Q9",
                              "authd.pass.Xy12Q9", ".authd.pass.Xy-2Q9"}) {
        EXPECT_FALSE(is_agent_temporary_name("authd.pass", other)) << other;
    }
    EXPECT_TRUE(is_agent_temporary_name("authd.pass", ".authd.pass.Xy12Q9"));
}

TEST(ReplaceFileAtomically, ALinkIsReplacedNotFollowed) {
    testing::TempDir dir;
    write_file(dir / "elsewhere", "keep");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "authd.pass");
    // rename replaces the link itself, so "elsewhere" keeps its content and authd.pass becomes a
    // regular file.
    ASSERT_TRUE(replace_file_atomically(dir / "authd.pass", "pw"));
    EXPECT_EQ(read_file(dir / "elsewhere"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "authd.pass"));
}

TEST(ReplaceFileAtomically, MissingFolderIsAnError) {
    testing::TempDir dir;
    // The clean-up runs first and has to get past the missing folder; the error expected here is
    // the one from creating the temporary.
    auto r = replace_file_atomically(dir / "none" / "ossec.conf", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::errc::no_such_file_or_directory);
}

TEST(WriteNewFileExclusively, DropsWhateverWasThereIncludingALink) {
    testing::TempDir dir;
    write_file(dir / "victim", "keep");
    const auto target = dir / "orvexia-wazuh-agent-install.msi";
    std::filesystem::create_symlink(dir / "victim", target);
    ASSERT_TRUE(write_new_file_exclusively(target, "MSI"));
    EXPECT_EQ(read_file(dir / "victim"), "keep");
    EXPECT_EQ(read_file(target), "MSI");
    EXPECT_EQ(mode_of(target), 0600u);
    // The second call meets a regular file instead of a link; it is removed too, so repeated
    // writes do not fail on O_EXCL.
    ASSERT_TRUE(write_new_file_exclusively(target, "again"));
    EXPECT_EQ(read_file(target), "again");
}

TEST(ReadUtf8File, ErrorsAreTheSystemTextOrTheUtf8Sentence) {
    testing::TempDir dir;
    auto missing = read_utf8_file(dir / "none", 1024);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // 0xC3 opens a two-byte sequence, but "(" is not a continuation byte, so the text is invalid.
    write_file(dir / "bad", "ok\xc3(");
    EXPECT_EQ(read_utf8_file(dir / "bad", 1024).error(), "stream did not contain valid UTF-8");
    // A byte order mark and a CRLF line end must come back untouched: reading validates the text
    // but does not normalise it.
    write_file(dir / "good", "\xef\xbb\xbf<x>\r\n");
    EXPECT_EQ(read_utf8_file(dir / "good", 1024).value(), "\xef\xbb\xbf<x>\r\n");
}

}  // namespace
}  // namespace orvexia
