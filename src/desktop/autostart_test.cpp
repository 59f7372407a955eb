/*
 * Checks the logon registration from the text of a preference file up to the page commands, using
 * a fake registry, temporary folders and a fake process runner. The first tests run tables through
 * pure functions; the later ones seed a fixture, call one operation and compare the preference
 * files, the registry and the journal. The journal holds registry changes and tool runs in one
 * list, so their order relative to each other is checked too. The last test uses the file-backed
 * registry and reopens its store, showing that a registration outlives the object that wrote it.
 */
#include "desktop/autostart.h"

#include <gtest/gtest.h>

#include "desktop/boot_safe.h"
#include "desktop/desktop_test_fixture.h"

namespace orvexia {
namespace {

using testing::DesktopFixture;
using testing::FakeRegistry;
using testing::k_delayed_task_run;
using testing::k_legacy_task_run;
using testing::k_test_exe;

// Twelve bytes, 0x02 and eleven NULs, and exactly what an enable writes. Reading looks at the
// first byte alone, but the write tests compare the whole entry, so its length matters as well.
const std::string k_approved = std::string("\x02", 1) + std::string(11, '\0');
// The Run value for k_test_exe without the tray, quoted because of the blank in "Program Files".
// Tests append " --minimized" for the tray form.
const std::string k_ours = "\"C:\\Program Files\\Orvexia\\orvexia.exe\" --boot-safe";
// Prefixes for expected journal lines, which read "set " or "delete ", then the key, a backslash
// and the value name.
const std::string k_run = std::string(k_run_key) + "\\";
const std::string k_approval = std::string(k_startup_approved_run_key) + "\\";

TEST(AutostartPreference, OnOnlyForUtf8WhoseTrimmedTextIsOne) {
    // The no-break space shows that trimming covers Unicode white space, while a NUL is not
    // trimmed, so "1\0" stays off. That case needs its explicit length, or the string would end at
    // the NUL. The hex escapes are split from the "1" because it would otherwise be read as
    // another hex digit.
    const std::pair<std::string, bool> cases[] = {
        {"1", true},
        {" 1\n", true},
        {"\t1\r\n", true},
        {"\xC2\xA0"
         "1",
         true},  // no-break space
        {"01", false},
        {"yes", false},
        {"true", false},
        {"", false},
        {"11", false},
        {"1 1", false},
        {std::string("1\0", 2), false},
        {"\xFF"
         "1",
         false},  // not UTF-8
        {std::string("\x00\x01\xFE\x80", 4), false},
    };
    // PrintToString escapes NULs and stray bytes, so a failing case can be recognised in the
    // output.
    for (const auto& [text, on] : cases)
        EXPECT_EQ(pref_text_on(text), on) << ::testing::PrintToString(text);
}

TEST(AutostartPreference, ReadAndWriteThroughTheDataFolder) {
    DesktopFixture f;
    EXPECT_FALSE(read_pref_flag(f.folders, k_pref_autostart_enabled));  // no folder yet
    ASSERT_TRUE(write_pref_flag(f.folders, k_pref_autostart_enabled, true));
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "1");
    EXPECT_TRUE(read_pref_flag(f.folders, k_pref_autostart_enabled));
    ASSERT_TRUE(write_pref_flag(f.folders, k_pref_autostart_enabled, false));
    // Switching off writes "0" and keeps the file; a reader would take a missing file as off too.
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "0");

    // A folder in place of the file: the rename over it fails, named by the file alone.
    std::filesystem::create_directories(f.pref_path(k_pref_start_in_tray) / "x");
    const auto blocked = write_pref_flag(f.folders, k_pref_start_in_tray, true);
    ASSERT_FALSE(blocked);
    // Only the start is compared, since the rest is the system's own wording.
    EXPECT_TRUE(blocked.error().starts_with("write autostart-start-in-tray.txt: "))
        << blocked.error();
    // The failed write leaves nothing that reads as on: a folder at that path counts as off, just
    // like a missing file.
    EXPECT_FALSE(read_pref_flag(f.folders, k_pref_start_in_tray));
}

