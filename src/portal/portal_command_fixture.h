#pragma once
// Shared by the command tests: the live test portal, a private data folder with
// optional stored credentials, and the audit lines the client context received.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/task_runtime.h"
#include "platform/clock.h"
#include "platform/data_protector.h"
#include "platform/env.h"
#include "platform/known_folders.h"
#include "platform/process_info.h"
#include "portal/credential_store.h"
#include "portal/portal_seams.h"
#include "portal/test_portal.h"
#include "testing/fake_process_runner.h"
#include "testing/manual_waits.h"
#include "testing/temp_dir.h"

namespace orvexia::testing {

inline TestPortal& shared_portal() {
    return TestPortal::shared();
}

inline const std::string k_fixture_secret_b64 = "Zml4dHVyZS1zZWNyZXQtb2YtdGhlLXRlc3QtZGV2aWNl";

class PortalCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("ORVEXIA_EXTRA_TLS_ROOTS", shared_portal().ca_file().string());
    }
    TestPortal& portal() { return shared_portal(); }

    // Credentials and the device-id mirror on disk, the device known to the portal.
    void enrol(const std::string& device_id) {
        portal().add_device(device_id, k_fixture_secret_b64);
        FakeProcessRunner runner;
        ASSERT_TRUE(mirror_portal_device_id(folders, runner, {}, device_id, std::nullopt));
        ASSERT_TRUE(store_portal_agent_secret(folders, protector, k_fixture_secret_b64));
    }
    // A portal URL whose query marks this call, so its requests can be found.
    std::string marked(const std::string& server, const std::string& path) {
        const std::string mark =
            "m=" + std::to_string(current_process_id()) + "-" + std::to_string(++counter_);
        return portal().url(server, path) + (path.find('?') == std::string::npos ? "?" : "&") +
               mark;
    }
    // The portal's records of the requests to `url` (a marked URL), oldest first.
    std::vector<Json> seen(const std::string& url) {
        const std::string mark = url.substr(url.rfind("m="));
        std::vector<Json> hits;
        for (auto& r : portal().requests()) {
            const std::string target = r["target"];
            if (target.size() >= mark.size() && target.ends_with(mark))
                hits.push_back(r);
        }
        return hits;
    }
    // The audit lines of one category ("LEVEL|category|message"); the client's
    // own notices about its TLS settings are not the commands' business.
    std::vector<std::string> audit_lines(std::string_view category = "portal_sync") {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        const std::string tag = "|" + std::string(category) + "|";
        for (const auto& line : audit_) {
            if (line.find(tag) != std::string::npos)
                out.push_back(line);
        }
        return out;
    }

    TempDir tmp;
    MapEnv env;
    TlsNotices notices;
    PortalClientContext client_ctx{
        env,
        [this](std::string_view level, std::string_view category, std::string_view message) {
            std::lock_guard lock(mutex_);
            audit_.push_back(std::string(level) + "|" + std::string(category) + "|" +
                             std::string(message));
        },
        [](std::string_view) {}, notices};
    FixedKnownFolders folders{tmp / "local", tmp / "temp"};
    const std::unique_ptr<DataProtector> protector_owner = make_data_protector(tmp / "key");
    const DataProtector& protector = *protector_owner;
    SystemClock clock;
    PortalSeams seams{client_ctx, folders, protector, clock};
    TaskRuntime runtime{1, 2};

  private:
    std::mutex mutex_;
    std::vector<std::string> audit_;
    static inline int counter_ = 0;
};

}  // namespace orvexia::testing
