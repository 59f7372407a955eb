/*
 * Points the installed agent at a manager by rewriting ossec.conf and authd.pass, then restarts
 * its service. Input is trimmed and checked first, then the Wazuh operation lock is taken, the
 * file is read, and the new text is built in memory by edit_ossec_conf. Writing comes last, so
 * refused input or a failed edit leaves both files as they were. The page command is a thin layer
 * that fills in a ManagerConfig, and reading the stored password back is a separate path that
 * takes no lock.
 */
#include "wazuh/manager_config.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <fmt/format.h>

#include "core/secrets.h"
#include "platform/agent_files.h"
#include "platform/file_io.h"
#include "platform/os_error.h"
#include "text/lower.h"
#include "text/trim.h"
#include "wazuh/enrollment_block.h"
#include "wazuh/manager_host.h"
#include "wazuh/operation_lock.h"
#include "wazuh/regex.h"
#include "wazuh/service_control.h"

namespace orvexia {
namespace {

// Folds blank text into absence, so that has_value() alone later tells whether there is something
// to write: " a " gives "a", and "  " gives nothing.
std::optional<std::string> trimmed_or_absent(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    std::string t = trim_unicode(*value);
    if (t.empty())
        return std::nullopt;
    return t;
}

std::expected<void, std::string> check_host(const std::string& host) {
    // Expects a host that is already trimmed; one of blanks only is empty by then and is caught
    // here.
    if (host.empty())
        return std::unexpected(std::string("Празен Wazuh manager host."));
    static constexpr std::array<std::string_view, 4> k_all_interfaces = {"0.0.0.0", "::", "[::]",
                                                                         "255.255.255.255"};
    const std::string lower = to_lower_unicode(host);
    for (const auto refused : k_all_interfaces) {
        if (lower == refused) {
            return std::unexpected(std::string(
                "Невалиден адрес на мениджър (напр. 0.0.0.0). Задайте публичен IP или DNS на "
                "сървъра Wazuh — не адрес за „слушане на всички интерфейси“."));
        }
    }
    return validate_manager_host(host);
}

// The agent reads authd.pass as one line of text: a line break or a NUL would
// cut the password it enrols with short, so a password that cannot be read back
// whole is refused and the file keeps the last good one.
std::expected<void, std::string> check_enrollment_password(std::string_view password) {
    // Counts bytes, unlike the limit on the agent name: 4096 bytes pass, 4097 do not. The limit
    // for reading the file back is twice this.
    if (password.size() > k_enrollment_password_max_bytes) {
        return std::unexpected(
            fmt::format("Невалидна парола за регистрация в Wazuh: по-дълга от {} байта.",
                        k_enrollment_password_max_bytes));
    }
    for (const char c : password) {
        // Without the cast, a signed char would make the bytes of non-ASCII letters negative, thus
        // below 0x20, and a Cyrillic password would be refused.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return std::unexpected(std::string(
                "Невалидна парола за регистрация в Wazuh: съдържа управляващ символ (нов ред, "
                "NUL или друг)."));
        }
    }
    return {};
}

// The first server section's address and, when it follows right after, its port.
std::expected<std::string, std::string> patch_server(const std::string& text,
                                                     const std::string& host, std::uint16_t port) {
    // Groups 1 and 3 hold the text around the address, so it is put back exactly as it was, white
    // space included. The address itself may be empty, but its element must be the first thing in
    // the server section.
    auto address = Regex::compile("(?s)(<server>\\s*<address>)([^<]*)(</address>)");
    if (!address)
        return std::unexpected(address.error());
    // Looked up before replacing, so that a file without a server address ends in an error of its
    // own.
    auto found = address->find(text);
    if (!found)
        return std::unexpected(found.error());
    if (!*found) {
        return std::unexpected(
            std::string("Невалиден ossec.conf: липсва <server><address>…</address>."));
    }
    // The new text is joined from pieces, so the host goes in literally and is not read as a
    // replacement pattern.
    const auto with_host = [&](const RegexMatch& m, std::string_view s) {
        return std::string(m.group(s, 1)) + host + std::string(m.group(s, 3));
    };
    auto patched = address->replace_first(text, with_host);
    if (!patched)
        return std::unexpected(patched.error());

    // Runs on the text that already has the new host; its pattern accepts any address without "<",
    // so the new one matches as well. A port element that is missing there is not tested for.
    auto port_re =
        Regex::compile("(?s)(<server>\\s*<address>[^<]*</address>\\s*<port>)(\\d+)(</port>)");
    if (!port_re)
        return std::unexpected(port_re.error());
    return port_re->replace_first(*patched, [&](const RegexMatch& m, std::string_view s) {
        return std::string(m.group(s, 1)) + std::to_string(port) + std::string(m.group(s, 3));
    });
}