TEST(AutostartPreference, WriteFailuresCarryTheirTexts) {
    testing::TempDir dir;
    // The empty first member stands for a system that reports no local data folder. Writing then
    // has a fixed error text, while reading treats the same state as plain off.
    FixedKnownFolders no_folder{{}, dir.path()};
    EXPECT_EQ(write_pref_flag(no_folder, k_pref_autostart_enabled, true).error(),
              "no data_local_dir");
    EXPECT_FALSE(read_pref_flag(no_folder, k_pref_autostart_enabled));

    // A regular file occupies the path of the data folder, so the failure comes from creating the
    // folder, one step before the preference file itself.
    testing::write_file(dir / "lad", "a file where the folder should be");
    FixedKnownFolders blocked{dir / "lad", dir.path()};
    const auto r = write_pref_flag(blocked, k_pref_autostart_enabled, true);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("create prefs dir: ")) << r.error();
    EXPECT_TRUE(r.error().ends_with(")")) << r.error();  // "... (os error N)"
}

TEST(RunValueText, QuotesOnlyForBlanksAndDoubleQuotes) {
    // The path with a double quote has no blank, so it shows that the quote alone triggers
    // quoting: a"b becomes a\"b inside the outer quotes. The "\t" is a real tab character, not a
    // backslash and a t.
    const struct {
        std::string path;
        bool tray;
        std::string text;
    } cases[] = {
        {k_test_exe, false, k_ours},
        {k_test_exe, true, k_ours + " --minimized"},
        {"C:\\Orvexia\\orvexia.exe", false, "C:\\Orvexia\\orvexia.exe --boot-safe"},
        {"C:\\Or\tvexia\\o.exe", true,
         "C:\\Or\tvexia\\o.exe --boot-safe --minimized"},  // a tab does not quote
        {"/opt/a\"b/agent", false, "\"/opt/a\\\"b/agent\" --boot-safe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_value_text(c.path, c.tray), c.text) << c.path;
}

TEST(RunValueReading, AcceptsTheTextTypesAndDropsTrailingNuls) {
    // The encoded text includes its terminator, two zero bytes, which the next helper cuts off to
    // build values stored without one.
    const auto bytes = [](std::string_view text) { return registry_text_bytes(text); };
    const auto raw = [](std::string_view text) {  // UTF-16LE without a terminator
        std::string b = registry_text_bytes(text);
        return b.substr(0, b.size() - 2);
    };
    // Zero bytes count in pairs here: six are three NULs. In the REG_MULTI_SZ case two separate
    // "a.exe" from "b" and four end the list, giving "a.exe\nb". The odd case has seven bytes:
    // "ab" in four, a NUL that is dropped, and a lone last byte that forms no character and is
    // ignored. Text after a NUL makes that NUL an inner one, so the single string is refused.
    const struct {
        const char* what;
        RegistryValue value;
        std::optional<std::string> text;
    } cases[] = {
        {"REG_SZ", {reg_type::sz, bytes("C:\\a.exe --boot-safe")}, "C:\\a.exe --boot-safe"},
        {"REG_SZ without terminator", {reg_type::sz, raw("C:\\a.exe")}, "C:\\a.exe"},
        {"REG_SZ, three trailing NULs",
         {reg_type::sz, raw("C:\\a.exe") + std::string(6, '\0')},
         "C:\\a.exe"},
        {"REG_EXPAND_SZ not expanded",
         {reg_type::expand_sz, bytes("%ProgramFiles%\\a.exe")},
         "%ProgramFiles%\\a.exe"},
        {"REG_MULTI_SZ",
         {reg_type::multi_sz,
          raw("a.exe") + std::string(2, '\0') + raw("b") + std::string(4, '\0')},
         "a.exe\nb"},
        {"Cyrillic", {reg_type::sz, bytes("C:\\Програми\\а.exe")}, "C:\\Програми\\а.exe"},
        {"empty", {reg_type::sz, ""}, ""},
        {"odd byte count", {reg_type::sz, raw("ab") + std::string("\0\0\x01", 3)}, "ab"},
        {"REG_SZ with a NUL inside",
         {reg_type::sz, raw("C:\\a.exe") + std::string(2, '\0') + raw(" x")},
         std::nullopt},
        {"REG_BINARY", {reg_type::binary, bytes("C:\\a.exe")}, std::nullopt},
        {"REG_DWORD", {reg_type::dword, std::string("\x01\0\0\0", 4)}, std::nullopt},
        {"unknown type", {42, bytes("C:\\a.exe")}, std::nullopt},
    };
    // Both sides are optionals, so an empty string and no value count as different results: a
    // REG_SZ without bytes must give the former.
    for (const auto& c : cases)
        EXPECT_EQ(run_value_from_registry(c.value), c.text) << c.what;
}

TEST(RunValueMatching, IsACaseInsensitiveSubstringTest) {
    // The whole path has to occur in the value, not just the file name, which is why the copy
    // under D:\Old does not match although it is also called orvexia.exe.
    const struct {
        std::string value;
        bool matches;
    } cases[] = {
        {k_ours, true},
        {"\"c:\\PROGRAM FILES\\orvexia\\ORVEXIA.EXE\" --boot-safe", true},  // other letter case
        {std::string(k_test_exe) + " --minimized", true},  // other arguments, no quotes
        {"\"C:\\Program Files\\Orvexia\\orvexia.exe.old\"",
         true},                                           // kept as specified: longer path
        {"\"D:\\Old\\orvexia.exe\" --boot-safe", false},  // another copy
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_value_matches(c.value, k_test_exe), c.matches) << c.value;
    // Lower-casing limited to ASCII would leave the Cyrillic capitals as they are, and this
    // comparison would fail.
    EXPECT_TRUE(run_value_matches("C:\\ПРОГРАМИ\\Агент.exe", "c:\\програми\\агент.EXE"));
}

TEST(ApprovalEntry, MissingApprovesEmptyRefusesFirstByteDecides) {
    // A missing entry and an empty one give opposite answers, so code that reads the entry has to
    // keep them apart and must not turn a missing entry into an empty string.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true},
        {k_approved, true},
        {std::string("\x02", 1), true},
        {std::string("\x03", 1) + std::string(11, '\0'),
         false},  // switched off in the system's startup list
        {std::string(12, '\0'), false},
        {std::string(), false},
    };
    for (const auto& [bytes, enabled] : cases) {
        EXPECT_EQ(approval_bytes_enabled(bytes), enabled) << ::testing::PrintToString(bytes);
    }
}

TEST(AutostartRegistered, NeedsTheValueItsPathAndAnApproval) {
    DesktopFixture f;
    EXPECT_FALSE(autostart_registered(f.registry, k_test_exe));
    f.put_run_value(k_ours);
    EXPECT_TRUE(autostart_registered(f.registry, k_test_exe));  // no approval entry at all
    f.put_approval(std::string("\x03", 1));
    EXPECT_FALSE(autostart_registered(f.registry, k_test_exe));
    f.put_approval(k_approved);
    EXPECT_TRUE(autostart_registered(f.registry, k_test_exe));
    // An unreadable approval entry counts as approved; an unreadable Run value as none.
    f.registry.fail(FakeRegistry::Op::open_read, k_startup_approved_run_key);
    // This entry would refuse the start if it were read, so the true result below proves that the
    // failed open is taken as no entry.
    f.put_approval(std::string(1, '\0'));
    EXPECT_TRUE(autostart_registered(f.registry, k_test_exe));
    // The failure is placed on the query rather than on opening the key, and it is enough to make
    // the Run value count as absent.
    f.registry.fail(FakeRegistry::Op::query, k_run_key);
    EXPECT_FALSE(autostart_registered(f.registry, k_test_exe));
}

TEST(EnableAutostart, WritesPreferencesCleansUpRegistersAndVerifies) {
    DesktopFixture f;
    // The agent's own value points at an old copy and is later overwritten in place, whereas the
    // values under the legacy name have to be deleted. That is why the expected journal has no
    // delete for com.velmora.agent.
    f.put_run_value("C:\\Old\\Orvexia.exe", reg_type::sz);
    f.registry.put(k_run_key, k_legacy_run_value_name,
                   {reg_type::sz, registry_text_bytes("C:\\Old\\Orvexia.exe")});
    f.registry.put(k_startup_approved_run_key, k_legacy_run_value_name,
                   {reg_type::binary, k_approved});
    const auto shortcut = f.dir / "roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
                          "Startup" / "Orvexia.lnk";
    testing::write_file(shortcut, "lnk");

    ASSERT_TRUE(enable_autostart(f.autostart, k_test_exe, true));
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "1");
    EXPECT_EQ(f.pref(k_pref_start_in_tray), "1");
    // Removing the shortcut is a file operation and leaves no journal line, so it needs this check
    // of its own.
    EXPECT_FALSE(std::filesystem::exists(shortcut));
    // The clean-ups come before the two writes, and the Run value is set before its approval. The
    // whole list is compared, so an extra or repeated step fails the test as well.
    EXPECT_EQ(f.journal(),
              (std::vector<std::string>{k_legacy_task_run, "delete " + k_run + "Orvexia",
                                        "delete " + k_approval + "Orvexia", k_delayed_task_run,
                                        "set " + k_run + "com.velmora.agent",
                                        "set " + k_approval + "com.velmora.agent"}));
    EXPECT_EQ(f.registry.get(k_run_key, k_autostart_value_name),
              (RegistryValue{reg_type::sz, registry_text_bytes(k_ours + " --minimized")}));
    EXPECT_EQ(f.registry.get(k_startup_approved_run_key, k_autostart_value_name),
              (RegistryValue{reg_type::binary, k_approved}));
}

