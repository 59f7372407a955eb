#include "wazuh/wazuh_install.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <fmt/format.h>

#include "core/secrets.h"
#include "platform/agent_files.h"
#include "platform/os_error.h"
#include "platform/owner_only_folder.h"
#include "text/base64.h"
#include "text/hex.h"
#include "text/lower.h"
#include "text/trim.h"
#include "wazuh/manager_host.h"
#include "wazuh/operation_lock.h"
#include "wazuh/program_files.h"
#include "wazuh/regex.h"
#include "wazuh/service_control.h"

namespace orvexia {
namespace {

// msiexec may take minutes; the other tools have the runner's default.
constexpr std::chrono::minutes k_msiexec_timeout{15};

bool is_base64(std::string_view key) {
    if (key.empty() || key.size() % 4 != 0)
        return false;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0)
            return false;  // padding only at the end
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    return padding <= 2;
}

// An agent key is the Base64 of "ID NAME IP KEY": the tool that imports it, or
// the agent later, may print what it decoded, so the key itself (the last field)
// is a secret too, in either letter case when it is hex, as the agent's keys are.
void register_agent_key(std::string_view key) {
    register_secret(key);
    auto decoded = base64_decode_strict(key);
    if (!decoded)
        return;
    const std::string_view text = *decoded;
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end != std::string_view::npos) {
        const std::size_t begin = text.find_last_of(" \t\r\n", end) + 1;  // 0 when none
        std::string field(text.substr(begin, end + 1 - begin));
        register_secret(field);
        if (std::all_of(field.begin(), field.end(),
                        [](char c) { return hex_digit_value(c) >= 0; })) {
            for (char& c : field)
                c = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
            register_secret(field);
            field = to_lower_ascii(field);
            register_secret(field);
        }
        wipe_secret_bytes(field.data(), field.size());
    }
    wipe_secret_bytes(decoded->data(), decoded->size());
}

std::string redact(std::string text, std::string_view secret) {
    if (secret.empty())
        return text;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
        text.replace(at, secret.size(), "[REDACTED]");
    }
    return text;
}

ProcessRequest service_request(const char* verb) {
    ProcessRequest request;
    request.tool = tool::net;
    request.args = {verb, k_wazuh_service};
    return request;
}

// `net stop` of a service that is not running fails; that is not a failure here.
// The English phrases, and the message number that localised Windows prints with
// its own sentence ("NET HELPMSG 3521").
bool says_not_started(const ProcessOutput& out) {
    const std::string text = to_lower_unicode(out.stderr_text + " " + out.stdout_text);
    static constexpr std::array<std::string_view, 5> k_phrases = {
        "not been started", "is not started", "has not been started", "service is not started",
        "net helpmsg 3521"};
    for (const auto phrase : k_phrases) {
        if (text.find(phrase) != std::string::npos)
            return true;
    }
    return false;
}

std::expected<void, std::string> run_installer(const WazuhSystem& system,
                                               const std::filesystem::path& installer,
                                               const std::string& manager) {
    // Held from the check until msiexec has ended: the file's folder is the
    // user's, so another program of the session could swap it in between.
    auto held = HeldFile::open(installer);
    if (!held)
        return std::unexpected("MSI_INSTALL_FAILED: installer verification: " + held.error());
    if (auto verified = system.verifier.verify(*held); !verified) {
        return std::unexpected("MSI_INSTALL_FAILED: installer verification: " + verified.error());
    }
    ProcessRequest request;
    request.tool = tool::msiexec;
    // The manager is a checked host name or address: no space or quote can add
    // further installer properties.
    request.args = {"/i", held->launch_path().string(), "/qn", "/norestart",
                    "WAZUH_MANAGER=" + manager};
    request.timeout = k_msiexec_timeout;
    auto out = system.tools.run(request);
    if (!out)
        return std::unexpected("MSI_INSTALL_FAILED: spawn: " + out.error());
    if (!out->success())
        return std::unexpected("MSI_INSTALL_FAILED: " + describe_process_output(*out));
    system.clock.sleep_for(std::chrono::seconds(3));
    return {};
}

