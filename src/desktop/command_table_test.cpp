#include "desktop/command_table.h"

#include "desktop/agent_commands.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <cstdlib>
#include <future>
#include <sstream>

#include "config/app_config.h"
#include "desktop/desktop_test_fixture.h"
#include "platform/env.h"
#include "platform/process_info.h"
#include "portal/test_portal.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

// The table's text form, one command a line, as both sides pin it.
std::vector<std::string> expected_table() {
    std::istringstream expected(testing::read_file(
        std::filesystem::path(std::getenv("ORVEXIA_TEST_SOURCE_DIR")) / "src" / "desktop" /
        "testdata" / "command_table.txt"));
    std::vector<std::string> want;
    for (std::string line; std::getline(expected, line);) {
        if (!line.empty() && !line.starts_with("#"))
            want.push_back(line);
    }
    return want;
}

std::string describe(const CommandEntry& entry) {
    static const char* routes[] = {"inline", "sync", "task"};
    static const char* kinds[] = {"t", "ot", "b", "ob", "p", "op", "app", "state"};
    std::string line = entry.name + " " + routes[static_cast<int>(entry.route)];
    for (const auto& a : entry.args)
        line += " " + a.key + "/" + kinds[static_cast<int>(a.kind)];
    return line;
}

class CommandTableTest : public ::testing::Test {
  protected:
    // The process's own seams; these tests read arguments and never run a body that uses them.
    static AgentSeams& seams() {
        static AgentSeams& s = *new AgentSeams;
        return s;
    }
    std::unique_ptr<CommandContext> context =
        make_command_context(seams(), new_runtime_ui_state(seams().clock), nullptr, nullptr);
    CommandContext& ctx = *context;
};

TEST_F(CommandTableTest, HasExactlyTheFortyOneCommandsWithTheirKeysAndRoutes) {
    const auto want = expected_table();
    std::vector<std::string> got;
    for (const auto& entry : build_command_table(ctx))
        got.push_back(describe(entry));
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.size(), 41u);
}

// Every malformed argument object is refused before the body runs, naming the
// key and the command, for every one of the 41 commands.
TEST_F(CommandTableTest, BadArgumentsAreRefusedForEveryCommand) {
    for (const auto& entry : build_command_table(ctx)) {
        const ArgDef* first_required = nullptr;
        Json valid = Json::object();
        for (const auto& a : entry.args) {
            switch (a.kind) {
                case ArgKind::text:
                    valid[a.key] = "x";
                    break;
                case ArgKind::boolean:
                    valid[a.key] = false;
                    break;
                case ArgKind::port:
                    valid[a.key] = 1514;
                    break;
                default:
                    break;
            }
            const bool required =
                a.kind == ArgKind::text || a.kind == ArgKind::boolean || a.kind == ArgKind::port;
            if (required && first_required == nullptr)
                first_required = &a;
        }
        // Extra keys, the context keys included, are ignored.
        Json extra = valid;
        extra["unknownKey"] = 1;
        extra["app"] = "not an app";
        EXPECT_TRUE(read_command_args(entry, extra)) << entry.name;

        if (first_required == nullptr) {
            EXPECT_TRUE(read_command_args(entry, Json::object())) << entry.name;
            continue;
        }
        const std::string prefix =
            "invalid args `" + first_required->key + "` for command `" + entry.name + "`: ";
        const auto refused = [&](Json payload, const std::string& why) {
            const auto r = read_command_args(entry, payload);
            ASSERT_FALSE(r) << entry.name << " accepted " << payload.dump();
            EXPECT_TRUE(r.error().starts_with(prefix)) << r.error();
            if (!why.empty()) {
                EXPECT_EQ(r.error(), prefix + why);
            }
        };
        const std::string missing =
            "command " + entry.name + " missing required key " + first_required->key;
        Json without = valid;
        without.erase(first_required->key);
        refused(without, missing);
        Json null_value = valid;
        null_value[first_required->key] = nullptr;
        refused(null_value, missing);
        Json wrong = valid;
        wrong[first_required->key] = first_required->kind == ArgKind::text ? Json(5) : Json("true");
        refused(wrong, "");
        refused(Json::array({1, 2}), "");
        refused(Json("text"), "");
    }
}

