#pragma once

// Test-only: the desktop integration's seams over fakes, with one journal in
// which registry changes and tool runs appear in the order they happened.

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/autostart.h"
#include "desktop/elevation_relay.h"
#include "platform/elevation.h"
#include "platform/system_drive.h"
#include "testing/fake_process_runner.h"
#include "testing/fake_registry.h"
#include "testing/temp_dir.h"

namespace orvexia::testing {

inline constexpr const char* k_test_exe = "C:\\Program Files\\Orvexia\\orvexia.exe";
inline constexpr const char* k_delayed_task_run = "run schtasks /Delete /F /TN OrvexiaDelayedLogon";
inline constexpr const char* k_legacy_task_run = "run schtasks /Delete /F /TN OrvexiaUserLogon";

// The scripted runner, writing "run <tool> <args…>" into the journal.
class JournalRunner final : public ProcessRunner {
  public:
    JournalRunner(FakeProcessRunner& inner, std::function<void(const std::string&)> note)
        : inner_(inner), note_(std::move(note)) {}
    std::expected<ProcessOutput, std::string> run(const ProcessRequest& request) override {
        std::string line = "run " + request.tool;
        for (const auto& a : request.args)
            line += " " + a;
        // Noted before the inner run, so a tool that fails to start still leaves its line in the
        // journal.
        note_(line);
        return inner_.run(request);
    }

  private:
    FakeProcessRunner& inner_;
    std::function<void(const std::string&)> note_;
};

// By default the process is not elevated and the prompt counts as declined; relaunch_elevated
// succeeds only once a test sets runas_result above 32.
class FakeElevation final : public Elevation {
  public:
    bool elevated = false;
    std::intptr_t runas_result = k_runas_declined;
    std::vector<std::pair<std::filesystem::path, std::string>> runas_calls;
    bool process_is_elevated() const override { return elevated; }
    std::intptr_t shell_execute_runas(const std::filesystem::path& exe,
                                      const std::string& params) override {
        runas_calls.emplace_back(exe, params);
        return runas_result;
    }
};

struct DesktopFixture {
    DesktopFixture() {
        // The callback holds this, so the fixture must stay where it was built; its mutex member
        // already rules out copying and moving.
        registry.on_change = [this](const std::string& line) { note(line); };
    }

    void note(const std::string& line) {
        std::lock_guard lock(journal_mutex);
        journal_lines.push_back(line);
    }
    std::vector<std::string> journal() {
        std::lock_guard lock(journal_mutex);
        return journal_lines;
    }
    void clear_journal() {
        std::lock_guard lock(journal_mutex);
        journal_lines.clear();
    }

    // A product's file on the stand-in system drive ("Windows/System32/drivers/vgk.sys").
    void install(const std::string& relative) { write_file(dir / "c" / relative, "driver"); }
    void install_vanguard() { install("Windows/System32/drivers/vgk.sys"); }

    std::filesystem::path pref_path(const std::string& name) const {
        return dir / "lad" / "com.velmora.agent" / name;
    }
    void set_pref(const std::string& name, const std::string& text) {
        write_file(pref_path(name), text);
    }
    // The marker tells a missing preference file from one that exists but is empty.
    std::string pref(const std::string& name) const {
        return std::filesystem::exists(pref_path(name)) ? read_file(pref_path(name)) : "<none>";
    }

    // The Run value as this program writes it, and the approval entry's bytes.
    void put_run_value(const std::string& text, std::uint32_t type = reg_type::sz) {
        registry.put(k_run_key, k_autostart_value_name,
                     RegistryValue{type, registry_text_bytes(text)});
    }
    void put_approval(std::string bytes) {
        registry.put(k_startup_approved_run_key, k_autostart_value_name,
                     RegistryValue{reg_type::binary, bytes});
    }
    std::optional<std::string> run_value() {
        auto v = registry.get(k_run_key, k_autostart_value_name);
        if (!v)
            return std::nullopt;
        return run_value_from_registry(*v);
    }

    // Members are built in declaration order: dir must precede the folders and the drive whose
    // paths come from it, and tools must precede runner. The journal members come last, so note()
    // must not be called while the fixture is still being built.
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir / "tmp", k_test_exe, dir / "roaming"};
    FakeRegistry registry;
    FakeProcessRunner tools;
    JournalRunner runner{tools, [this](const std::string& line) { note(line); }};
    StandinSystemDrive drive{dir / "c"};
    std::ostringstream err;
    AutostartSeams autostart{registry, folders, runner, drive, err};
    FakeElevation elevation;
    MapEnv env;
    ElevationSeams elevation_seams{elevation, env, drive, folders, {k_test_exe}};
    std::mutex journal_mutex;
    std::vector<std::string> journal_lines;
};

}  // namespace orvexia::testing
