// Every file the agent keeps or reads back, read by its real reader over the
// real seams: each is read only up to what its content can take. One far past
// that (a sparse file, as a full disk, a fault or another program of the session
// can leave) is refused on its size, before it is read, so it costs no memory
// and no time however large it claims to be.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "core/audit_log.h"
#include "core/panic_log.h"
#include "desktop/autostart.h"
#include "desktop/diagnostic_export.h"
#include "platform/data_protector.h"
#include "platform/program_files.h"
#include "platform/registry.h"
#include "portal/background_sync.h"
#include "portal/credential_store.h"
#include "portal/portal_http_client.h"
#include "portal/public_trust_get.h"
#include "posture/binary_integrity.h"
#include "testing/fake_process_runner.h"
#include "testing/no_host_info.h"
#include "testing/peak_memory.h"
#include "testing/temp_dir.h"
#include "wazuh/manager_config.h"
#include "wazuh/wazuh_install.h"

namespace orvexia {
namespace {

using testing::write_file;
using testing::write_sparse_file;

// Far past every bound, and nothing on disk.
constexpr std::uintmax_t k_sparse_bytes = 256 * testing::k_mebibyte;

// Turns success into ok, so a reader that wrongly accepts the oversized file gives a plain
// mismatch in the comparison.
template <class T>
std::string error_or(const std::expected<T, std::string>& result) {
    return result ? std::string("ok") : result.error();
}

// Gives the size and not the content, which keeps a failure message short even if a huge value
// came back.
std::string some_or_none(const std::optional<std::string>& value) {
    return value ? "some of " + std::to_string(value->size()) + " bytes" : "none";
}

struct StoredFiles : ::testing::Test {
    // A device with the files the readers need beside the one under test.
    void arrange() {
        // The loop calls this before each case because the previous case removed its file. The
        // second ossec.conf case, for example, needs the small one written again before it is
        // replaced.
        write_file(exe, "the agent");
        write_file(agent_dir() / "ossec.conf",
                   "<ossec_config><client><server><address>10.0.0.1</address><port>1514</port>"
                   "</server></client></ossec_config>\n");
        write_file(agent_dir() / "manage_agents.exe", "");
        write_file(data() / k_device_id_file, "dev-1");
    }
    // Lies under the local folder given to folders below, so the readers and the test use the same
    // paths.
    std::filesystem::path data() const { return tmp.path() / "local" / "com.velmora.agent"; }
    // Lies under the folder that env names as the x86 program files, which steers the Wazuh
    // readers into the temporary directory.
    std::filesystem::path agent_dir() const { return tmp.path() / "x86" / "ossec-agent"; }
    std::filesystem::path roots() const { return tmp.path() / "roots.pem"; }
    // Three cases share this text. The bound in it is 4 * 1024 * 1024 = 4194304 bytes, far below
    // the 256 MiB test file.
    std::string roots_refusal() const {
        return "ORVEXIA_EXTRA_TLS_ROOTS read \"" + roots().string() +
               "\": roots.pem is larger than 4194304 bytes";
    }

    // Keeps just the message of an audit entry. The callback captures this and the context refers
    // to env and notices, so it must be used while the fixture lives.
    PortalClientContext client() {
        return {env,
                [this](std::string_view, std::string_view, std::string_view message) {
                    audit_lines.emplace_back(message);
                },
                [](std::string_view) {}, notices};
    }