TEST_F(CommandTableTest, PortsAndOptionalsFollowTheirKinds) {
    const auto table = build_command_table(ctx);
    const auto& wazuh = *std::find_if(table.begin(), table.end(), [](const auto& s) {
        return s.name == "apply_wazuh_manager_config";
    });
    const auto read = [&](Json payload) { return read_command_args(wazuh, payload); };
    EXPECT_EQ(read({{"host", "10.0.0.5"}, {"port", 1514}})->optional_port("authdPort"),
              std::nullopt);
    EXPECT_EQ(
        read({{"host", "h"}, {"port", 1514}, {"authdPort", nullptr}})->optional_port("authdPort"),
        std::nullopt);
    EXPECT_EQ(read({{"host", "h"}, {"port", 65535}})->port("port"), 65535);
    const std::pair<Json, std::string> bad_ports[] = {
        {70000, "invalid value: integer `70000`, expected u16"},
        {-1, "invalid value: integer `-1`, expected u16"},
        {"1515", "invalid type: string \"1515\", expected u16"},
        {1514.5, "invalid type: floating point `1514.5`, expected u16"},
        {true, "invalid type: boolean `true`, expected u16"},
    };
    for (const auto& [port, why] : bad_ports) {
        const auto r = read({{"host", "h"}, {"port", port}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  "invalid args `port` for command `apply_wazuh_manager_config`: " + why);
    }
    // With two keys missing only the first in declared order is named.
    EXPECT_EQ(read(Json::object()).error(),
              "invalid args `host` for command `apply_wazuh_manager_config`: command "
              "apply_wazuh_manager_config "
              "missing required key host");
}

// The update command asks the endpoints of the configuration that the running
// application was built with, as they are when the page asks.
TEST_F(CommandTableTest, UpdateCheckAsksTheRunningApplicationsEndpoints) {
    UpdaterSettings running = updater_settings(generated_context(embedded_asset_table()).config);
    running.endpoints = {"https://updates.test/{{target}}/{{arch}}/m"};
    auto context = make_command_context(seams(), new_runtime_ui_state(seams().clock), nullptr,
                                        nullptr, [&running] { return running; });
    std::vector<std::string> asked;
    context->fetch_update_manifest =
        [&asked](const std::string& url) -> std::expected<std::optional<std::string>, std::string> {
        asked.push_back(url);
        return std::string(R"({"version":"9.0.0"})");
    };
    CommandDispatcher dispatcher(build_command_table(*context), seams().runtime,
                                 std::string(k_app_origin));
    std::promise<CommandResult> answer;
    dispatcher.invoke(
        CommandCall{"main", std::string(k_app_origin), "check_for_app_update", Json::object()},
        [&answer](auto result) { answer.set_value(std::move(result)); });
    auto result = answer.get_future().get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->value()["version"], "9.0.0");
    EXPECT_EQ(asked, std::vector<std::string>{"https://updates.test/" + running.target + "/" +
                                              running.arch + "/m"});
}