TEST(EnableAutostart, StopsAtTheFirstFailureWithoutUndoingAnything) {
    using Op = FakeRegistry::Op;
    // The rows follow the order of the steps: create and set for the Run key, the same for the
    // approval key, then the read-back. In the last two rows the writes succeed and just the
    // reading fails, which still makes the enable fail.
    const struct {
        Op op;
        const char* key;
        std::string error;
    } cases[] = {
        {Op::create, k_run_key, "create Run key: Access is denied. (os error 5)"},
        {Op::set, k_run_key, "set Run value: Access is denied. (os error 5)"},
        {Op::create, k_startup_approved_run_key,
         "create StartupApproved key: Access is denied. (os error 5)"},
        {Op::set, k_startup_approved_run_key,
         "set StartupApproved: Access is denied. (os error 5)"},
        // Written, but it cannot be read back.
        {Op::query, k_run_key, k_autostart_verification_failed},
        {Op::open_read, k_run_key, k_autostart_verification_failed},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each row, because an armed failure stays in its registry and would
        // disturb the next row.
        DesktopFixture f;
        f.registry.fail(c.op, c.key);
        const auto r = enable_autostart(f.autostart, k_test_exe, false);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
        // Both preferences are stored before the registry is touched, so they keep the user's wish
        // even when the registration fails.
        EXPECT_EQ(f.pref(k_pref_autostart_enabled), "1") << c.error;
        EXPECT_EQ(f.pref(k_pref_start_in_tray), "0") << c.error;
    }
    DesktopFixture f;
    // A folder in place of the tray file makes the second preference write fail. The first one has
    // already been stored by then, as the "1" below shows.
    std::filesystem::create_directories(f.pref_path(k_pref_start_in_tray));
    const auto r = enable_autostart(f.autostart, k_test_exe, true);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("write autostart-start-in-tray.txt: ")) << r.error();
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "1");
    EXPECT_TRUE(f.journal().empty());  // nothing touched after the failing step
}