std::expected<std::string, std::string> patch_enrollment(std::string text,
                                                         const ManagerConfig& config) {
    const bool has_password = config.enrollment_password.has_value();
    // Only the search uses the lowered copy, so a section tag in another letter case is found
    // while the text keeps its own.
    const bool has_section = to_lower_unicode(text).find("<enrollment>") != std::string::npos;
    // Three cases: an existing section is edited in place; with no section and neither name nor
    // password the text passes through unchanged; with no section but one of the two, a new
    // section is inserted.
    if (has_section || (!config.agent_name && !has_password)) {
        if (config.agent_name) {
            auto named = ensure_agent_name(text, *config.agent_name);
            if (!named)
                return std::unexpected(named.error());
            text = std::move(*named);
        }
        if (has_password) {
            auto auth = patch_enrollment_auth(text);
            if (!auth)
                return std::unexpected(auth.error());
            text = std::move(*auth);
        }
    } else {
        auto inserted = insert_enrollment_block(text, config.agent_name, config.enrollment_password,
                                                config.enrollment_port);
        if (!inserted)
            return std::unexpected(inserted.error());
        text = std::move(*inserted);
    }
    // Asked again of the current text, because the branch above may just have added the section.
    // The port is handed on even when neither name nor password was given, so an existing section
    // then gets 1515 unless the caller chose another.
    if (has_enrollment_block(text)) {
        text = patch_enrollment_port(text, config.enrollment_port);
        // An enrolment address left at the installer's 0.0.0.0 (or at an old
        // manager) would have the agent enrol somewhere other than where it reports.
        text = patch_enrollment_manager_address(text, config.host);
    }
    return text;
}

}  // namespace

std::expected<std::string, std::string> edit_ossec_conf(std::string_view original,
                                                        const ManagerConfig& config) {
    // Touches no file: the caller compares the result with the original to tell whether anything
    // needs writing.
    auto text = patch_server(std::string(original), config.host, config.port);
    if (!text)
        return std::unexpected(text.error());
    return patch_enrollment(std::move(*text), config);
}

std::string describe_conf_write_error(const std::filesystem::path& path,
                                      const std::error_code& ec) {
    // Only a refused permission gets advice the user can act on; other errors keep the system's
    // text.
    if (is_permission_denied(ec)) {
        return fmt::format(
            "Няма права за запис в {}. Стартирайте Orvexia като администратор и активирайте "
            "отново.",
            path.string());
    }
    return os_error_text(ec);
}

std::string describe_pass_write_error(const std::filesystem::path& path,
                                      const std::error_code& ec) {
    if (is_permission_denied(ec)) {
        return fmt::format("Няма права за запис на {}. Стартирайте Orvexia като администратор.",
                           path.string());
    }
    return os_error_text(ec);
}