// The desktop-integration commands run their bodies (over fakes) for whatever
// the page sends: each call is answered once, with a value or an error text,
// and malformed arguments are refused naming the key.
TEST_F(CommandTableTest, DesktopIntegrationCommandsAnswerEveryPayload) {
    testing::DesktopFixture f;
    auto context = make_command_context(seams(), f.autostart, f.elevation_seams,
                                        new_runtime_ui_state(seams().clock), nullptr, nullptr);
    CommandDispatcher dispatcher(build_command_table(*context), seams().runtime,
                                 std::string(k_app_origin));
    const auto call = [&](const std::string& name, const Json& args) {
        std::promise<CommandResult> answer;
        dispatcher.invoke(CommandCall{"main", std::string(k_app_origin), name, args},
                          [&answer](auto result) { answer.set_value(std::move(result)); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
        return future.get();
    };
    const std::string huge(1 << 20, 'x');
    const Json payloads[] = {
        Json::object(),
        nullptr,
        Json::array({1, 2}),
        huge,
        Json{{huge, true}},
        Json{{"enabled", huge}},
        Json{{"enabled", nullptr}},
        Json{{"enabled", 1}},
        Json{{"enabled", Json::array()}},
        Json{{"enabled", true}, {"startInTrayOnLogin", "true"}},
        Json{{"enabled", true}, {"startInTrayOnLogin", huge}},
        Json{{"enabled", true}, {"startInTrayOnLogin", nullptr}},
        Json{{"enabled", false}},
    };
    const std::string commands[] = {
        "get_autostart_enabled",
        "set_autostart_enabled",
        "get_autostart_start_in_tray",
        "set_autostart_start_in_tray",
        "get_elevation_status",
        "request_admin_relaunch",
        "get_anticheat_coexistence_status",
        "stabilize_for_vanguard_reboot",
    };
    for (const auto& name : commands) {
        const bool takes_enabled = name.starts_with("set_");
        for (const auto& payload : payloads) {
            const auto result = call(name, payload);
            const std::string shown = payload.dump().substr(0, 60);
            if (result)
                continue;
            EXPECT_FALSE(result.error().empty()) << name << " " << shown;
            EXPECT_FALSE(result.error().starts_with("command "))
                << result.error();  // no body crashed
            const bool well_formed =
                payload.is_object() && payload.contains("enabled") &&
                payload["enabled"].is_boolean() &&
                (!payload.contains("startInTrayOnLogin") ||
                 payload["startInTrayOnLogin"].is_null() || name == "set_autostart_start_in_tray");
            if (takes_enabled && !well_formed) {
                EXPECT_TRUE(result.error().starts_with("invalid args `")) << name << " " << shown;
            }
        }
    }
    // The well-formed calls did what they say.
    EXPECT_EQ(call("get_elevation_status", Json::object()).value(),
              OrderedJson::parse(R"({"elevated":false,"bootSafeLaunch":false})"));
    EXPECT_EQ(call("set_autostart_enabled", Json{{"enabled", true}}).value(), "ok");
    EXPECT_EQ(call("get_autostart_enabled", Json::object()).value(), true);
    EXPECT_EQ(call("stabilize_for_vanguard_reboot", Json::object()).value(), "no_kernel_ac");
    EXPECT_EQ(call("get_autostart_enabled", Json::object()).value(), false);
    EXPECT_EQ(call("request_admin_relaunch", Json::object()).error(),
              "ShellExecuteW runas failed (code 5); approve the administrator prompt or launch "
              "from an elevated "
              "shortcut");
    const auto refused =
        call("set_autostart_enabled", Json{{"enabled", true}, {"startInTrayOnLogin", "true"}});
    EXPECT_EQ(refused.error(),
              "invalid args `startInTrayOnLogin` for command `set_autostart_enabled`: invalid "
              "type: string \"true\", "
              "expected a boolean");
}

// The page's tasks on the production runtime (four workers): more slow tasks
// than workers, each waiting on a stalled portal, a long tool run or the retry
// waits, hold no worker, so a timer and a quick task still run on time.
TEST(TaskCommands, SlowTasksDelayNeitherATimerNorAFastTask) {
    using Steady = std::chrono::steady_clock;
    testing::TempDir dir;
    const auto tools = dir / "tools";
    std::filesystem::create_directories(tools);
    // The firewall query takes 3 s; the posture job's other tools are missing.
    testing::write_file(tools / "netsh.exe", "#!/bin/sh\nsleep 3\n");
    std::filesystem::permissions(tools / "netsh.exe", std::filesystem::perms::owner_all);
    auto& portal = orvexia::testing::TestPortal::shared();
    set_process_env_var("ORVEXIA_STANDIN_TOOLS_DIR", tools.string());
    set_process_env_var("ORVEXIA_EXTRA_TLS_ROOTS", portal.ca_file().string());
    set_process_env_var("ORVEXIA_PORTAL_SPKI_PINS", std::nullopt);
    set_process_env_var("LOCALAPPDATA", (dir / "lad").string());
    static AgentSeams& seams = *new AgentSeams;
    auto context = make_command_context(seams, new_runtime_ui_state(seams.clock), nullptr, nullptr);
    auto dispatcher = std::make_unique<CommandDispatcher>(build_command_table(*context),
                                                          seams.runtime, std::string(k_app_origin));

    struct Answer {
        std::promise<CommandResult> promise;
        std::future<CommandResult> future = promise.get_future();
        Steady::time_point answered;
    };
    std::vector<std::unique_ptr<Answer>> slow;
    const auto call = [&](const std::string& name, Json args) {
        auto answer = std::make_unique<Answer>();
        dispatcher->invoke(CommandCall{"main", std::string(k_app_origin), name, std::move(args)},
                           [a = answer.get()](auto result) {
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
    const auto timer_set = Steady::now();
    seams.runtime.after(Millis(250), [&] { fired.set_value(Steady::now()); });
    const auto asked = Steady::now();
    auto fast = call("unregister_agent", {{"url", stalled}, {"deviceId", "  "}});
    ASSERT_EQ(fast->future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(fast->future.get().value().text(),
              R"({"status":400,"body":"{\"error\":\"empty device_id\"}"})");
    const auto fast_took = fast->answered - asked;
    auto quick_portal =
        call("portal_http_get", {{"url", portal.url("good", "/__test/status/204")}});
    ASSERT_EQ(quick_portal->future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(quick_portal->future.get().value().value()["status"], 204);
    const auto timer_late = fired.get_future().get() - timer_set - Millis(250);

    // A task queued behind the slow ones would wait a second or more (the
    // shortest slow one is a 1,100 ms retry wait); the bound leaves room for a
    // loaded machine's scheduling and still tells the two apart.
    EXPECT_LT(fast_took, Millis(500))
        << std::chrono::duration_cast<std::chrono::microseconds>(fast_took).count();
    EXPECT_LT(timer_late, Millis(500))
        << std::chrono::duration_cast<std::chrono::microseconds>(timer_late).count();
    // The slow ones were slow, and all of them finish. A quick portal call was
    // not queued behind the stalled ones.
    for (auto& a : slow)
        ASSERT_EQ(a->future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    for (int i = 0; i < 5; ++i) {
        const auto r = slow[i]->future.get();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->text(), R"({"status":200,"body":"late"})");
        EXPECT_GT(slow[i]->answered, quick_portal->answered);
    }
    for (int i = 5; i < 7; ++i) {
        EXPECT_TRUE(slow[i]->future.get());
        EXPECT_GT(slow[i]->answered, fast->answered);
    }
    const auto refused = slow[7]->future.get();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("request failed: ")) << refused.error();
    EXPECT_GE(slow[7]->answered - started, Millis(2'700));

    for (const char* name :
         {"ORVEXIA_STANDIN_TOOLS_DIR", "ORVEXIA_EXTRA_TLS_ROOTS", "LOCALAPPDATA"})
        set_process_env_var(name, std::nullopt);
}

// A de-enrolment asks for the unregistration and, without waiting, clears the
// mirrored device id the request is signed with: the request still goes out
// signed with the credentials stored when it was asked for.
TEST(TaskCommands, UnregisterSignsWithTheCredentialsStoredWhenItWasAskedFor) {
    testing::TempDir dir;
    auto& portal = orvexia::testing::TestPortal::shared();
    set_process_env_var("ORVEXIA_EXTRA_TLS_ROOTS", portal.ca_file().string());
    set_process_env_var("ORVEXIA_PORTAL_SPKI_PINS", std::nullopt);
    set_process_env_var("LOCALAPPDATA", (dir / "lad").string());
    static AgentSeams& seams = *new AgentSeams;
    auto context = make_command_context(seams, new_runtime_ui_state(seams.clock), nullptr, nullptr);
    CommandDispatcher dispatcher(build_command_table(*context), seams.runtime,
                                 std::string(k_app_origin));
    using Result = CommandResult;
    const auto call = [&](const std::string& name, Json args) {
        auto answer = std::make_shared<std::promise<Result>>();
        dispatcher.invoke(CommandCall{"main", std::string(k_app_origin), name, std::move(args)},
                          [answer](Result result) { answer->set_value(std::move(result)); });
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

    for (const char* name : {"ORVEXIA_EXTRA_TLS_ROOTS", "LOCALAPPDATA"})
        set_process_env_var(name, std::nullopt);
}

// A read whose body the page takes as JSON gets a JSON body as the answer's
// value, unescaped and as it came; any other body, or a read that does not ask,
// gets the body as text.
TEST(PortalReadCommand, AJsonBodyIsTheAnswersValueWhenThePageAsks) {
    testing::TempDir dir;
    auto& portal = orvexia::testing::TestPortal::shared();
    set_process_env_var("ORVEXIA_EXTRA_TLS_ROOTS", portal.ca_file().string());
    set_process_env_var("ORVEXIA_PORTAL_SPKI_PINS", std::nullopt);
    set_process_env_var("LOCALAPPDATA", (dir / "lad").string());
    static AgentSeams& seams = *new AgentSeams;
    auto context = make_command_context(seams, new_runtime_ui_state(seams.clock), nullptr, nullptr);
    CommandDispatcher dispatcher(build_command_table(*context), seams.runtime,
                                 std::string(k_app_origin));
    const auto read = [&](const std::string& path, const Json& json_body) {
        Json args = {{"url", portal.url("good", path)}};
        if (!json_body.is_discarded())
            args["jsonBody"] = json_body;
        std::promise<CommandResult> answer;
        dispatcher.invoke(CommandCall{"main", std::string(k_app_origin), "portal_http_get", args},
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
    set_process_env_var("ORVEXIA_EXTRA_TLS_ROOTS", std::nullopt);
    set_process_env_var("LOCALAPPDATA", std::nullopt);
}

}  // namespace
}  // namespace orvexia
