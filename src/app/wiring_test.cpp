// The production wiring: one runner for every mode, and the page's commands over
// the real seams against the live test portal.
#include "app/wiring.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "app/background_mode.h"
#include "config/app_config.h"
#include "platform/env.h"
#include "platform/process_info.h"
#include "portal/portal_http_result.h"
#include "portal/test_portal.h"
#include "testing/peak_memory.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

// The command context, the start-up workers and the background mode run their
// tools through the one runner the wiring built, as do the desktop integration
// and the Wazuh system.
TEST(Wiring, EveryModeReceivesTheOneRunner) {
    // A stand-in for the service query, which the process's tool paths find.
    testing::TempDir tools;
    const auto sc = tools / "sc.exe";
    testing::write_file(sc, "#!/bin/sh\necho '        STATE : 4  RUNNING'\n");
    std::filesystem::permissions(sc, std::filesystem::perms::owner_all);
    set_process_env_var("ORVEXIA_STANDIN_TOOLS_DIR", tools.path().string());
    ProcessSeams& process = *new ProcessSeams;
    set_process_env_var("ORVEXIA_STANDIN_TOOLS_DIR", std::nullopt);
    AgentSeams& seams = *new AgentSeams(process);
    ProcessRunner* const runner = &process.runner;
    ASSERT_EQ(&seams.runner, runner);

    const auto context =
        make_command_context(seams, new_runtime_ui_state(seams.clock), nullptr, nullptr);
    EXPECT_EQ(&context->runner, runner);
    EXPECT_EQ(&context->autostart.runner, runner);
    EXPECT_EQ(&context->wazuh.tools, runner);
    EXPECT_EQ(&context->portal, &process.portal);
    EXPECT_EQ(&context->audit_sink, &process.audit_sink);

    const StartupWorkerSeams workers = startup_worker_seams(seams);
    EXPECT_EQ(&workers.usb_monitor.runner, runner);
    EXPECT_EQ(&workers.wsc_diag.runner, runner);
    EXPECT_EQ(&workers.coexistence.autostart.runner, runner);
    EXPECT_EQ(&workers.wazuh.tools, runner);

    const BackgroundSyncSeams background = background_sync_seams(process);
    EXPECT_EQ(&background.runner, runner);
    EXPECT_EQ(&background.portal, &process.portal);
    EXPECT_EQ(&background.audit, &process.audit);
    // The sync's Wazuh running test queries the service through that runner too.
    EXPECT_TRUE(background.wazuh_service_running());

    // The portal's client reports into the same audit log the process keeps.
    EXPECT_EQ(&process.portal.client, &process.portal_client);
    EXPECT_EQ(&process.portal.protector, &process.protector);
}

// The page's commands over the production seams and runtime, against the live
// test portal, with a data folder of their own. The seams are built on the first
// call, after the test has set what they read, and are never freed: their
// runtime's workers outlive the test.
class LivePortalCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        set_process_env_var("ORVEXIA_EXTRA_TLS_ROOTS", portal.ca_file().string());
        set_process_env_var("ORVEXIA_PORTAL_SPKI_PINS", std::nullopt);
        set_process_env_var("LOCALAPPDATA", (dir / "lad").string());
    }
    void TearDown() override {
        for (const char* name :
             {"ORVEXIA_STANDIN_TOOLS_DIR", "ORVEXIA_EXTRA_TLS_ROOTS", "LOCALAPPDATA"})
            set_process_env_var(name, std::nullopt);
    }

    // The seams, and the page's command table over them, built on first use.
    AgentSeams& seams() {
        if (!seams_) {
            seams_ = new AgentSeams(*new ProcessSeams);
            context_ = make_command_context(*seams_, new_runtime_ui_state(seams_->clock), nullptr,
                                            nullptr);
            dispatcher_ = std::make_unique<CommandDispatcher>(
                build_command_table(*context_), seams_->runtime, std::string(k_app_origin));
        }
        return *seams_;
    }
    void invoke(const std::string& name, Json args, std::function<void(CommandResult)> done) {
        seams();
        dispatcher_->invoke(CommandCall{"main", std::string(k_app_origin), name, std::move(args)},
                            std::move(done));
    }

    testing::TempDir dir;
    orvexia::testing::TestPortal& portal = orvexia::testing::TestPortal::shared();

  private:
    AgentSeams* seams_ = nullptr;
    std::unique_ptr<CommandContext> context_;
    std::unique_ptr<CommandDispatcher> dispatcher_;
};