TEST(DisableAutostart, RemovesEverythingInOrderAndKeepsTheTrayChoice) {
    DesktopFixture f;
    f.set_pref(k_pref_autostart_enabled, "1");
    f.set_pref(k_pref_start_in_tray, "1");
    f.put_run_value(k_ours);
    f.put_approval(k_approved);
    f.registry.put(k_run_key, k_legacy_run_value_name, {reg_type::sz, registry_text_bytes("x")});
    f.registry.put(k_startup_approved_run_key, k_legacy_run_value_name,
                   {reg_type::binary, k_approved});
    // From here the journal holds just what the disable itself does.
    f.clear_journal();

    disable_autostart(f.autostart);
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "0");
    EXPECT_EQ(f.pref(k_pref_start_in_tray), "1");
    // The agent's own value and approval go first, then the delayed task and the legacy leftovers.
    // An enable runs the legacy task removal first instead, so the two lists are not
    // interchangeable.
    EXPECT_EQ(f.journal(),
              (std::vector<std::string>{"delete " + k_run + "com.velmora.agent",
                                        "delete " + k_approval + "com.velmora.agent",
                                        k_delayed_task_run, "delete " + k_run + "Orvexia",
                                        "delete " + k_approval + "Orvexia", k_legacy_task_run}));
}

TEST(DisableAutostart, IgnoresEveryFailure) {
    DesktopFixture f;
    // With neither key open for writing no delete can reach the journal, so the two tool runs are
    // what remains. Their presence shows that the steps after a failed one still run.
    for (const char* key : {k_run_key, k_startup_approved_run_key}) {
        f.registry.fail(FakeRegistry::Op::open_write, key);
    }
    std::filesystem::create_directories(
        f.pref_path(k_pref_autostart_enabled));  // cannot be written
    disable_autostart(f.autostart);              // the tools do not exist either
    EXPECT_EQ(f.journal(), (std::vector<std::string>{k_delayed_task_run, k_legacy_task_run}));
}

