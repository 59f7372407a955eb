// The installer download against the loopback test portal, over real TLS.
#include "wazuh/portal_installer_downloader.h"

#include <gtest/gtest.h>

#include "portal/test_portal.h"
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
    std::expected<void, std::string> download(const std::string& url) {
        PortalClientContext ctx{env, [](auto, auto, auto) {}, [](auto) {}, notices};
        PortalInstallerDownloader downloader(ctx);
        return download_installer(downloader, url, dir / "orvexia-wazuh-agent-install.msi");
    }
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
    EXPECT_TRUE(download(portal->url("http", "/__test/large/10")).error().starts_with("DOWNLOAD_FAILED: "));
    const std::string to_http =
        portal->url("good", "/__test/redirect-to?code=302&url=") + portal->url("http", "/__test/large/10");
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

}  // namespace
}  // namespace orvexia