std::expected<void, std::string> patch_manager_address(const WazuhSystem& system,
                                                       const std::string& manager) {
    if (manager.empty())
        return std::unexpected(std::string("CONF_PATCH_FAILED: empty manager address"));
    const auto conf = find_ossec_conf(system.program_files);
    if (!conf) {
        return std::unexpected(
            std::string("CONF_READ_FAILED: ossec.conf not found after installation"));
    }
    auto text = read_utf8_file(*conf, k_ossec_conf_max_bytes);
    if (!text)
        return std::unexpected("CONF_READ_FAILED: " + text.error());
    // No dot-all: each match lies within one line, from its first opening tag to
    // its last closing tag.
    auto pattern = Regex::compile("<address>.*</address>");
    if (!pattern)
        return std::unexpected("CONF_PATCH_FAILED: regex: " + pattern.error());
    auto any = pattern->find(*text);
    if (!any)
        return std::unexpected("CONF_PATCH_FAILED: regex: " + any.error());
    if (!*any) {
        return std::unexpected(
            std::string("CONF_READ_FAILED: ossec.conf has no <address>...</address> to patch"));
    }
    const std::string element = "<address>" + manager + "</address>";
    auto patched =
        pattern->replace_all(*text, [&](const RegexMatch&, std::string_view) { return element; });
    if (!patched)
        return std::unexpected("CONF_PATCH_FAILED: regex: " + patched.error());
    if (auto fits = check_ossec_conf_fits(*patched); !fits)
        return std::unexpected("CONF_WRITE_FAILED: " + fits.error());
    if (auto written = replace_file_atomically(*conf, *patched); !written) {
        return std::unexpected("CONF_WRITE_FAILED: " + os_error_text(written.error()));
    }
    return {};
}

std::expected<void, std::string> stop_service(const WazuhSystem& system) {
    auto out = system.tools.run(service_request("stop"));
    if (!out)
        return std::unexpected("SERVICE_STOP_FAILED: spawn: " + out.error());
    if (!out->success() && !says_not_started(*out)) {
        return std::unexpected("SERVICE_STOP_FAILED: " + describe_process_output(*out));
    }
    system.clock.sleep_for(std::chrono::seconds(1));
    return {};
}

std::expected<void, std::string> import_key(const WazuhSystem& system, const std::string& key) {
    const auto tool = find_manage_agents(system.program_files);
    if (!tool) {
        return std::unexpected(std::string(
            "KEY_INJECTION_SPAWN_FAILED: manage_agents.exe not found (install Wazuh agent first)"));
    }
    ProcessRequest request;
    request.tool = tool->string();
    request.args = {"-i", key};
    request.stdin_data = "y\n";  // the tool asks for a confirmation
    auto out = system.agent_tools.run(request);
    if (!out)
        return std::unexpected("KEY_INJECTION_SPAWN_FAILED: " + out.error());
    if (out->timed_out) {
        return std::unexpected(fmt::format("KEY_INJECTION_WAIT_FAILED: timed out after {} s",
                                           request.timeout.count() / 1000));
    }
    if (out->exit_code != 0) {
        // The tool may echo what it was given; the key stays out of the error text.
        return std::unexpected("KEY_INJECTION_FAILED: " +
                               redact_secrets(redact(out->stderr_text, key)));
    }
    return {};
}

std::expected<void, std::string> start_service(const WazuhSystem& system) {
    system.clock.sleep_for(std::chrono::seconds(2));
    auto out = system.tools.run(service_request("start"));
    if (!out)
        return std::unexpected("SERVICE_START_FAILED: spawn: " + out.error());
    if (!out->success())
        return std::unexpected("SERVICE_START_FAILED: " + describe_process_output(*out));
    return {};
}

std::expected<std::string, std::string> install_and_register_locked(
    const WazuhSystem& system, bool install, const std::filesystem::path& installer,
    const std::string& raw_manager, const std::string& raw_key) {
    const std::string manager = trim_unicode(raw_manager);
    const std::string key = trim_unicode(raw_key);
    // Checked again here: nothing unchecked may reach msiexec, ossec.conf or the key tool.
    if (!manager.empty()) {
        if (auto host = validate_manager_host(manager); !host)
            return std::unexpected(host.error());
    }
    if (auto valid = validate_agent_key(key); !valid)
        return std::unexpected(valid.error());

    if (install) {
        if (auto done = run_installer(system, installer, manager); !done) {
            return std::unexpected(done.error());
        }
    }
    if (auto done = patch_manager_address(system, manager); !done)
        return std::unexpected(done.error());
    if (auto done = stop_service(system); !done)
        return std::unexpected(done.error());
    if (auto done = import_key(system, key); !done)
        return std::unexpected(done.error());
    if (auto done = start_service(system); !done)
        return std::unexpected(done.error());
    return std::string("ok");
}

bool usable_resource(const std::expected<std::filesystem::path, std::string>& bundled) {
    if (!bundled)
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*bundled, ec))
        return false;
    const auto size = std::filesystem::file_size(*bundled, ec);
    return !ec && size > k_resource_min_exclusive_bytes;
}