class StartPassTest : public ::testing::Test {
  protected:
    // The boot-safe flag lives outside the fixture, so it would leak into later tests if it were
    // not reset. Doing it here also covers a test that an ASSERT ends early.
    void TearDown() override { set_boot_safe_mode(false); }
    DesktopFixture f;
};

TEST_F(StartPassTest, BootSafeStartWithThePreferenceOffRemovesTheRegistration) {
    set_boot_safe_mode(true);
    f.put_run_value(k_ours);
    f.put_approval(k_approved);
    EXPECT_TRUE(boot_safe_autostart_disabled(f.folders));
    boot_safe_autostart_sync(f.autostart);
    EXPECT_FALSE(f.run_value());
    EXPECT_FALSE(f.registry.get(k_startup_approved_run_key, k_autostart_value_name));
    // No preference file existed before the pass, which already counts as off; the disable inside
    // the pass writes the explicit "0".
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "0");
    const auto journal = f.journal();
    // Just the presence of the two task removals matters here, not their position.
    EXPECT_NE(std::find(journal.begin(), journal.end(), k_delayed_task_run), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), k_legacy_task_run), journal.end());

    // The flag is still set, so the preference alone changes the answer, and its white space is
    // trimmed as in any other read.
    f.set_pref(k_pref_autostart_enabled, " 1\n");
    EXPECT_FALSE(boot_safe_autostart_disabled(f.folders));
    set_boot_safe_mode(false);
    f.set_pref(k_pref_autostart_enabled, "0");
    EXPECT_FALSE(boot_safe_autostart_disabled(f.folders));  // not a boot-safe start
}

TEST_F(StartPassTest, WithKernelAnticheatTheDelayedTaskGoesEvenWithThePreferenceOff) {
    f.install_vanguard();
    boot_safe_autostart_sync(f.autostart);
    const auto journal = f.journal();
    // Guards the two index reads below, which would run past the end of a shorter journal.
    ASSERT_GE(journal.size(), 2u);
    // Legacy clean-up, then the delayed task for the anti-cheat, then the disable.
    EXPECT_EQ(journal[0], k_legacy_task_run);
    EXPECT_EQ(journal[1], k_delayed_task_run);

    // The setup pass stops at once with the preference off, anti-cheat or not.
    f.clear_journal();
    sync_autostart_on_setup(f.autostart);
    // An empty journal means that not even the legacy clean-up ran, unlike in the boot-safe pass
    // above.
    EXPECT_TRUE(f.journal().empty());
}

TEST_F(StartPassTest, BootSafeSyncRepairsTheRegistrationWhileThePreferenceIsOn) {
    f.set_pref(k_pref_autostart_enabled, "1");
    f.set_pref(k_pref_start_in_tray, "1");
    // Missing: re-created with the stored tray choice.
    boot_safe_autostart_sync(f.autostart);
    EXPECT_EQ(f.run_value(), k_ours + " --minimized");

    // Registered already: nothing is written.
    f.clear_journal();
    boot_safe_autostart_sync(f.autostart);
    // The clean-up tools may still run, hence the "run " prefix; a "set " or "delete " line would
    // mean that an intact registration was touched.
    for (const auto& line : f.journal())
        EXPECT_TRUE(line.starts_with("run ")) << line;

    // Pointing at another copy, or not approved: rewritten and re-approved.
    f.put_run_value("\"D:\\Old\\orvexia.exe\" --boot-safe");
    boot_safe_autostart_sync(f.autostart);
    EXPECT_EQ(f.run_value(), k_ours + " --minimized");
    // The Run value is correct by now, so the refusing approval entry is the one reason for the
    // pass to register again.
    f.put_approval(std::string("\x03", 1));
    boot_safe_autostart_sync(f.autostart);
    EXPECT_EQ(f.registry.get(k_startup_approved_run_key, k_autostart_value_name)->bytes,
              k_approved);
    EXPECT_EQ(f.err.str(), "");
}