// The page's tasks on the production runtime (four workers): more slow tasks
// than workers, each waiting on a stalled portal, a long tool run or the retry
// waits, hold no worker, so a timer and a quick task still run on time.
TEST_F(LivePortalCommands, SlowTasksDelayNeitherATimerNorAFastTask) {
    using Steady = std::chrono::steady_clock;
    const auto tools = dir / "tools";
    std::filesystem::create_directories(tools);
    // The firewall query takes 3 s; the posture job's other tools are missing.
    testing::write_file(tools / "netsh.exe", "#!/bin/sh\nsleep 3\n");
    std::filesystem::permissions(tools / "netsh.exe", std::filesystem::perms::owner_all);
    set_process_env_var("ORVEXIA_STANDIN_TOOLS_DIR", tools.string());

    struct Answer {
        std::promise<CommandResult> promise;
        std::future<CommandResult> future = promise.get_future();
        Steady::time_point answered;
    };
    std::vector<std::unique_ptr<Answer>> slow;
    const auto call = [&](const std::string& name, Json args) {
        auto answer = std::make_unique<Answer>();
        invoke(name, std::move(args), [a = answer.get()](CommandResult result) {
            a->answered = Steady::now();
            a->promise.set_value(std::move(result));
        });
        return answer;
    };
    const std::string stalled = portal.url("good", "/__test/delay/3000");
    const auto started = Steady::now();
    for (int i = 0; i < 5; ++i)
        slow.push_back(call("portal_http_get", {{"url", stalled}}));
    for (int i = 0; i < 2; ++i)
        slow.push_back(call("get_security_posture_snapshot", Json::object()));
    // Refused three times: 1,100 ms and 1,600 ms of retry waits.
    slow.push_back(
        call("post_wazuh_agent_config",
             {{"url", "https://127.0.0.1:1/api/agent/wazuh-agent-config"}, {"deviceId", "d"}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::promise<Steady::time_point> fired;
    seams().runtime.after(Millis(250), [&] { fired.set_value(Steady::now()); });
    auto fast = call("unregister_agent", {{"url", stalled}, {"deviceId", "  "}});
    ASSERT_EQ(fast->future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(fast->future.get().value().text(),
              R"({"status":400,"body":"{\"error\":\"empty device_id\"}"})");
    auto quick_portal =
        call("portal_http_get", {{"url", portal.url("good", "/__test/status/204")}});
    ASSERT_EQ(quick_portal->future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(quick_portal->future.get().value().value()["status"], 204);
    auto timer = fired.get_future();
    ASSERT_EQ(timer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto timer_fired = timer.get();

    // All of them finish, the slow ones after their waits.
    for (auto& a : slow)
        ASSERT_EQ(a->future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    for (int i = 0; i < 5; ++i) {
        const auto r = slow[i]->future.get();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->text(), R"({"status":200,"body":"late"})");
    }
    for (int i = 5; i < 7; ++i)
        EXPECT_TRUE(slow[i]->future.get());
    const auto refused = slow[7]->future.get();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("request failed: ")) << refused.error();
    EXPECT_GE(slow[7]->answered - started, Millis(2'700));
    // Shown by order: a task or timer queued behind a slow one would run only
    // once that one had ended, after its stalled portal, its 3 s tool run or its
    // retry waits; so the quick tasks and the timer come before every slow answer.
    for (std::size_t i = 0; i < slow.size(); ++i) {
        SCOPED_TRACE("slow task " + std::to_string(i));
        EXPECT_LT(fast->answered, slow[i]->answered);
        EXPECT_LT(quick_portal->answered, slow[i]->answered);
        EXPECT_LT(timer_fired, slow[i]->answered);
    }
}

// A de-enrolment asks for the unregistration and, without waiting, clears the
// mirrored device id the request is signed with: the request still goes out
// signed with the credentials stored when it was asked for.
TEST_F(LivePortalCommands, UnregisterSignsWithTheCredentialsStoredWhenItWasAskedFor) {
    const auto call = [&](const std::string& name, Json args) {
        auto answer = std::make_shared<std::promise<CommandResult>>();
        invoke(name, std::move(args),
               [answer](CommandResult result) { answer->set_value(std::move(result)); });
        return answer->get_future();
    };

    const std::string device = "dev-deactivated-" + std::to_string(current_process_id());
    const std::string secret = "ZGVhY3RpdmF0aW9uLXNlY3JldC1vZi10aGUtZGV2aWNl";
    portal.add_device(device, secret);
    ASSERT_TRUE(call("store_portal_agent_secret", {{"secretB64", secret}}).get());
    ASSERT_TRUE(
        call("mirror_portal_device_id", {{"deviceId", device}, {"agentSyncUrl", nullptr}}).get());

    const std::string url = portal.url("good", "/api/agent/unregister") + "?m=" + device;
    auto unregistered = call("unregister_agent", {{"url", url}, {"deviceId", device}});
    ASSERT_TRUE(
        call("mirror_portal_device_id", {{"deviceId", nullptr}, {"agentSyncUrl", nullptr}}).get());
    ASSERT_EQ(unregistered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto result = unregistered.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->value()["status"], 200) << result->text();
    std::vector<Json> seen;
    for (auto& r : portal.requests()) {
        if (r["target"].get<std::string>().ends_with("?m=" + device))
            seen.push_back(r);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["signature"], "valid");
}

// A read whose body the page takes as JSON gets a JSON body as the answer's
// value, unescaped and as it came; any other body, or a read that does not ask,
// gets the body as text.
TEST_F(LivePortalCommands, AJsonBodyIsTheAnswersValueWhenThePageAsks) {
    const auto read = [&](const std::string& path, const Json& json_body) {
        Json args = {{"url", portal.url("good", path)}};
        if (!json_body.is_discarded())
            args["jsonBody"] = json_body;
        std::promise<CommandResult> answer;
        invoke("portal_http_get", args,
               [&answer](CommandResult result) { answer.set_value(std::move(result)); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        auto result = future.get();
        return result ? result->text() : "error: " + result.error();
    };
    const auto bytes = [](std::string_view body) {
        std::string hex;
        for (const unsigned char c : body)
            hex += fmt::format("{:02x}", c);
        return "/__test/bytes/" + hex;
    };
    const Json ask = true, absent = Json(Json::value_t::discarded);
    const std::string deep =
        std::string(k_max_json_depth + 1, '[') + std::string(k_max_json_depth + 1, ']');
    const struct {
        std::string path;
        Json json_body;
        std::string answer;
    } cases[] = {
        {bytes(R"({"ok":true,"alerts":[{"id":"a","rule":"\"x\"\n"}]})"), ask,
         R"({"status":200,"json":{"ok":true,"alerts":[{"id":"a","rule":"\"x\"\n"}]}})"},
        {bytes(" [1, 2]\n"), ask, "{\"status\":200,\"json\": [1, 2]\n}"},
        {"/__test/status/404?body=%7B%22error%22%3A%22gone%22%7D", ask,
         R"({"status":404,"json":{"error":"gone"}})"},
        {bytes("not json"), ask, R"({"status":200,"body":"not json"})"},
        {bytes("{} {}"), ask, R"({"status":200,"body":"{} {}"})"},
        {bytes("1,\"status\":500"), ask, R"({"status":200,"body":"1,\"status\":500"})"},
        {bytes(""), ask, R"({"status":200,"body":""})"},
        {bytes(deep), ask, R"({"status":200,"body":")" + deep + "\"}"},
        {bytes(R"({"ok":true})"), false, R"({"status":200,"body":"{\"ok\":true}"})"},
        {bytes(R"({"ok":true})"), absent, R"({"status":200,"body":"{\"ok\":true}"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.json_body.dump());
        EXPECT_EQ(read(c.path, c.json_body), c.answer);
    }
}

// A reply of 32 MiB of control bytes (NUL here, which a JSON string writes as
// \u0000, six bytes for one) would reach the page as some 200 MB of text: every
// portal command refuses it instead, at about the cost of the body itself, the
// text the web view would receive included. A body as long that does not grow
// is handed on.
TEST_F(LivePortalCommands, EveryPortalCommandRefusesAnAnswerPastItsBound) {
    const auto call = [&](const std::string& name, Json args) {
        std::promise<CommandResult> answer;
        invoke(name, std::move(args),
               [&answer](CommandResult result) { answer.set_value(std::move(result)); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        return future.get();
    };
    const std::string bomb =
        portal.url("good", "/__test/gzip-bomb/" + std::to_string(k_portal_max_body_bytes));
    const std::string refused = "read body failed: response body takes more than " +
                                std::to_string(k_portal_answer_max_bytes) + " bytes as JSON text";
    const std::pair<std::string, Json> calls[] = {
        {"portal_http_get", {{"url", bomb}}},
        {"portal_http_get", {{"url", bomb}, {"jsonBody", true}}},
        {"verify_agent_registration", {{"url", bomb}}},
        {"portal_http_post_json", {{"url", bomb}, {"body", "{}"}}},
        {"portal_http_client_api", {{"url", bomb}, {"method", "GET"}}},
        {"enroll_agent", {{"url", bomb}, {"enrollmentToken", "t"}, {"hostname", "h"}}},
        {"unregister_agent", {{"url", bomb}, {"deviceId", "dev"}}},
        {"post_wazuh_agent_config", {{"url", bomb}, {"deviceId", "dev"}}},
        {"sync_agent", {{"url", bomb}, {"deviceId", "dev"}}},
    };
    seams();
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name + " " + args.dump());
        CommandResult result;
        std::size_t text_size = 0;
        const std::uint64_t growth = testing::peak_memory_growth([&, &name = name, &args = args] {
            result = call(name, args);
            // What the host hands the web view.
            if (result)
                text_size = result->text().size();
        });
        EXPECT_FALSE(result) << text_size << " bytes of answer";
        if (!result) {
            EXPECT_EQ(result.error(), refused);
        }
        EXPECT_LT(growth, 3 * k_portal_max_body_bytes);
    }
    const auto large = call(
        "portal_http_get",
        {{"url", portal.url("good", "/__test/large/" + std::to_string(k_portal_max_body_bytes))}});
    ASSERT_TRUE(large) << large.error();
    EXPECT_EQ(large->text().size(),
              k_portal_max_body_bytes + std::string(R"({"status":200,"body":""})").size());
}

}  // namespace
}  // namespace orvexia
