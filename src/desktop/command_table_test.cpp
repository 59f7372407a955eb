/*
 * Checks the command table in two ways: as data, against a pinned text file and the argument
 * reader, and in action, by sending calls through a dispatcher over fakes. The fixture owns the
 * fakes and a context built on them, and the tests build their tables from such a context.
 * Argument tests call the reader directly and never reach a body. The dispatcher tests wait on a
 * promise for the answer, since a command may finish on another thread.
 */
#include "desktop/command_table.h"

#include "desktop/command_context_fixture.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "config/app_config.h"
#include "desktop/desktop_test_fixture.h"

namespace orvexia {
namespace {

// The table's text form, one command a line, as both sides pin it.
std::vector<std::string> expected_table() {
    // The path starts from an environment variable, so the test run has to set
    // ORVEXIA_TEST_SOURCE_DIR to the source root.
    std::istringstream expected(
        testing::read_file(std::filesystem::path(std::getenv("ORVEXIA_TEST_SOURCE_DIR")) / "src" /
                           "desktop" / "testdata" / "command_table.txt"));
    std::vector<std::string> want;
    for (std::string line; std::getline(expected, line);) {
        // Blank lines and lines starting with "#" are skipped, so the pinned file can carry notes
        // without changing the comparison.
        if (!line.empty() && !line.starts_with("#"))
            want.push_back(line);
    }
    return want;
}

// Writes an entry in the pinned file's form. For sync_agent that gives "sync_agent task
// state/state url/t deviceId/t localIp/ot".
std::string describe(const CommandEntry& entry) {
    // Both arrays are indexed by the numeric value of their enum, so their order has to follow the
    // order in which Route and ArgKind declare their values. A kind added to the enum needs its
    // label at the same position here.
    static const char* routes[] = {"inline", "task"};
    static const char* kinds[] = {"t", "ot", "b", "ob", "p", "op", "app", "state"};
    std::string line = entry.name + " " + routes[static_cast<int>(entry.route)];
    for (const auto& a : entry.args)
        line += " " + a.key + "/" + kinds[static_cast<int>(a.kind)];
    return line;
}

class CommandTableTest : public ::testing::Test {
  protected:
    // Declared before the context because members are built in this order and destroyed in
    // reverse. The context is made from these fakes and must go first.
    testing::CommandContextFixture seams;
    std::unique_ptr<CommandContext> context = seams.context(new_runtime_ui_state(seams.clock));
    CommandContext& ctx = *context;
};

TEST_F(CommandTableTest, HasExactlyTheFortyOneCommandsWithTheirKeysAndRoutes) {
    const auto want = expected_table();
    std::vector<std::string> got;
    for (const auto& entry : build_command_table(ctx))
        got.push_back(describe(entry));
    // Compares order as well as content, so a command that has moved fails just like one that has
    // changed.
    EXPECT_EQ(got, want);
    // The count is checked apart from the file, so removing a command from both the table and the
    // file is still noticed.
    EXPECT_EQ(got.size(), 41u);
}

// Every malformed argument object is refused before the body runs, naming the
// key and the command, for every one of the 41 commands.
TEST_F(CommandTableTest, BadArgumentsAreRefusedForEveryCommand) {
    for (const auto& entry : build_command_table(ctx)) {
        // Points into entry.args, which stays alive for the whole pass of the loop. It remains
        // null for a command with only optional or context keys.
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
                // Optional and context kinds add no key, so `valid` ends up as the smallest object
                // the command accepts.
                default:
                    break;
            }
            const bool required =
                a.kind == ArgKind::text || a.kind == ArgKind::boolean || a.kind == ArgKind::port;
            // Keeps the first required key in declared order, since that is the one the reader
            // names when several are wrong. For isolate_network it is "state", because "uiState"
            // is a context key.
            if (required && first_required == nullptr)
                first_required = &a;
        }
        // Extra keys, the context keys included, are ignored.
        Json extra = valid;
        extra["unknownKey"] = 1;
        extra["app"] = "not an app";
        EXPECT_TRUE(read_command_args(entry, extra)) << entry.name;

        if (first_required == nullptr) {
            // With nothing required, an empty object must be enough. No refusal can be provoked by
            // a missing key, so the rest of the pass is skipped.
            EXPECT_TRUE(read_command_args(entry, Json::object())) << entry.name;
            continue;
        }
        const std::string prefix =
            "invalid args `" + first_required->key + "` for command `" + entry.name + "`: ";
        // Checks one refusal. The prefix must always match, while the reason is compared only when
        // `why` is given. A failed ASSERT leaves just this lambda, so the remaining payloads are
        // still tried.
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
        // An explicit null for a required key must read exactly like an absent key, down to the
        // error text.
        Json null_value = valid;
        null_value[first_required->key] = nullptr;
        refused(null_value, missing);
        Json wrong = valid;
        // Picks a value of the wrong type for the key: a number where text is expected, and the
        // string "true" for a boolean or a port, neither of which may be converted from text.
        wrong[first_required->key] = first_required->kind == ArgKind::text ? Json(5) : Json("true");
        refused(wrong, "");
        // A payload that is not an object at all is still reported under the first required key.
        refused(Json::array({1, 2}), "");
        refused(Json("text"), "");
    }
}

