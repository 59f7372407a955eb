/*
 * Builds a CommandContext from the members declared here and those inherited from DesktopFixture.
 * Several members are constructed from earlier ones, so their declaration order is also their
 * dependency order. The installer resolver and the audit sink reach back into the fixture through
 * `this`, so the fixture must outlive whatever calls them.
 */
#pragma once

// Test-only: the command bodies' context over fakes (the desktop integration's
// from DesktopFixture), for the table's tests and for bodies that need no real
// seam. The real wiring's context has its own tests in app/.

#include <memory>

#include "core/audit_log.h"
#include "core/panic_log.h"
#include "core/runtime_state.h"
#include "core/task_runtime.h"
#include "desktop/command_table.h"
#include "desktop/desktop_test_fixture.h"
#include "desktop/page_grant.h"
#include "platform/clock.h"
#include "platform/data_protector.h"
#include "platform/host_info.h"
#include "portal/portal_seams.h"
#include "testing/no_host_info.h"
#include "wazuh/installer_download.h"
#include "wazuh/installer_verifier.h"
#include "wazuh/program_files.h"
#include "wazuh/wazuh_system.h"

namespace orvexia::testing {

// No program-files folders, no installer passes, no download answers: the
// Wazuh bodies fail at their first step.
class NoProgramFiles final : public ProgramFilesFolders {
  public:
    std::optional<std::filesystem::path> program_files_x86() const override { return std::nullopt; }
    std::optional<std::filesystem::path> program_files() const override { return std::nullopt; }
};
class RefusingVerifier final : public InstallerVerifier {
  public:
    std::expected<void, std::string> verify(const HeldFile&) override {
        return std::unexpected(std::string("no installer passes in this test"));
    }
};
class NoDownloads final : public InstallerDownloader {
  public:
    std::expected<DownloadReply, std::string> get(const std::string&, const std::filesystem::path&,
                                                  std::uintmax_t) override {
        return std::unexpected(std::string("no downloads in this test"));
    }
};

struct CommandContextFixture : DesktopFixture {
    // A context over these seams; `updater` as the wiring's (none: no endpoint).
    std::unique_ptr<CommandContext> context(RuntimeUiStateHandle state,
                                            std::function<UpdaterSettings()> updater = {}) {
        // Plain new instead of make_unique, because designated initializers have to stand in the
        // braces that build the aggregate itself. They must also follow the order in which
        // CommandContext declares its fields.
        return std::unique_ptr<CommandContext>(new CommandContext{
            .state = std::move(state),
            .clock = clock,
            .audit = audit,
            .autostart_registration = autostart_registration,
            .runtime = runtime,
            .runner = runner,
            .folders = folders,
            .env = env,
            .err = err,
            .wazuh = wazuh,
            .installer_downloader = downloader,
            .resolve_wazuh_installer = [this] { return dir / "wazuh-agent.msi"; },
            .portal = portal,
            .host_info = host_info,
            .audit_sink = audit_sink,
            .autostart = autostart,
            .elevation = elevation_seams,
            .panic_log = panic_log,
            .updater = std::move(updater),
            .fetch_update_manifest =
                [](const std::string&) -> std::expected<std::optional<std::string>, std::string> {
                // Answers with an error, which a caller can tell apart from a successful reply
                // whose optional is empty.
                return std::unexpected(std::string("no update endpoint in this test"));
            },
            .save_dialog_paths = save_dialog_paths,
        });
    }

    ManualClock clock;
    AuditLog audit{folders, clock};
    PanicLog panic_log{folders};
    // Writes to `audit` through `this`, so a copy handed to a context or client works only while
    // this fixture is alive.
    const AuditSink audit_sink = [this](std::string_view level, std::string_view category,
                                        std::string_view message) {
        audit.append(level, category, message);
    };
    RegistryAutostart autostart_registration{autostart};
    NoProgramFiles program_files;
    RefusingVerifier verifier;
    // Separate from the inherited `runner`, so processes started through one are not mixed up with
    // those of the other.
    FakeProcessRunner agent_tools;
    // Takes the fakes above it, which must stay declared before it to be constructed in time.
    const WazuhSystem wazuh{runner, agent_tools, clock, program_files, verifier};
    NoDownloads downloader;
    TlsNotices notices;
    const PortalClientContext client{env, audit_sink, [](std::string_view) {}, notices};
    // The key path lies in the fixture's own directory. `portal` dereferences this pointer in its
    // initializer, so the protector must be created first.
    const std::unique_ptr<DataProtector> protector = make_data_protector(dir / "key");
    const PortalSeams portal{client, folders, *protector, clock};
    NoHostInfo host_info;
    SaveDialogPaths save_dialog_paths;
    // Declared last and therefore destroyed first, while the members that its work may refer to
    // still exist.
    TaskRuntime runtime{2, 8};
};

}  // namespace orvexia::testing