TEST_F(StartPassTest, BootSafeSyncReportsAFailedEnableAndGoesOn) {
    f.set_pref(k_pref_autostart_enabled, "1");
    f.registry.fail(FakeRegistry::Op::create, k_run_key);
    boot_safe_autostart_sync(f.autostart);
    // The pass returns nothing, so this line is how a failed enable shows: the fixed prefix, the
    // error of the failing step and a line end.
    EXPECT_EQ(f.err.str(),
              "[orvexia][autostart] sync registry to user pref failed: create Run key: Access is "
              "denied. (os error 5)\n");

    // Without an executable path it stops without a word.
    DesktopFixture g;
    // Built without an executable path, so current_exe_path gives an error and there is nothing to
    // compare the Run value with.
    FixedKnownFolders no_exe{g.dir / "lad", g.dir / "tmp"};
    // The seams hold references, so the fixture and the folders must outlive them.
    const AutostartSeams seams{g.registry, no_exe, g.runner, g.drive, g.err};
    g.set_pref(k_pref_autostart_enabled, "1");
    boot_safe_autostart_sync(seams);
    EXPECT_EQ(g.err.str(), "");
    EXPECT_FALSE(g.run_value());
}

TEST_F(StartPassTest, SetupSyncReapprovesOnlyThisExecutablesValue) {
    f.set_pref(k_pref_autostart_enabled, "1");
    // No value: it stops after the clean-ups.
    sync_autostart_on_setup(f.autostart);
    EXPECT_FALSE(f.registry.get(k_startup_approved_run_key, k_autostart_value_name));

    f.put_run_value("\"D:\\Old\\orvexia.exe\" --boot-safe");
    sync_autostart_on_setup(f.autostart);
    // The value of another copy is neither approved nor re-pointed here; re-pointing is left to
    // boot_safe_autostart_sync.
    EXPECT_FALSE(f.registry.get(k_startup_approved_run_key, k_autostart_value_name));

    f.put_run_value(k_ours);
    f.put_approval(std::string("\x03", 1));
    f.clear_journal();
    sync_autostart_on_setup(f.autostart);
    EXPECT_EQ(f.registry.get(k_startup_approved_run_key, k_autostart_value_name)->bytes,
              k_approved);
    // The delayed task is removed last, after the approval has been rewritten.
    EXPECT_EQ(f.journal().back(), k_delayed_task_run);

    // A failed approval is ignored: the delayed task still goes.
    f.registry.fail(FakeRegistry::Op::set, k_startup_approved_run_key);
    // Without this, the line left by the previous pass could satisfy the check below.
    f.clear_journal();
    sync_autostart_on_setup(f.autostart);
    EXPECT_EQ(f.journal().back(), k_delayed_task_run);
}

TEST(AutostartCommands, EnabledMeansPreferenceOnAndRegistered) {
    DesktopFixture f;
    EXPECT_FALSE(get_autostart_enabled(f.autostart));
    f.put_run_value(k_ours);
    EXPECT_FALSE(get_autostart_enabled(f.autostart));  // preference off
    f.set_pref(k_pref_autostart_enabled, "1");
    EXPECT_TRUE(get_autostart_enabled(f.autostart));
    f.put_approval(std::string("\x03", 1));
    EXPECT_FALSE(get_autostart_enabled(f.autostart));
    f.put_approval(k_approved);
    // The text is the same as before, but REG_BINARY is not a text type, so the value counts as
    // absent.
    f.put_run_value(k_ours, reg_type::binary);
    EXPECT_FALSE(get_autostart_enabled(f.autostart));
}

