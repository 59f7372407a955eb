/*
 * Gets the agent's service running at program start and installs the agent when the service is
 * missing. The detached thread waits, tries to start the service and, outside boot-safe mode,
 * looks for it twice before it hands the resolved installer to install_wazuh_msi. That function
 * passes the file through a size check and the verifier, then runs msiexec; after a success the
 * service is started again. Failures travel back as text and end as lines on `err`, except that of
 * the last start, which is dropped.
 */
#include "wazuh/boot_check.h"

#include <mutex>

#include <fmt/format.h>

#include "core/worker.h"
#include "wazuh/operation_lock.h"
#include "wazuh/service_control.h"

namespace orvexia {
namespace {

void write_line(std::ostream& err, const std::string& line) {
    // Text and newline are joined first and go out as one insertion; the flush makes the line show
    // at once.
    err << (line + "\n") << std::flush;
}

}  // namespace

std::expected<void, std::string> install_wazuh_msi(const WazuhSystem& system,
                                                   const std::filesystem::path& installer) {
    // Taken before the service query and held until msiexec has ended, so no other holder of the
    // lock can install in between.
    std::lock_guard lock(wazuh_operation_lock());
    if (wazuh_service_installed(system.tools))
        return {};
    const WazuhInstallation installation;
    std::error_code ec;
    const bool is_file = std::filesystem::is_regular_file(installer, ec);
    const auto size = is_file ? std::filesystem::file_size(installer, ec) : 0;
    // 99,999 bytes are refused and 100,000 pass. On failure file_size returns the largest possible
    // value, which would pass the size test, so `ec` has to be tested too.
    if (!is_file || ec || size < k_boot_installer_min_bytes) {
        // This build carries no installer: the activation downloads one.
        return std::unexpected(
            std::string("Липсва валиден wazuh-agent.msi в папката resources до програмата (тази "
                        "компилация не го съдържа; при активиране инсталаторът се изтегля от "
                        "хранилището с пакети на Wazuh)."));
    }
    // Held from the check until msiexec has ended, so what was checked is what runs.
    auto held = HeldFile::open(installer);
    if (!held)
        return std::unexpected("installer verification failed: " + held.error());
    if (auto verified = system.verifier.verify(*held); !verified) {
        return std::unexpected("installer verification failed: " + verified.error());
    }
    ProcessRequest request;
    request.tool = tool::msiexec;
    request.args = {"/i", held->launch_path().string(), "/qn", "/norestart"};
    request.inherit_streams = true;
    request.timeout = std::chrono::minutes(15);
    auto out = system.tools.run(request);
    if (!out)
        return std::unexpected(out.error());
    if (!out->success()) {
        return std::unexpected(
            fmt::format("msiexec завърши с код {}", out->exit_code.value_or(-1)));
    }
    return {};
}

void wazuh_boot_check(const WazuhSystem& system, AuditLog& audit, std::ostream& err,
                      const WazuhBootCheckInputs& inputs) {
    system.clock.sleep_for(inputs.delay);
    auto ensured = ensure_wazuh_service_started(system.tools);
    // An error is reported, true is logged, and false, the result for a missing service, passes
    // silently. None of the three ends the check.
    if (!ensured) {
        write_line(err, "[orvexia] ensure WazuhSvc: " + ensured.error());
    } else if (*ensured) {
        audit.append("INFO", "wazuh", "WazuhSvc running or started at boot");
    }
    if (inputs.boot_safe)
        return;
    if (wazuh_service_installed(system.tools))
        return;
    // An installation may be under way; look again before installing.
    system.clock.sleep_for(std::chrono::seconds(10));
    if (wazuh_service_installed(system.tools))
        return;
    if (!inputs.installer) {
        write_line(err, "[orvexia] Could not resolve bundled wazuh-agent.msi: " +
                            inputs.installer.error());
        return;
    }
    if (auto installed = install_wazuh_msi(system, *inputs.installer); !installed) {
        write_line(err, "[orvexia] Wazuh agent MSI install failed: " + installed.error());
        return;
    }
    (void)ensure_wazuh_service_started(system.tools);
}

void spawn_wazuh_boot_check(const WazuhSystem& system, AuditLog& audit, std::ostream& err,
                            WazuhBootCheckInputs inputs) {
    // `system` is copied and `inputs` moved into the thread, but `audit` and `err` are held by
    // reference and must outlive it.
    spawn_detached("wazuh-boot", [system, &audit, &err, inputs = std::move(inputs)] {
        wazuh_boot_check(system, audit, err, inputs);
    });
}

}  // namespace orvexia