TEST_F(CommandTableTest, PortsAndOptionalsFollowTheirKinds) {
    const auto table = build_command_table(ctx);
    // The reference points into `table`, so the table is kept in a named variable for the length
    // of the test.
    const auto& wazuh = *std::find_if(table.begin(), table.end(), [](const auto& s) {
        return s.name == "apply_wazuh_manager_config";
    });
    const auto read = [&](Json payload) { return read_command_args(wazuh, payload); };
    // An absent optional port and one sent as null both read as empty, as the next two checks
    // show.
    EXPECT_EQ(read({{"host", "10.0.0.5"}, {"port", 1514}})->optional_port("authdPort"),
              std::nullopt);
    EXPECT_EQ(
        read({{"host", "h"}, {"port", 1514}, {"authdPort", nullptr}})->optional_port("authdPort"),
        std::nullopt);
    // 65535 is the largest value of an unsigned 16-bit integer and must pass unchanged.
    EXPECT_EQ(read({{"host", "h"}, {"port", 65535}})->port("port"), 65535);
    // Whole numbers outside 0 to 65535 are an "invalid value", while anything that is not a whole
    // number is an "invalid type". 1514.5 is thus refused for its type, not rounded.
    const std::pair<Json, std::string> bad_ports[] = {
        {70000, "invalid value: integer `70000`, expected u16"},
        {-1, "invalid value: integer `-1`, expected u16"},
        {"1515", "invalid type: string \"1515\", expected u16"},
        {1514.5, "invalid type: floating point `1514.5`, expected u16"},
        {true, "invalid type: boolean `true`, expected u16"},
    };
    for (const auto& [port, why] : bad_ports) {
        // The host is valid in each case, so the reader gets past it and the error is about the
        // port.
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
    // Replaces the endpoints with one whose placeholders must be filled in. The target and arch
    // stay those of the generated configuration, which the last check uses to build the expected
    // address.
    running.endpoints = {"https://updates.test/{{target}}/{{arch}}/m"};
    auto context = seams.context(new_runtime_ui_state(seams.clock), [&running] { return running; });
    std::vector<std::string> asked;
    // Stands in for the network: it records the address asked for and answers with a fixed
    // manifest.
    context->fetch_update_manifest =
        [&asked](const std::string& url) -> std::expected<std::optional<std::string>, std::string> {
        asked.push_back(url);
        return std::string(R"({"version":"9.0.0"})");
    };
    CommandDispatcher dispatcher(build_command_table(*context), seams.runtime,
                                 std::string(k_app_origin));
    std::promise<CommandResult> answer;
    dispatcher.invoke(
        CommandCall{"main", std::string(k_app_origin), "check_for_app_update", Json::object()},
        [&answer](auto result) { answer.set_value(std::move(result)); });
    // The command takes the task route, so its answer may come from another thread; get() waits
    // for it. Only then is `asked` read.
    auto result = answer.get_future().get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->value()["version"], "9.0.0");
    // Comparing the whole list also proves that the endpoint was asked exactly once.
    EXPECT_EQ(asked, std::vector<std::string>{"https://updates.test/" + running.target + "/" +
                                              running.arch + "/m"});
}

// The desktop-integration commands run their bodies (over fakes) for whatever
// the page sends: each call is answered once, with a value or an error text,
// and malformed arguments are refused naming the key.
TEST_F(CommandTableTest, DesktopIntegrationCommandsAnswerEveryPayload) {
    CommandDispatcher dispatcher(build_command_table(ctx), seams.runtime,
                                 std::string(k_app_origin));
    // Sends one call and waits for its answer. A promise accepts a single value, so a second
    // answer to the same call would throw from set_value.
    const auto call = [&](const std::string& name, const Json& args) {
        std::promise<CommandResult> answer;
        dispatcher.invoke(CommandCall{"main", std::string(k_app_origin), name, args},
                          [&answer](auto result) { answer.set_value(std::move(result)); });
        auto future = answer.get_future();
        // EXPECT is used because ASSERT returns without a value, which this lambda, having a
        // result to return, does not allow.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
        return future.get();
    };
    // A string of 1,048,576 characters, used both as a value and as a key to try very large input.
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
        // Of the commands listed, only the two setters declare "enabled"; the others take no
        // arguments from the page.
        const bool takes_enabled = name.starts_with("set_");
        for (const auto& payload : payloads) {
            const auto result = call(name, payload);
            // Cut to 60 characters so that a failure over the huge payloads stays readable.
            const std::string shown = payload.dump().substr(0, 60);
            if (result)
                continue;
            EXPECT_FALSE(result.error().empty()) << name << " " << shown;
            EXPECT_FALSE(result.error().starts_with("command "))
                << result.error();  // no body crashed
            // A wrong "startInTrayOnLogin" counts only for the command that declares it. With
            // "enabled" true and the string "true" beside it, set_autostart_enabled must refuse,
            // while set_autostart_start_in_tray ignores the extra key.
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
    // The calls from here on share the fakes' state, so their order matters: autostart is switched
    // on, read back as true, and read as false once the stabilize call has run, although that call
    // reports "no_kernel_ac".
    EXPECT_EQ(call("set_autostart_enabled", Json{{"enabled", true}}).value(), "ok");
    EXPECT_EQ(call("get_autostart_enabled", Json::object()).value(), true);
    EXPECT_EQ(call("stabilize_for_vanguard_reboot", Json::object()).value(), "no_kernel_ac");
    EXPECT_EQ(call("get_autostart_enabled", Json::object()).value(), false);
    // The fake relay refuses the relaunch, so the refusal text comes back as the call's error.
    // That is also why the loop above can call this command without ending the test process.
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

}  // namespace
}  // namespace orvexia