    // Member order matters from here on: the paths come from tmp, folders takes exe, and the
    // protector and program folders are built from those.
    testing::TempDir tmp;
    std::filesystem::path exe = tmp.path() / "bin" / "orvexia-agent";
    FixedKnownFolders folders{tmp.path() / "local", tmp.path() / "temp", exe};
    std::unique_ptr<DataProtector> protector_owner = make_user_data_protector(folders);
    // A plain reference for the readers; the owner above must be declared first and live as long
    // as it is used.
    const DataProtector& protector = *protector_owner;
    MapEnv env{{{"ORVEXIA_PROGRAM_FILES_X86_DIR", (tmp.path() / "x86").string()},
                {"ORVEXIA_PROGRAM_FILES_DIR", (tmp.path() / "pf").string()}}};
    std::unique_ptr<ProgramFilesFolders> program_files = make_program_files_folders(env, folders);
    testing::FakeProcessRunner runner;
    ManualClock clock;
    Sha256AllowListVerifier verifier{env};
    // The same fake runner fills both runner slots, so the installation code starts no real
    // process.
    WazuhSystem wazuh{runner, runner, clock, *program_files, verifier};
    TlsNotices notices;
    std::vector<std::string> audit_lines;
};

// One table drives every reader through the same steps: place the oversized file, call the reader,
// then compare its answer and the memory it took. Some readers report the refusal, and others
// treat the file as absent.
TEST_F(StoredFiles, EachIsRefusedPastItsBoundWithoutBeingRead) {
    // The path is asked for once up front, since the key case needs it both as the file to replace
    // and inside the expected message.
    const std::filesystem::path key_file = user_data_protection_key_file(folders).value();
    const std::string agent_key =
        "MDAxIHBjLTAxIGFueSAwMTIzNDU2Nzg5YWJjZGVmMDEyMzQ1Njc4OWFiY2RlZg==";
    const struct {
        std::string label;
        std::filesystem::path file;
        std::function<std::string()> read;
        std::string answer;  // what the reader makes of the refused file
    } cases[] = {
        {"device id mirror", data() / k_device_id_file,
         [&] { return some_or_none(read_mirrored_device_id(folders)); }, "none"},
        {"sync URL mirror, read by the background sync", data() / k_sync_url_file,
         [&] {
             // The objects for the sync are local to this lambda and outlive the call below. The
             // exit code is the answer, so an unreadable sync URL has to end the run normally with
             // 0.
             AuditLog audit{folders, clock};
             const auto context = client();
             const PortalSeams portal{context, folders, protector, clock};
             const testing::NoHostInfo host;
             std::ostringstream err;
             const BackgroundSyncSeams seams{portal, audit, runner, [] { return false; },
                                             host,   err};
             return "exit " + std::to_string(run_background_sync(seams));
         },
         "exit 0"},
        {"agent secret", data() / k_agent_secret_file,
         [&] { return some_or_none(read_agent_secret(folders, protector)); }, "none"},
        {"manager token", data() / k_manager_token_file,
         [&] { return some_or_none(read_manager_session_token(folders, protector)); }, "none"},
        {"autostart preference", data() / k_pref_autostart_enabled,
         [&] { return read_pref_flag(folders, k_pref_autostart_enabled) ? "on" : "off"; }, "off"},
        {"start-in-tray preference", data() / k_pref_start_in_tray,
         [&] { return read_pref_flag(folders, k_pref_start_in_tray) ? "on" : "off"; }, "off"},
        {"ossec.conf, read by the manager configuration", agent_dir() / "ossec.conf",
         [&] {
             // Host and port are filled in, so the size of ossec.conf is what stops the change and
             // not a missing setting.
             ManagerConfig config;
             config.host = "wazuh.example.org";
             config.port = 1514;
             return error_or(apply_manager_config(*program_files, runner, clock, config));
         },
         "ossec.conf is larger than 4194304 bytes"},
        {"ossec.conf, read by the key registration", agent_dir() / "ossec.conf",
         [&] {
             // The same file is refused here with a CONF_READ_FAILED prefix, which tells the
             // registration path from the configuration path above.
             return error_or(install_and_register_wazuh_agent(wazuh, false, {}, "wazuh.example.org",
                                                              agent_key));
         },
         "CONF_READ_FAILED: ossec.conf is larger than 4194304 bytes"},
        {"authd.pass", agent_dir() / "authd.pass",
         [&] { return some_or_none(read_stored_enrollment_password(*program_files)); }, "none"},
        {"extra roots, portal client without pins", roots(),
         [&] {
             // The variable is set inside the reader, and the loop clears it after the case so
             // that later clients do not see it.
             env.set(k_env_extra_tls_roots, roots().string());
             return error_or(build_portal_http_client(client()));
         },
         roots_refusal()},
        {"extra roots, portal client with pins", roots(),
         [&] {
             env.set(k_env_extra_tls_roots, roots().string());
             env.set(k_env_spki_pins, std::string(64, 'a'));
             // Lines from earlier cases are removed, so a match below must come from this build.
             audit_lines.clear();
             (void)build_portal_http_client(client());
             // The loop clears just the extra roots, so the pins have to be unset here or they
             // would carry over into the next cases.
             env.unset(k_env_spki_pins);
             // With pins set the refusal is looked for in the audit lines, and the build result is
             // discarded.
             for (const auto& line : audit_lines) {
                 if (line.starts_with("pin config build failed: "))
                     return line;
             }
             return std::string("no such audit line");
         },
         "pin config build failed: " + roots_refusal() +
             "; extra roots ignored, pins still enforced"},
        {"extra roots, the update check's GET", roots(),
         [&] {
             env.set(k_env_extra_tls_roots, roots().string());
             PublicTrustGet get;
             get.url = "https://127.0.0.1:1/latest.json";
             // The expected answer is the roots refusal and not a connection error, so the roots
             // have to be read before the request goes out.
             auto reply = get_with_public_trust(env, get);
             return reply ? std::string("ok") : reply.error().text;
         },
         roots_refusal()},
        {"integrity manifest", exe.parent_path() / k_integrity_manifest_name,
         [&] {
             std::ostringstream err;
             // An oversized manifest must count as a mismatch; treating it as absent would give a
             // different status.
             return check_binary_integrity(folders, err).status_code;
         },
         integrity_status::mismatch},
        {"registry stand-in", tmp.path() / "registry" / "HKEY_CURRENT_USER.json",
         [&] {
             // Built on the test file directly, so load() meets the oversized JSON without other
             // registry code in between.
             const FileRegistry registry{tmp.path() / "registry" / "HKEY_CURRENT_USER.json"};
             return error_or(registry.load());
         },
         "HKEY_CURRENT_USER.json is larger than 4194304 bytes"},
        {"data-protection key", key_file, [&] { return error_or(protector.protect("plain")); },
         "key file unusable: " + key_file.string()},
        {"panic log, its tail read back", tmp.path() / "temp" / k_panic_log_name,
         [&] {
             // The tail reader returns lines and no error, so a refused log shows up as an empty
             // list.
             return std::to_string(read_log_tail(tmp.path() / "temp" / k_panic_log_name).size()) +
                    " lines";
         },
         "0 lines"},
    };
    for (const auto& c : cases) {
        // Adds the label to a failure message, since the cases share the same two checks.
        SCOPED_TRACE(c.label);
        // The order matters: arrange() writes small valid files, and the sparse one then replaces
        // the file under test. The other way round, ossec.conf and the device id would be small
        // again when read.
        arrange();
        write_sparse_file(c.file, k_sparse_bytes);
        std::string answer;
        // Wraps the read alone, so the memory used to prepare the files is not counted.
        const std::uint64_t growth = testing::peak_memory_growth([&] { answer = c.read(); });
        EXPECT_EQ(answer, c.answer);
        // A reader that loaded the whole file would grow by about 256 MiB, 16 times this limit,
        // while one that stops at its bound stays well under it.
        EXPECT_LT(growth, 16 * testing::k_mebibyte);
        // Leaves no oversized file for the next case, whose reader may need the same folder or
        // key.
        std::filesystem::remove(c.file);
        env.unset(k_env_extra_tls_roots);
    }
}

}  // namespace
}  // namespace orvexia
