/*
 * Builds the list of commands the page can call, tying a name to its argument kinds, its route and
 * the code that runs it. An entry holds either a plain body, which returns its answer directly, or
 * a coroutine that may wait and answers later. Small helpers at the top bring the different
 * results into one form: an error text stays an error, a value becomes JSON, and a portal answer
 * travels as text that is already encoded. Bodies and coroutines reach the process through the
 * context by reference, so the context has to outlive the table. The posture collector is put into
 * the context before any entry exists, because two of the tasks dereference it.
 */
#include "desktop/command_table.h"

#include "desktop/anticheat_coexistence.h"
#include "desktop/app_status.h"
#include "desktop/diagnostic_export.h"
#include "desktop/pdf_save.h"
#include "desktop/tray_picture.h"
#include "desktop/update_check.h"
#include "desktop/window_front.h"
#include "portal/credential_store.h"
#include "portal/device_identity.h"
#include "portal/enrollment.h"
#include "portal/portal_get.h"
#include "portal/portal_passthrough.h"
#include "portal/posture_sync.h"
#include "portal/wazuh_agent_config.h"
#include "posture/network_isolation.h"
#include "posture/posture_job.h"
#include "posture/usb_queue.h"
#include "posture/vuln_audit.h"
#include "wazuh/manager_config.h"
#include "wazuh/service_control.h"
#include "wazuh/wazuh_install.h"

