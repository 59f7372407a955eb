#include "platform/data_protector.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "platform/test_support.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using orvexia::testing::TempDir;

TEST(LinuxDataProtector, RoundTripUnderAnOwnerOnlyKey) {
    TempDir tmp;
    LinuxDataProtector protector(tmp / "Orvexia" / "data-protection.key");
    const std::string secret("s\0ecret-bytes", 13);
    auto blob = protector.protect(secret);
    ASSERT_TRUE(blob.has_value()) << blob.error();
    EXPECT_EQ(blob->find("ecret-bytes"), std::string::npos);
    EXPECT_EQ(protector.unprotect(*blob), secret);
    // Two protections of the same bytes differ (fresh nonce) and both open.
    auto again = protector.protect(secret);
    EXPECT_NE(*again, *blob);
    EXPECT_EQ(protector.unprotect(*again), secret);
    EXPECT_EQ(protector.unprotect(protector.protect("").value()), "");

    struct stat st {};
    ASSERT_EQ(::stat(protector.key_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(st.st_size, 32);
}

TEST(LinuxDataProtector, ForeignDamagedOrTruncatedBlobsReadAsNone) {
    TempDir tmp;
    LinuxDataProtector mine(tmp / "mine.key");
    LinuxDataProtector other(tmp / "other.key");
    const std::string blob = mine.protect("payload").value();
    EXPECT_EQ(other.unprotect(blob), std::nullopt);
    for (std::size_t i = 0; i < blob.size(); ++i) {
        std::string damaged = blob;
        damaged[i] ^= 0x40;
        EXPECT_EQ(mine.unprotect(damaged), std::nullopt) << "byte " << i;
    }
    EXPECT_EQ(mine.unprotect(blob.substr(0, blob.size() - 1)), std::nullopt);
    EXPECT_EQ(mine.unprotect(""), std::nullopt);
    EXPECT_EQ(mine.unprotect("payload"), std::nullopt);
    // Without its key file nothing opens, and reading does not create one.
    LinuxDataProtector keyless(tmp / "none.key");
    EXPECT_EQ(keyless.unprotect(blob), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(tmp / "none.key"));
}

TEST(LinuxDataProtector, RacingFirstUsersShareOneKey) {
    TempDir tmp;
    const auto key = tmp / "race.key";
    std::vector<std::string> blobs(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        threads.emplace_back([&, i] {
            blobs[i] = LinuxDataProtector(key).protect("x" + std::to_string(i)).value();
        });
    }
    for (auto& t : threads)
        t.join();
    LinuxDataProtector reader(key);
    for (std::size_t i = 0; i < blobs.size(); ++i)
        EXPECT_EQ(reader.unprotect(blobs[i]), "x" + std::to_string(i));
}

// A creator killed before it linked its key into place left the key in the clear
// under its temporary name; nobody holds that file any more.
TEST(LinuxDataProtector, CreatingTheKeyRemovesAKilledCreatorsTemporary) {
    TempDir tmp;
    testing::write_file(tmp / "user.key.new-0123456789abcdef", std::string(32, 'k'));
    testing::write_file(tmp / "user.key.new-notours", "x");
    ASSERT_TRUE(LinuxDataProtector(tmp / "user.key").protect("x"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "user.key.new-0123456789abcdef"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "user.key.new-notours"));
}

// A key file that is too short, or a pipe planted where it should be (read
// without waiting for a writer that never comes), fails protection at once.
TEST(LinuxDataProtector, UnusableKeyFileFailsProtection) {
    TempDir tmp;
    testing::write_file(tmp / "short.key", "too short");
    ASSERT_TRUE(testing::make_named_pipe(tmp / "pipe.key"));
    for (const char* name : {"short.key", "pipe.key"}) {
        const auto answered = testing::result_in_child(
            [&] {
                auto blob = LinuxDataProtector(tmp / name).protect("x");
                return blob ? std::string("protected") : blob.error();
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(answered.has_value()) << name << " waited";
        EXPECT_EQ(*answered, "key file unusable: " + (tmp / name).string()) << name;
    }
}

}  // namespace
}  // namespace orvexia