TEST(AutostartCommands, SetEnabledKeepsOrTakesTheTrayChoice) {
    DesktopFixture f;
    int framework_disables = 0;
    const std::function<void()> framework = [&] { ++framework_disables; };
    f.set_pref(k_pref_start_in_tray, "1");

    // With no tray choice given, the stored "1" is used, which is why the Run value gets "
    // --minimized".
    EXPECT_EQ(set_autostart_enabled(f.autostart, framework, true, std::nullopt).value(), "ok");
    EXPECT_EQ(f.pref(k_pref_start_in_tray), "1");
    EXPECT_EQ(f.run_value(), k_ours + " --minimized");
    EXPECT_TRUE(get_autostart_enabled(f.autostart));

    // An explicit choice replaces the stored one, and the Run value is rewritten although
    // autostart was already on.
    EXPECT_EQ(set_autostart_enabled(f.autostart, framework, true, false).value(), "ok");
    EXPECT_EQ(f.pref(k_pref_start_in_tray), "0");
    EXPECT_EQ(f.run_value(), k_ours);

    EXPECT_EQ(set_autostart_enabled(f.autostart, framework, false, true).value(), "ok");
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "0");
    EXPECT_EQ(f.pref(k_pref_start_in_tray), "0");  // disabling leaves the choice alone
    EXPECT_FALSE(f.run_value());
    // One call for each of the three commands so far, the disabling one included.
    EXPECT_EQ(framework_disables, 3);
    // Disabling with nothing registered still answers "ok".
    EXPECT_EQ(set_autostart_enabled(f.autostart, framework, false, std::nullopt).value(), "ok");

    // Without an executable path enabling is refused before anything changes.
    FixedKnownFolders no_exe{f.dir / "lad", f.dir / "tmp"};
    const AutostartSeams seams{f.registry, no_exe, f.runner, f.drive, f.err};
    const auto refused = set_autostart_enabled(seams, framework, true, true);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("current_exe: ")) << refused.error();
    // Four and not five: the disable just before this made the fourth call, and the refused enable
    // ended before it reached the framework.
    EXPECT_EQ(framework_disables, 4);
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "0");
}

TEST(AutostartCommands, StartInTrayRewritesTheRunValueOnlyWhileAutostartIsOn) {
    DesktopFixture f;
    const std::function<void()> framework = [] {};
    EXPECT_EQ(set_autostart_start_in_tray(f.autostart, framework, true).value(), "ok");
    EXPECT_TRUE(get_autostart_start_in_tray(f.autostart));
    EXPECT_TRUE(f.journal().empty());  // autostart off: only the preference

    // The tray choice comes from the preference stored above while autostart was off.
    ASSERT_TRUE(set_autostart_enabled(f.autostart, framework, true, std::nullopt));
    EXPECT_EQ(f.run_value(), k_ours + " --minimized");
    EXPECT_EQ(set_autostart_start_in_tray(f.autostart, framework, false).value(), "ok");
    EXPECT_EQ(f.run_value(), k_ours);
    EXPECT_FALSE(get_autostart_start_in_tray(f.autostart));

    f.registry.fail(FakeRegistry::Op::set, k_run_key);
    EXPECT_EQ(set_autostart_start_in_tray(f.autostart, framework, true).error(),
              "set Run value: Access is denied. (os error 5)");
    EXPECT_TRUE(get_autostart_start_in_tray(f.autostart));  // the preference was written first
}

// The Linux stand-in end to end: one run registers, the next reads it back.
TEST(AutostartOnTheFileRegistry, ARegistrationSurvivesIntoTheNextRun) {
    testing::TempDir dir;
    // The blank in the executable's path makes the Run value quoted, so the quotes have to survive
    // the file store as well.
    FixedKnownFolders folders{dir / "lad", dir / "tmp", "/opt/orvexia agent/orvexia-agent",
                              dir / "roaming"};
    testing::FakeProcessRunner tools;
    StandinSystemDrive drive{std::nullopt};
    std::ostringstream err;
    {
        // The block destroys this registry before the next one is opened, so the store is the one
        // thing that carries the registration over.
        FileRegistry registry(standin_registry_store(folders));
        const AutostartSeams seams{registry, folders, tools, drive, err};
        // An empty function is accepted for the framework step, so a caller without a desktop
        // framework can pass none.
        ASSERT_EQ(set_autostart_enabled(seams, {}, true, true).value(), "ok");
    }
    FileRegistry next_run(standin_registry_store(folders));
    const AutostartSeams seams{next_run, folders, tools, drive, err};
    EXPECT_TRUE(get_autostart_enabled(seams));
    EXPECT_EQ(read_run_value(next_run),
              "\"/opt/orvexia agent/orvexia-agent\" --boot-safe --minimized");
    // The service keeps a reference to the seams, not a copy, so they must outlive it.
    RegistryAutostart start(seams);
    EXPECT_TRUE(start.autostart_registered(start.current_exe_path().value()));
    disable_autostart(seams);
    // A third registry reads the store again, proving that the removal was written out and not
    // just made in next_run. The key itself must still open, since value() would throw otherwise;
    // just the agent's value is gone.
    EXPECT_FALSE(FileRegistry(standin_registry_store(folders))
                     .open_key(k_run_key, RegistryAccess::read)
                     .value()
                     ->query(k_autostart_value_name));
}

}  // namespace
}  // namespace orvexia