namespace orvexia {
namespace {

using K = ArgKind;
using R = Route;

// A body's text result, or its error text.
CommandResult text_result(std::expected<std::string, std::string> r) {
    // The error is passed on unchanged, so the page sees the same words that the failing call
    // produced.
    if (!r)
        return std::unexpected(r.error());
    return std::move(*r);
}

// For calls that succeed without a value. Success becomes JSON null, which is still an answer and
// stays distinct from the error branch.
CommandResult null_result(std::expected<void, std::string> r) {
    if (!r)
        return std::unexpected(r.error());
    return nullptr;
}

// Keeps "no value" apart from "empty text": an empty optional becomes null, while an optional
// holding "" stays a string. Both branches name OrderedJson because the conditional operator needs
// one common type.
OrderedJson optional_text_json(const std::optional<std::string>& v) {
    return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

// The answer's text is written once, within its bound, and handed on as it is.
CommandResult portal_result(std::expected<PortalHttpResult, std::string> r) {
    if (!r)
        return std::unexpected(r.error());
    // A second point of failure: the request may have succeeded and its answer still not be
    // writable as text. That error reaches the page the same way as a failed request.
    auto text = portal_http_result_text(*r);
    if (!text)
        return std::unexpected(text.error());
    return CommandValue::encoded(std::move(*text));
}

// The task bodies. Each copies what it reads out of the arguments before its first
// wait; the context lives as long as the process.

Task<CommandResult> sync_agent_task(CommandContext& ctx, CommandArgs a) {
    // The seams live in the coroutine's frame, so they stay valid across the wait below. The
    // collector is dereferenced here without a check; build_command_table has filled it before
    // this task can be started.
    const SyncSeams seams{
        .portal = ctx.portal,
        .runtime = ctx.runtime,
        .posture = *ctx.posture,
        .host = ctx.host_info,
        .wazuh_service_running = [&ctx] { return get_wazuh_service_running_cmd(ctx.wazuh.tools); },
        .waits = ctx.runtime,
    };
    // These are owned strings, moved into the call below, so nothing in the sync depends on the
    // argument object.
    std::string url = a.text("url");
    std::string device_id = a.text("deviceId");
    std::optional<std::string> local_ip = a.optional_text("localIp");
    auto result = co_await run_agent_sync(seams, *ctx.state, std::move(url), std::move(device_id),
                                          std::move(local_ip));
    co_return portal_result(std::move(result));
}

// Takes the credentials by value, already loaded by the caller. The coroutine's frame owns them,
// so clearing the stored ones afterwards does not change what this call signs with.
Task<CommandResult> unregister_agent_task(CommandContext& ctx, CommandArgs a,
                                          std::optional<PortalCredentials> credentials) {
    std::string url = a.text("url");
    std::string device_id = a.text("deviceId");
    // The lambda captures the locals by reference. That holds because they sit in the coroutine's
    // frame, which stays suspended at this wait until the offloaded call has finished.
    auto result = co_await ctx.runtime.offload(
        [&] { return unregister_agent(ctx.portal, url, device_id, credentials); });
    co_return portal_result(std::move(result));
}

// The runtime is passed twice because it fills two roles, as it does for `runtime` and `waits` in
// the sync's seams.
Task<CommandResult> post_wazuh_agent_config_task(CommandContext& ctx, CommandArgs a) {
    std::string url = a.text("url");
    std::string device_id = a.text("deviceId");
    auto result = co_await post_wazuh_agent_config(ctx.runtime, ctx.portal, ctx.runtime,
                                                   std::move(url), std::move(device_id));
    co_return portal_result(std::move(result));
}

// The resolver's answer goes into the sources unopened, either a path or an error text. A bundled
// installer that cannot be found therefore does not end the command here; install_wazuh_agent
// receives the error along with the optional download URL.
Task<CommandResult> install_wazuh_agent_task(CommandContext& ctx, CommandArgs a) {
    // Resolving the resource reads the executable's path: quick, and no tool.
    InstallerSources sources{ctx.resolve_wazuh_installer(), ctx.folders, ctx.installer_downloader,
                             ctx.env};
    std::string manager = a.text("managerIp");
    std::string key = a.text("agentKey");
    std::optional<std::string> url = a.optional_text("msiDownloadUrl");
    auto done = co_await install_wazuh_agent(ctx.wazuh, std::move(sources), ctx.runtime,
                                             std::move(manager), std::move(key), std::move(url));
    co_return text_result(std::move(done));
}

Task<CommandResult> posture_snapshot_task(CommandContext& ctx, CommandArgs) {
    // Uses the same collector as the sync, so a snapshot asked for during a sync shares its
    // collection instead of starting a second one.
    auto snapshot = co_await get_security_posture_snapshot(*ctx.posture);
    if (!snapshot)
        co_return std::unexpected(snapshot.error());
    co_return to_ordered_json(*snapshot);
}

Task<CommandResult> isolate_network_task(CommandContext& ctx, CommandArgs a) {
    // "state" is the page's own boolean here. The shared UI state is declared under "uiState" for
    // this command and comes from the context, not from the arguments.
    const bool isolate = a.boolean("state");
    auto result = co_await isolate_network(ctx.runtime, ctx.state, isolate, ctx.wazuh_manager_ipv4,
                                           ctx.runner);
    co_return text_result(std::move(result));
}

Task<CommandResult> stabilize_for_vanguard_reboot_task(CommandContext& ctx, CommandArgs) {
    // Kept as a local of the coroutine, so the seams outlast the wait on the next line.
    const CoexistenceSeams seams{ctx.autostart, ctx.elevation.elevation, ctx.audit};
    auto result = co_await stabilize_for_vanguard_reboot(ctx.runtime, seams);
    co_return text_result(std::move(result));
}

}  // namespace

// Takes the context as non-const because it may add the posture collector to it. The local names
// `portal`, `wazuh` and `autostart` below are references to objects the context refers to, not
// copies, so lambdas that capture them stay valid after this function returns, as long as those
// objects live.
std::vector<CommandEntry> build_command_table(CommandContext& ctx) {
    // Made only when the caller gave none, so a test can supply its own collector, and building a
    // second table over the same context reuses the first collector.
    if (!ctx.posture) {
        // The seams come first because the collector is constructed from them. The context holds
        // both, so the seams remain for as long as it keeps the collector.
        ctx.posture_seams = std::make_shared<PostureSeams>(
            PostureSeams{ctx.runner, ctx.clock, ctx.folders, ctx.err});
        ctx.posture = std::make_shared<PostureCollector>(ctx.runtime, *ctx.posture_seams);
    }
    std::vector<CommandEntry> t;
    // Registers a plain body. The task slot of the entry stays empty, whichever route is given.
    const auto add = [&](std::string name, std::vector<ArgDef> args, Route route,
                         CommandBody body) {
        t.push_back(CommandEntry{std::move(name), std::move(args), route, std::move(body)});
    };
    // Registers a coroutine. The route is fixed to task and the plain body is left empty, the
    // reverse of `add`. It takes a function pointer, so a coroutine given here cannot carry
    // captures that might die before it resumes.
    const auto add_task = [&](std::string name, std::vector<ArgDef> args,
                              Task<CommandResult> (*body)(CommandContext&, CommandArgs)) {
        // This lambda is an ordinary function that starts the coroutine and returns it. The
        // context reference and the moved arguments become parameters in the coroutine's own
        // frame, so later steps do not read the lambda's captures.
        TaskBody task = [&ctx, body](CommandArgs a) { return body(ctx, std::move(a)); };
        t.push_back(CommandEntry{std::move(name), std::move(args), R::task, {}, std::move(task)});
    };

    // Portal and device identity.
    const PortalSeams& portal = ctx.portal;
    // Keys of kind `state` or `app` are declared so that the table lists them, but the bodies take
    // those objects from the context. Whatever the page sends under them is ignored.
    add_task("sync_agent",
             {{"state", K::state},
              {"url", K::text},
              {"deviceId", K::text},
              {"localIp", K::optional_text}},
             sync_agent_task);
    // The one-shot portal commands block for their transfer from start to end, so
    // their whole body runs on the blocking pool.
    add("enroll_agent",
        {{"url", K::text},
         {"enrollmentToken", K::text},
         {"hostname", K::text},
         {"hardwareId", K::optional_text},
         {"displayName", K::optional_text}},
        R::task, [&portal](const CommandArgs& a) -> CommandResult {
            // The two optional texts are handed on as optionals, so leaving out "hardwareId" or
            // "displayName" is not the same as sending an empty string.
            return portal_result(enroll_agent(portal, a.text("url"), a.text("enrollmentToken"),
                                              a.text("hostname"), a.optional_text("hardwareId"),
                                              a.optional_text("displayName")));
        });
    // With `jsonBody` the page reads the body as JSON: a body that is JSON comes as
    // the answer's "json" value, parsed once by the page with the answer.
    add("portal_http_get",
        {{"url", K::text}, {"deviceId", K::optional_text}, {"jsonBody", K::optional_boolean}},
        R::task, [&portal](const CommandArgs& a) -> CommandResult {
            auto r = portal_http_get(portal, a.text("url"), a.optional_text("deviceId"));
            // One test covers two cases: a failed request, which portal_result turns into its
            // error, and a call that did not ask for JSON. A missing "jsonBody" counts as false.
            // After this line `r` is known to hold an answer.
            if (!r || !a.optional_boolean("jsonBody").value_or(false))
                return portal_result(std::move(r));
            auto text = portal_http_result_json_text(*r);
            if (!text)
                return std::unexpected(text.error());
            return CommandValue::encoded(std::move(*text));
        });
    add("verify_agent_registration", {{"url", K::text}}, R::task,
        [&portal](const CommandArgs& a) -> CommandResult {
            return portal_result(verify_agent_registration(portal, a.text("url")));
        });
    // The credentials it signs with are read as the call arrives, before the
    // task starts: a de-enrolment asks for the unregistration and clears them
    // right after, without waiting for it.
    t.push_back(CommandEntry{
        "unregister_agent",
        {{"url", K::text}, {"deviceId", K::text}},
        R::task,
        {},
        [&ctx](CommandArgs a) {
            // The result is optional and is not checked here. When no credentials are stored the
            // task still starts, and unregister_agent is given the empty value.
            auto credentials = load_portal_credentials(ctx.portal.folders, ctx.portal.protector);
            return unregister_agent_task(ctx, std::move(a), std::move(credentials));
        }});
    add("portal_http_post_json", {{"url", K::text}, {"body", K::text}}, R::task,
        [&portal](const CommandArgs& a) -> CommandResult {
            return portal_result(portal_http_post_json(portal, a.text("url"), a.text("body")));
        });
    add("portal_http_client_api",
        {{"url", K::text},
         {"method", K::text},
         {"body", K::optional_text},
         {"managerToken", K::optional_text}},
        R::task, [&portal](const CommandArgs& a) -> CommandResult {
            return portal_result(portal_http_client_api(portal, a.text("url"), a.text("method"),
                                                        a.optional_text("body"),
                                                        a.optional_text("managerToken")));
        });
    add_task("post_wazuh_agent_config", {{"url", K::text}, {"deviceId", K::text}},
             post_wazuh_agent_config_task);
    add("get_local_ipv4", {}, R::inline_call, [&ctx](const CommandArgs&) -> CommandResult {
        // A machine for which no address is found answers null, not an error.
        return optional_text_json(get_local_ipv4(ctx.host_info));
    });
    add("get_hardware_id", {}, R::inline_call, [&ctx](const CommandArgs&) -> CommandResult {
        return text_result(get_hardware_id(ctx.runner));
    });
    add("get_computer_hostname", {}, R::inline_call, [&ctx](const CommandArgs&) -> CommandResult {
        return get_computer_hostname(ctx.host_info);
    });
    add("mirror_portal_device_id",
        {{"deviceId", K::optional_text}, {"agentSyncUrl", K::optional_text}}, R::inline_call,
        [&ctx, &portal](const CommandArgs& a) -> CommandResult {
            // Both values are optional, so a call with neither passes the argument check and
            // reaches this function with two empty optionals.
            return null_result(mirror_portal_device_id(portal.folders, ctx.runner, ctx.audit_sink,
                                                       a.optional_text("deviceId"),
                                                       a.optional_text("agentSyncUrl")));
        });
    add("store_portal_agent_secret", {{"secretB64", K::optional_text}}, R::inline_call,
        [&portal](const CommandArgs& a) -> CommandResult {
            return null_result(store_portal_agent_secret(portal.folders, portal.protector,
                                                         a.optional_text("secretB64")));
        });
    add("store_manager_session_token", {{"token", K::optional_text}}, R::inline_call,
        [&portal](const CommandArgs& a) -> CommandResult {
            return null_result(store_manager_session_token(portal.folders, portal.protector,
                                                           a.optional_text("token")));
        });
    add("read_manager_session_token", {}, R::inline_call,
        [&portal](const CommandArgs&) -> CommandResult {
            // A missing token is an ordinary answer, null, so the page can ask without handling an
            // error.
            return optional_text_json(read_manager_session_token(portal.folders, portal.protector));
        });

    // Wazuh agent.
    const WazuhSystem& wazuh = ctx.wazuh;
    add_task("install_wazuh_agent",
             {{"app", K::app},
              {"managerIp", K::text},
              {"agentKey", K::text},
              {"msiDownloadUrl", K::optional_text}},
             install_wazuh_agent_task);
    // Off the window's thread: it may wait for another Wazuh operation's lock,
    // and a restart pauses 2 s.
    add("apply_wazuh_manager_config",
        {{"host", K::text},
         {"port", K::port},
         {"authdPort", K::optional_port},
         {"wazuhAgentName", K::optional_text},
         {"enrollmentPassword", K::optional_text}},
        R::task, [&wazuh](const CommandArgs& a) -> CommandResult {
            // "port" must be present and fit 16 bits, while "authdPort" may be left out or null.
            // For example, a port of 65535 is accepted and 70000 is refused before this body runs.
            auto done = apply_wazuh_manager_config(
                wazuh.program_files, wazuh.tools, wazuh.clock, a.text("host"), a.port("port"),
                a.optional_port("authdPort"), a.optional_text("wazuhAgentName"),
                a.optional_text("enrollmentPassword"));
            if (!done)
                return std::unexpected(done.error());
            return *done;
        });
    add("get_wazuh_service_running_cmd", {}, R::inline_call,
        [&wazuh](const CommandArgs&) -> CommandResult {
            return get_wazuh_service_running_cmd(wazuh.tools);
        });
    add("should_run_wazuh_background_cmd", {}, R::inline_call,
        [&ctx](const CommandArgs&) -> CommandResult {
            return boot_safe_gate(ctx.autostart_registration);
        });
    add("ensure_wazuh_service_running_cmd", {}, R::inline_call,
        [&ctx](const CommandArgs&) -> CommandResult {
            // The gate is passed as a callable, not as a ready boolean, so its answer is taken
            // when the callee asks for it. It is the same check that
            // should_run_wazuh_background_cmd reports to the page.
            const auto gate = [&ctx] { return boot_safe_gate(ctx.autostart_registration); };
            auto running = ensure_wazuh_service_running_cmd(ctx.wazuh.tools, gate);
            if (!running)
                return std::unexpected(running.error());
            return *running;
        });

    // Local posture and devices.
    add("run_vuln_audit", {}, R::inline_call, [&ctx](const CommandArgs&) -> CommandResult {
        return to_ordered_json(run_vuln_audit(ctx.runner, ctx.clock, ctx.err));
    });
    add_task("get_security_posture_snapshot", {{"state", K::state}}, posture_snapshot_task);
    add("get_usb_status", {{"state", K::state}}, R::inline_call,
        [&ctx](const CommandArgs&) -> CommandResult {
            // Reads the shared UI state, the same object that set_usb_monitor_enabled is given
            // below.
            auto status = get_usb_status(*ctx.state);
            if (!status)
                return std::unexpected(status.error());
            return to_ordered_json(*status);
        });
    add("set_usb_monitor_enabled", {{"state", K::state}, {"enabled", K::boolean}}, R::inline_call,
        [&ctx](const CommandArgs& a) -> CommandResult {
            return set_usb_monitor_enabled(*ctx.state, a.boolean("enabled"), ctx.clock);
        });
    add_task("isolate_network", {{"uiState", K::state}, {"state", K::boolean}},
             isolate_network_task);

    // Application core.
    add("audit_log_client", {{"level", K::text}, {"category", K::text}, {"message", K::text}},
        R::inline_call, [&ctx](const CommandArgs& a) -> CommandResult {
            // The call returns nothing to report, so the page gets null as a plain
            // acknowledgement.
            audit_log_client(ctx.audit, a.text("level"), a.text("category"), a.text("message"));
            return nullptr;
        });
    add("get_boot_safe_mode", {}, R::inline_call,
        [](const CommandArgs&) -> CommandResult { return boot_safe_mode(); });
    add("set_minimize_to_tray", {{"state", K::state}, {"enabled", K::boolean}}, R::inline_call,
        [&ctx](const CommandArgs& a) -> CommandResult {
            // Relaxed order is enough for a flag that stands alone: the store is atomic but orders
            // no other memory. Code that publishes further data along with this flag would need a
            // stronger order.
            ctx.state->minimize_to_tray.store(a.boolean("enabled"), std::memory_order_relaxed);
            return "ok";
        });

    // Desktop integration.
    const AutostartSeams& autostart = ctx.autostart;
    add("get_autostart_enabled", {}, R::inline_call,
        [&autostart](const CommandArgs&) -> CommandResult {
            return get_autostart_enabled(autostart);
        });
    add("set_autostart_enabled",
        {{"app", K::app}, {"enabled", K::boolean}, {"startInTrayOnLogin", K::optional_boolean}},
        R::inline_call, [&ctx, &autostart](const CommandArgs& a) -> CommandResult {
            // The hook that drops the desktop framework's own logon entry goes along with both
            // autostart setters, so either one can keep a single entry in force.
            return text_result(set_autostart_enabled(autostart, ctx.disable_framework_autostart,
                                                     a.boolean("enabled"),
                                                     a.optional_boolean("startInTrayOnLogin")));
        });
    add("get_autostart_start_in_tray", {}, R::inline_call,
        [&autostart](const CommandArgs&) -> CommandResult {
            return get_autostart_start_in_tray(autostart);
        });
    add("set_autostart_start_in_tray", {{"app", K::app}, {"enabled", K::boolean}}, R::inline_call,
        [&ctx, &autostart](const CommandArgs& a) -> CommandResult {
            return text_result(set_autostart_start_in_tray(
                autostart, ctx.disable_framework_autostart, a.boolean("enabled")));
        });
    add("get_elevation_status", {}, R::inline_call, [&ctx](const CommandArgs&) -> CommandResult {
        return get_elevation_status(ctx.elevation.elevation);
    });
    add("request_admin_relaunch", {}, R::inline_call, [&ctx](const CommandArgs&) -> CommandResult {
        AdminRelaunch answer = request_admin_relaunch(ctx.elevation);
        // Three outcomes lead to three different ends: "already_elevated" is a normal answer, a
        // refusal becomes the call's error with its own text, and a started copy leaves the switch
        // to end this process.
        switch (answer.outcome) {
            case AdminRelaunch::Outcome::already_elevated:
                return text_result(std::string("already_elevated"));
            case AdminRelaunch::Outcome::refused:
                return std::unexpected(std::move(answer.refusal));
            case AdminRelaunch::Outcome::started:
                break;
        }
        // The elevated copy takes over: this call is never answered.
        end_process_after_relay(*ctx.state, ctx.audit);
    });
    add("get_anticheat_coexistence_status", {}, R::inline_call,
        [&autostart](const CommandArgs&) -> CommandResult {
            return get_anticheat_coexistence_status(autostart.drive);
        });
    add_task("stabilize_for_vanguard_reboot", {}, stabilize_for_vanguard_reboot_task);
    add("set_app_status", {{"state", K::state}, {"status", K::text}}, R::inline_call,
        [&ctx](const CommandArgs& a) -> CommandResult {
            // The icon decoder goes in as a function of the status level, so an icon is decoded
            // only when set_app_status calls for it.
            const AppStatusSeams seams{ctx.panic_log, ctx.err,
                                       [](StatusLevel level) { return decode_tray_icon(level); }};
            return set_app_status(seams, *ctx.state, a.text("status"));
        });
    add("show_main_window", {{"app", K::app}}, R::inline_call,
        [&ctx](const CommandArgs&) -> CommandResult {
            // The window pointer may be null when the main window does not exist. It is passed as
            // it is, and the answer is "ok" in either case.
            show_main_window(ctx.main_window, ctx.events);
            return "ok";
        });
    // One blocking request from start to end.
    add("check_for_app_update", {{"app", K::app}}, R::task,
        [&ctx](const CommandArgs&) -> CommandResult {
            // An empty std::function throws when called, so a context without an updater falls
            // back to default settings. The settings are fetched on each call, which lets a
            // changed configuration take effect without rebuilding the table.
            auto update = check_for_app_update(ctx.updater ? ctx.updater() : UpdaterSettings{},
                                               ctx.fetch_update_manifest);
            if (!update)
                return std::unexpected(update.error());
            // The result has two layers: the outer one tells whether the check worked, the inner
            // one whether there is an update. No update is a success and answers null; only a
            // failed check is an error.
            if (!*update)
                return nullptr;
            return to_ordered_json(**update);
        });
    add("export_system_diagnostic", {}, R::inline_call,
        [&ctx](const CommandArgs&) -> CommandResult {
            const DiagnosticSeams seams{ctx.folders, ctx.autostart_registration, ctx.runner,
                                        ctx.autostart.drive};
            return to_ordered_json(export_system_diagnostic(seams));
        });
    add("save_logs_pdf", {{"path", K::text}, {"contentsB64", K::text}}, R::inline_call,
        [&ctx](const CommandArgs& a) -> CommandResult {
            // The page chooses the path, but the list of paths the save dialog returned goes along
            // with it, so the path can be held against that list.
            return null_result(
                save_logs_pdf(ctx.save_dialog_paths, a.text("path"), a.text("contentsB64")));
        });
    // The order of the entries is the order of the calls above. The test compares the table with
    // its pinned text line by line, so moving a command also means moving its line there.
    return t;
}

}  // namespace orvexia
