// The installer download against the loopback test portal, over real TLS.
#include "wazuh/portal_installer_downloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/test_support.h"
#include "portal/test_portal.h"
#include "testing/peak_memory.h"
#include "testing/temp_dir.h"
#include "wazuh/installer_download.h"

namespace orvexia {
namespace {

class PortalInstallerDownloaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = testing::TestPortal::start(120);
        ASSERT_TRUE(started) << started.error();
        portal = std::move(*started);
        env.set("ORVEXIA_EXTRA_TLS_ROOTS", portal->ca_file().string());
    }
    std::expected<void, std::string> download(
        const std::string& url, std::uintmax_t max_bytes = k_default_installer_max_bytes,
        std::optional<std::chrono::milliseconds> deadline = std::nullopt) {
        PortalClientContext ctx{env, [](auto, auto, auto) {}, [](auto) {}, notices};
        PortalInstallerDownloader downloader(ctx, deadline);
        return download_installer(downloader, url, target(), max_bytes);
    }
    std::filesystem::path target() const { return dir / "orvexia-wazuh-agent-install.msi"; }
    std::unique_ptr<testing::TestPortal> portal;
    MapEnv env;
    TlsNotices notices;
    testing::TempDir dir;
};

TEST_F(PortalInstallerDownloaderTest, DownloadsOverHttpsEvenWithPortalPinsSet) {
    // Pins of another key: a portal request would fail, the package download must not.
    env.set("ORVEXIA_PORTAL_SPKI_PINS", portal->pin("otherkey"));
    ASSERT_TRUE(download(portal->url("good", "/__test/large/100001"))) << "download failed";
    EXPECT_EQ(std::filesystem::file_size(dir / "orvexia-wazuh-agent-install.msi"), 100001u);
}

TEST_F(PortalInstallerDownloaderTest, RefusesPlainHttpAndRedirectsToIt) {
    EXPECT_TRUE(
        download(portal->url("http", "/__test/large/10")).error().starts_with("DOWNLOAD_FAILED: "));
    const std::string to_http = portal->url("good", "/__test/redirect-to?code=302&url=") +
                                portal->url("http", "/__test/large/10");
    const auto refused = download(to_http);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("DOWNLOAD_FAILED: ")) << refused.error();
    EXPECT_FALSE(std::filesystem::exists(dir / "orvexia-wazuh-agent-install.msi") &&
                 std::filesystem::file_size(dir / "orvexia-wazuh-agent-install.msi") == 10);
}

TEST_F(PortalInstallerDownloaderTest, ANotFoundAnswerIsAFailedDownload) {
    const auto missing = download(portal->url("good", "/__test/status/404?body=gone"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("404"), std::string::npos) << missing.error();
}

// A reply whose body is cut off keeps its status: a 200 is a body that could not
// be read, any other status the HTTP failure with an empty snippet.
TEST_F(PortalInstallerDownloaderTest, ABodyCutOffKeepsTheReplysStatus) {
    const auto cut = download(portal->url("good", "/__test/truncate"));
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with(
        "DOWNLOAD_FAILED: read body: error reading response body for url ("))
        << cut.error();
    EXPECT_FALSE(std::filesystem::exists(dir / "orvexia-wazuh-agent-install.msi"));

    const auto unavailable = download(portal->url("good", "/__test/truncate?status=503"));
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error(), "DOWNLOAD_FAILED: HTTP 503 Service Unavailable body_snippet=");
}

// An endless body is streamed to disk and refused at the bound: memory stays
// flat and the previous installer, if any, is left as it was. The error body
// of a failed reply is bounded too.
TEST_F(PortalInstallerDownloaderTest, AnEndlessBodyIsRefusedAtTheBoundInBoundedMemory) {
    using ::testing::HasSubstr;
    testing::write_file(target(), "previous");
    const std::uintmax_t bound = 48u << 20;
    std::expected<void, std::string> endless;
    const std::uint64_t growth = testing::peak_memory_growth(
        [&] { endless = download(portal->url("good", "/__test/endless"), bound); });
    ASSERT_FALSE(endless);
    EXPECT_THAT(endless.error(), HasSubstr("DOWNLOAD_FAILED: read body: "));
    EXPECT_THAT(endless.error(), HasSubstr("response body larger than 50331648 bytes"));
    EXPECT_LT(growth, bound / 3) << "peak resident memory grew by " << growth << " bytes";
    EXPECT_EQ(testing::read_file(target()), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    std::expected<void, std::string> failed;
    const std::uint64_t again = testing::peak_memory_growth(
        [&] { failed = download(portal->url("good", "/__test/endless?status=404"), bound); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "DOWNLOAD_FAILED: HTTP 404 Not Found body_snippet=");
    EXPECT_LT(again, bound / 3);
}

// A body that trickles in forever ends at the deadline: the download fails as
// timed out, and not before the deadline. At 20 kB/s the body would reach the
// size bound only after hours, so the upper bound only catches a download the
// deadline does not end, and is generous.
TEST_F(PortalInstallerDownloaderTest, ATricklingBodyEndsAtTheDeadline) {
    const auto start = std::chrono::steady_clock::now();
    const auto slow = download(portal->url("good", "/__test/endless?rate=20000"),
                               k_default_installer_max_bytes, std::chrono::milliseconds(1'500));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(slow);
    EXPECT_TRUE(slow.error().starts_with("DOWNLOAD_FAILED: read body: ")) << slow.error();
    EXPECT_NE(slow.error().find("timed out"), std::string::npos) << slow.error();
    EXPECT_GE(took, std::chrono::milliseconds(1'400));
    EXPECT_LT(took, std::chrono::seconds(60));
    EXPECT_FALSE(std::filesystem::exists(target()));
}

}  // namespace
}  // namespace orvexia
