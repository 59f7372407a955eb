#include "portal/background_sync.h"

#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <optional>

#include "core/panic.h"
#include "core/runtime_state.h"
#include "core/task_runtime.h"
#include "platform/file_io.h"
#include "portal/credential_store.h"
#include "portal/device_identity.h"
#include "portal/posture_sync.h"
#include "posture/posture_job.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

// One mirror file as the background sync reads it: its UTF-8 text, or why a file
// that is there was not read (longer than `max_bytes`, not the regular file the
// window wrote: a planted link is not followed, not UTF-8), or neither when no
// file is there, which alone means the window never wrote it.
struct MirrorFile {
    std::optional<std::string> text = std::nullopt;
    std::optional<std::string> refusal = std::nullopt;
};

MirrorFile read_mirror_file(const std::filesystem::path& path, std::size_t max_bytes) {
    auto text = read_regular_file(path, max_bytes);
    if (text && !is_valid_utf8(*text))
        return {.refusal = "stream did not contain valid UTF-8"};
    if (text)
        return {.text = std::move(*text)};
    std::error_code ec;
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
        return {};
    return {.refusal = std::move(text.error())};
}

}  // namespace

std::string utf8_first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return std::string(text.substr(0, i));
}

std::unique_ptr<TaskRuntime> make_background_sync_runtime() {
    return std::make_unique<TaskRuntime>(1, 8);
}

int run_background_sync(const BackgroundSyncSeams& seams) {
    AuditLog& audit = seams.audit;
    std::ostream& err = seams.err;
    const auto warn = [&audit](std::string_view message) {
        audit.append("WARN", "portal_sync", message);
    };
    if (auto init = audit.init(); !init)
        err << "[orvexia] audit_file_log init failed: " << init.error() << std::endl;
    audit.append("INFO", "lifecycle", "background_portal_posture_sync (--orvexia-background-sync)");

    auto dir = data_folder(seams.portal.folders);
    if (!dir) {
        err << "[orvexia] background sync: LOCALAPPDATA missing" << std::endl;
        return k_background_sync_no_folder;
    }

    const auto refused = [&warn](std::string_view file, std::string_view reason) {
        warn(fmt::format("background sync skipped: cannot read {}: {}", file, reason));
    };
    const MirrorFile id_file =
        read_mirror_file(*dir / k_device_id_file, k_device_id_file_max_bytes);
    if (id_file.refusal) {
        refused(k_device_id_file, *id_file.refusal);
        return k_background_sync_ok;
    }
    if (!id_file.text) {
        warn(
            "background sync skipped: no portal-device-id.txt (device not enrolled on this "
            "profile)");
        return k_background_sync_ok;
    }
    const std::string device_id = trim_unicode(*id_file.text);
    if (device_id.empty()) {
        warn("background sync skipped: empty portal device id");
        return k_background_sync_ok;
    }
    const MirrorFile url_file = read_mirror_file(*dir / k_sync_url_file, k_sync_url_file_max_bytes);
    if (url_file.refusal) {
        refused(k_sync_url_file, *url_file.refusal);
        return k_background_sync_ok;
    }
    if (!url_file.text) {
        warn(
            "background sync skipped: no portal-agent-sync-url.txt \u2014 open the app once after "
            "update to refresh");
        return k_background_sync_ok;
    }
    const std::string url = trim_unicode(*url_file.text);
    if (url.empty())
        return k_background_sync_ok;
    register_sync_url_password(url);

    const std::optional<std::string> local_ip = get_local_ipv4(seams.host);
    const Clock& clock = seams.portal.clock;
    RuntimeUiStateHandle state = new_runtime_ui_state(clock);

    std::unique_ptr<TaskRuntime> runtime;
    try {
        runtime = seams.make_runtime();
    } catch (const std::exception& e) {
        err << "[orvexia] background sync: failed to build the async runtime: " << e.what()
            << std::endl;
        return k_background_sync_no_runtime;
    }

    const PostureSeams posture_seams{seams.runner, clock, seams.portal.folders, err};
    PostureCollector posture(*runtime, posture_seams);
    const SyncSeams sync{
        .portal = seams.portal,
        .runtime = *runtime,
        .posture = posture,
        .host = seams.host,
        .wazuh_service_running = seams.wazuh_service_running,
        .waits = seams.waits ? *seams.waits : *runtime,
    };

    using Outcome = std::expected<PortalHttpResult, std::string>;
    Outcome outcome = std::unexpected(std::string("sync task panicked"));
    try {
        outcome = runtime->block_on(run_agent_sync(sync, *state, url, device_id, local_ip));
    } catch (...) {
        // Reported as the panic it is; the mode still ends with its exit code.
        report_panic(panic_info_from_current_exception(std::source_location::current()));
    }
    runtime.reset();

    if (!outcome) {
        audit.append("ERROR", "portal_sync", "background sync: " + outcome.error());
        return k_background_sync_failed;
    }
    const std::string status = std::to_string(outcome->status);
    if (outcome->status >= 200 && outcome->status <= 299) {
        audit.append("INFO", "portal_sync", "background sync ok HTTP " + status);
        return k_background_sync_ok;
    }
    // The body is cut as the log writes it, after its secrets are blanked: cut
    // first, a secret reaching over the cut would keep the part before it.
    constexpr std::size_t k_body_chars = 240;
    const std::string body = audit_visible_start(outcome->body, 4 * k_body_chars);
    warn("background sync HTTP " + status + " body=" + utf8_first_chars(body, k_body_chars));
    return k_background_sync_failed;
}

}  // namespace orvexia