// The agent's own folder for the downloaded installer, owner-only: the temporary
// folder is shared with every program of the user's session, and what lands here
// is run with administrator rights. (On Windows the local application-data folder
// is the user's alone already.)
std::expected<std::filesystem::path, std::string> installer_folder(const KnownFolders& known) {
    auto data = data_folder(known);
    if (!data)
        return std::unexpected(data.error());
    const std::filesystem::path folder = *data / k_installer_folder_name;
    // The data folder too, when this is the first thing the agent keeps there.
    if (auto made = create_owner_only_folder(folder); !made)
        return std::unexpected(made.error());
    // A folder that exists is left as it is there; this one must be the user's alone.
    std::error_code ec;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec)
        return std::unexpected(os_error_text(ec));
    return folder;
}

}  // namespace

std::string wazuh_agent_version() {
    return trim_unicode(k_wazuh_agent_version_text);
}

std::string default_installer_url(const Env& env) {
    std::string host(k_default_wazuh_package_host);
    if (auto setting = env.get("ORVEXIA_WAZUH_PACKAGE_HOST"); setting && !setting->empty()) {
        host = *setting;
    }
    return fmt::format("https://{}/4.x/windows/wazuh-agent-{}-{}.msi", host, wazuh_agent_version(),
                       k_wazuh_package_revision);
}

std::string describe_process_output(const ProcessOutput& output) {
    return fmt::format("exit={}{} stderr={} stdout={}", output.exit_code.value_or(-1),
                       output.timed_out ? " (timed out)" : "", trim_unicode(output.stderr_text),
                       trim_unicode(output.stdout_text));
}

std::expected<void, std::string> validate_agent_key(std::string_view key) {
    if (key.size() <= k_agent_key_max_chars && is_base64(key))
        return {};
    return std::unexpected(
        fmt::format("Invalid agent key: expected Base64 text of at most {} characters.",
                    k_agent_key_max_chars));
}

std::expected<std::string, std::string> install_and_register_wazuh_agent(
    const WazuhSystem& system, bool install, const std::filesystem::path& installer,
    const std::string& manager, const std::string& agent_key) {
    std::lock_guard lock(wazuh_operation_lock());
    std::optional<WazuhInstallation> installation;
    if (install)
        installation.emplace();
    return install_and_register_locked(system, install, installer, manager, agent_key);
}

Task<std::expected<std::string, std::string>> install_wazuh_agent(
    const WazuhSystem& system, InstallerSources sources, TaskRuntime& runtime,
    std::string manager_ip, std::string agent_key, std::optional<std::string> msi_download_url) {
    const std::string manager = trim_unicode(manager_ip);
    const std::string key = trim_unicode(agent_key);
    // A registered secret is kept for the life of the process, so only a key
    // within its bound is; one that is not goes nowhere but into the refusal.
    const auto valid_key = validate_agent_key(key);
    if (valid_key)
        register_agent_key(key);
    if (manager.empty())
        co_return std::unexpected(std::string("Empty Wazuh manager address."));
    if (auto host = validate_manager_host(manager); !host)
        co_return std::unexpected(host.error());
    if (key.empty())
        co_return std::unexpected(std::string("Empty agent key."));
    if (!valid_key)
        co_return std::unexpected(valid_key.error());

    std::string url = default_installer_url(sources.env);
    if (msi_download_url) {
        if (std::string custom = trim_unicode(*msi_download_url); !custom.empty())
            url = custom;
    }

    // One job from the installed test to the service start: the lock belongs to
    // the thread that took it, and no other Wazuh operation (nor a second install)
    // may run in between.
    auto job = [&]() -> std::expected<std::string, std::string> {
        std::lock_guard lock(wazuh_operation_lock());
        const bool install = !wazuh_service_installed(system.tools);
        // The download and msiexec take minutes; a key registration alone, seconds.
        std::optional<WazuhInstallation> installation;
        if (install)
            installation.emplace();
        std::filesystem::path installer;
        if (install) {
            if (usable_resource(sources.bundled)) {
                installer = *sources.bundled;
            } else {
                auto folder = installer_folder(sources.folders);
                if (!folder)
                    return std::unexpected("DOWNLOAD_FAILED: write disk: " + folder.error());
                installer = *folder / k_download_target_name;
                auto download = [&] {
                    return download_installer(sources.downloader, url, installer,
                                              installer_max_bytes(sources.env));
                };
                auto downloaded = run_as_job(download);
                if (!downloaded)
                    return std::unexpected("BLOCKING_JOIN_FAILED: " + downloaded.error());
                if (!*downloaded)
                    return std::unexpected(downloaded->error());
            }
        }
        auto half = [&] {
            return install_and_register_locked(system, install, installer, manager, key);
        };
        auto done = run_as_job(half);
        if (!done)
            return std::unexpected("BLOCKING_JOIN_FAILED: " + done.error());
        return *done;
    };
    co_return co_await runtime.offload(job);
}

}  // namespace orvexia