std::expected<void, std::string> apply_manager_config(const ProgramFilesFolders& folders,
                                                      ProcessRunner& tools, Clock& clock,
                                                      const ManagerConfig& requested) {
    // Works on a copy holding the trimmed values, which edit_ossec_conf relies on. Trimming twice,
    // as happens through the page command, changes nothing.
    ManagerConfig config = requested;
    config.host = trim_unicode(requested.host);
    config.agent_name = trimmed_or_absent(requested.agent_name);
    config.enrollment_password = trimmed_or_absent(requested.enrollment_password);
    const std::string& host = config.host;
    if (auto checked = check_host(host); !checked)
        return checked;
    // The manager refuses a longer name at enrolment, and a long one would only
    // grow ossec.conf towards what it can be read back within.
    const auto characters = [](std::string_view text) {
        // Counts the bytes that begin a UTF-8 character: 128 Cyrillic letters take 256 bytes and
        // still pass, while 129 letters are refused.
        return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    if (config.agent_name && characters(*config.agent_name) > k_agent_name_max_chars) {
        return std::unexpected(fmt::format("invalid wazuhAgentName: longer than {} characters",
                                           k_agent_name_max_chars));
    }
    if (config.enrollment_password) {
        if (auto checked = check_enrollment_password(*config.enrollment_password); !checked)
            return checked;
        // Registered before the lock, the files and the service tools come into play, so the steps
        // that follow run with it already known as a secret.
        register_secret(*config.enrollment_password);
    }

    // An installation keeps the lock for minutes: say so at once. Any other
    // Wazuh operation ends within seconds and is waited for.
    std::unique_lock lock(wazuh_operation_lock(), std::defer_lock);
    // Each round waits for one interval and only then asks about an installation, so a free lock
    // is taken at once and a running installation is reported after about 100 ms. Once taken, the
    // lock is held until return, through the restart too.
    while (!lock.try_lock_for(k_installation_check_interval)) {
        if (wazuh_installation_running())
            return std::unexpected(std::string(k_wazuh_operation_busy_text));
    }
    // Found and read only under the lock, so another operation that takes it cannot change the
    // file between this read and the write below.
    const auto conf = find_ossec_conf(folders);
    if (!conf) {
        return std::unexpected(
            std::string("Не е намерен ossec.conf — инсталирайте Wazuh агента "
                        "(влиза в инсталатора на Orvexia за Windows)."));
    }
    auto original = read_utf8_file(*conf, k_ossec_conf_max_bytes);
    if (!original)
        return std::unexpected(original.error());

    auto text = edit_ossec_conf(*original, config);
    if (!text)
        return std::unexpected(text.error());
    // Measured on the edited text, since the edits can make it longer than the file that was read.
    if (auto fits = check_ossec_conf_fits(*text); !fits)
        return fits;

    // A new password counts as a change even when ossec.conf already points at
    // authd.pass: the agent must re-read it.
    const bool password_given = config.enrollment_password.has_value();
    if (*text == *original && !password_given)
        return {};

    // The password goes first: if its write fails, the function returns before ossec.conf is
    // changed to refer to it. If the write of ossec.conf fails afterwards, the new password stays
    // in place.
    if (password_given) {
        const auto pass = conf->parent_path() / k_authd_pass_file;
        auto written = replace_file_atomically(
            pass, *config.enrollment_password,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (!written)
            return std::unexpected(describe_pass_write_error(pass, written.error()));
    }
    if (auto written = replace_file_atomically(*conf, *text); !written) {
        return std::unexpected(describe_conf_write_error(*conf, written.error()));
    }
    // Both writes are done by now, so an error from here concerns the restart, and the new
    // configuration stays on disk.
    return restart_wazuh_service(tools, clock);
}

std::expected<std::string, std::string> apply_wazuh_manager_config(
    const ProgramFilesFolders& folders, ProcessRunner& tools, Clock& clock, const std::string& host,
    std::uint16_t port, std::optional<std::uint16_t> authd_port,
    const std::optional<std::string>& wazuh_agent_name,
    const std::optional<std::string>& enrollment_password) {
    ManagerConfig config;
    config.host = host;
    config.port = port;
    config.enrollment_port = authd_port.value_or(k_default_enrollment_port);
    config.agent_name = trimmed_or_absent(wazuh_agent_name);
    config.enrollment_password = trimmed_or_absent(enrollment_password);
    // The host was passed on as given; it is trimmed and checked in this call, along with the
    // rest.
    auto applied = apply_manager_config(folders, tools, clock, config);
    if (!applied)
        return std::unexpected(applied.error());
    return std::string("ok");
}

std::optional<std::string> read_stored_enrollment_password(const ProgramFilesFolders& folders) {
    const auto conf = find_ossec_conf(folders);
    if (!conf)
        return std::nullopt;
    // The password file is sought beside the ossec.conf that was found, the same place the write
    // above uses.
    auto text = read_regular_file(conf->parent_path() / k_authd_pass_file, k_authd_pass_max_bytes);
    if (!text)
        return std::nullopt;
    std::string password = trim_unicode(*text);
    // The untrimmed buffer is wiped as soon as the trimmed copy exists, and before the empty test,
    // so both ways out leave it cleared.
    wipe_secret_bytes(text->data(), text->size());
    if (password.empty())
        return std::nullopt;
    // Registered here as well, because a password read from disk may never have passed through
    // apply_manager_config in this process.
    register_secret(password);
    return password;
}

}  // namespace orvexia
