// A URL with a control character in it is refused by every portal command
// before anything is signed or sent: the HTTP layer would take the text as a C
// string, so a NUL in the host would send the request to the host cut short
// there, while the signature and the agent-path check covered the whole text.
#include "portal/portal_get.h"

#include <gtest/gtest.h>

#include "portal/enrollment.h"
#include "portal/portal_command_fixture.h"
#include "portal/portal_passthrough.h"
#include "portal/posture_sync.h"
#include "portal/wazuh_agent_config.h"
#include "testing/no_host_info.h"

namespace orvexia {
namespace {

using testing::NoHostInfo;

class PortalRequestUrl : public testing::PortalCommandTest {
  protected:
    using Outcome = std::expected<PortalHttpResult, std::string>;
    template <class T>
    T run(Task<T> task) {
        return testing::run_with_manual_waits(runtime, waits, std::move(task));
    }

    ManualClock waits;
    NoHostInfo host;
    int posture_runs = 0;
    PostureCollector posture{runtime, [this]() -> Task<PostureCollector::Outcome> {
                                 ++posture_runs;
                                 co_return PostureProbe{};
                             }};
    SyncSeams sync_seams{seams, runtime, posture, host, [] { return false; }, waits};
    RuntimeUiStateHandle state = new_runtime_ui_state(clock);
};

TEST_F(PortalRequestUrl, EveryCommandRefusesAControlCharacterBeforeSigningOrSending) {
    enrol("dev-url");
    const std::string origin = portal().url("good", "");
    const std::string sync = portal().url("good", "/api/agent/sync");
    struct Bad {
        std::string url;
        std::string fault;
    };
    const std::vector<Bad> urls = {
        {origin + std::string("\0.evil.example/api/agent/sync", 29),
         "control character 0x00 at byte " + std::to_string(origin.size())},
        {sync + std::string(1, '\0') + "/x",
         "control character 0x00 at byte " + std::to_string(sync.size())},
        {" " + sync + "\t/x\n", "control character 0x09 at byte " + std::to_string(sync.size())},
        {sync + "\r\nX-Injected: 1",
         "control character 0x0D at byte " + std::to_string(sync.size())},
        {sync + "\x1b", "control character 0x1B at byte " + std::to_string(sync.size())},
        {sync + "\x7f", "control character 0x7F at byte " + std::to_string(sync.size())},
    };
    struct Command {
        std::string name;
        std::function<Outcome(const std::string&)> call;
    };
    const std::vector<Command> commands = {
        {"sync_agent",
         [&](const std::string& u) {
             return run(run_agent_sync(sync_seams, *state, u, "dev-url", std::nullopt));
         }},
        {"enroll_agent",
         [&](const std::string& u) {
             return enroll_agent(seams, u, "ABC1234", "desk-01", std::nullopt, std::nullopt);
         }},
        {"portal_http_get",
         [&](const std::string& u) { return portal_http_get(seams, u, std::string("dev-url")); }},
        {"verify_agent_registration",
         [&](const std::string& u) { return verify_agent_registration(seams, u); }},
        {"unregister_agent",
         [&](const std::string& u) { return unregister_agent(seams, u, "dev-url"); }},
        {"portal_http_post_json",
         [&](const std::string& u) { return portal_http_post_json(seams, u, "{}"); }},
        {"portal_http_client_api",
         [&](const std::string& u) {
             return portal_http_client_api(seams, u, "POST", std::string("{}"), std::string("tok"));
         }},
        {"post_wazuh_agent_config",
         [&](const std::string& u) {
             return run(post_wazuh_agent_config(runtime, seams, waits, u, "dev-url"));
         }},
    };
    for (const auto& command : commands) {
        for (const auto& bad : urls) {
            SCOPED_TRACE(command.name + " " + bad.fault);
            const std::size_t before = portal().requests().size();
            const Outcome r = command.call(bad.url);
            ASSERT_FALSE(r.has_value()) << r->status << " " << r->body;
            EXPECT_EQ(r.error(), "request failed: builder error: invalid URL (" + bad.fault + ")");
            EXPECT_EQ(portal().requests().size(), before);
        }
    }
    // The sync measures the posture first, as every sync does; only its send is refused.
    EXPECT_EQ(posture_runs, static_cast<int>(urls.size()));

    // The same commands with the URL as it should be still reach the portal.
    const auto good = portal_http_get(seams, " " + sync + "\n", std::nullopt);
    ASSERT_TRUE(good.has_value()) << good.error();
}

}  // namespace
}  // namespace orvexia
