/*
 * Runs the digest check on one small file while the setting goes from unset, to a list without its
 * digest, to a list with it, and last changes the file itself.
 */
#include "wazuh/installer_verifier.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

// SHA-256 of the three bytes "abc".
const std::string k_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256AllowListVerifier, OnlyListedDigestsPass) {
    testing::TempDir dir;
    const auto msi = dir / "wazuh-agent.msi";
    testing::write_file(msi, "abc");
    EXPECT_EQ(sha256_file_hex(msi).value(), k_abc);

    MapEnv env;
    // The verifier keeps a reference to env, so each set() below reaches it without building a new
    // one.
    Sha256AllowListVerifier verifier(env);
    // Opens the file anew at each call, so the rewrite near the end is seen.
    const auto verify = [&] { return verifier.verify(HeldFile::open(msi).value()); };
    auto unset = verify();
    ASSERT_FALSE(unset);
    EXPECT_EQ(unset.error(), "no installer digest is allowed (setting ORVEXIA_WAZUH_MSI_SHA256)");

    // The second entry is well formed, so the list is not empty and the error must be the
    // mismatch, not the missing setting.
    env.set("ORVEXIA_WAZUH_MSI_SHA256", "not-a-digest, " + std::string(64, '0'));
    auto other = verify();
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(),
              "SHA-256 " + k_abc + " of " + msi.string() + " is not an allowed Wazuh installer");

    std::string upper = k_abc;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper case and the blanks around the comma must not matter, nor the digest's place in the
    // list.
    env.set("ORVEXIA_WAZUH_MSI_SHA256", std::string(64, '0') + " , " + upper);
    EXPECT_TRUE(verify());

    testing::write_file(msi, "abd");  // changed after it was listed
    EXPECT_FALSE(verify());
}

}  // namespace
}  // namespace orvexia
