/*
 * Pins down the registry's text encoding and the file-backed store. The text tests compare exact
 * bytes, and the store tests go through create_key() and open_key() on a file in a temporary
 * folder of their own. Between them they cover what must survive a reload, which handle may do
 * what, how a damaged file is treated and whether parallel changes are kept. Error messages are
 * compared in full, so their wording and numbers are part of the contract.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::TempDir;

TEST(RegistryText, Utf16LittleEndianWithTheTerminatingNul) {
    // One UTF-16 unit for the letter and one for the terminator make four bytes. The explicit
    // length is needed because a plain literal would stop at the first NUL.
    EXPECT_EQ(registry_text_bytes("A"), std::string("A\0\0\0", 4));
    EXPECT_EQ(registry_text_bytes(""), std::string(2, '\0'));
    // The emoji is U+1F6E1, stored as the units D83D and DEE1. The unpaired half tested further
    // down is that same D83D, low byte first.
    const struct {
        std::string utf8, back;
    } cases[] = {
        {"C:\\Program Files\\Orvexia\\orvexia.exe --boot-safe",
         "C:\\Program Files\\Orvexia\\orvexia.exe --boot-safe"},
        {"Програми", "Програми"},
        {"emoji \xF0\x9F\x9B\xA1", "emoji \xF0\x9F\x9B\xA1"},  // a surrogate pair
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},            // invalid UTF-8 goes in as U+FFFD
    };
    for (const auto& c : cases) {
        // The terminator is converted like other characters and not stripped, hence the NUL added
        // to the expected text.
        EXPECT_EQ(registry_bytes_text(registry_text_bytes(c.utf8)), c.back + std::string(1, '\0'))
            << c.utf8;
    }
    // An unpaired surrogate reads as U+FFFD; an odd last byte is no character.
    EXPECT_EQ(registry_bytes_text(std::string("\x3D\xD8"
                                              "a\0",
                                              4)),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(registry_bytes_text(std::string("a\0\x01", 3)), "a");
}

TEST(FileRegistry, KeepsValuesAcrossInstancesAndMatchesNamesInAnyCase) {
    TempDir dir;
    const auto store = dir / "reg" / "HKEY_CURRENT_USER.json";
    {
        // The scope ends the first registry before the second opens the store, so what is read
        // below can only have come from the file.
        FileRegistry reg(store);
        // No file exists yet. That reads as an empty hive, so the answer is a missing key, not a
        // failed read.
        EXPECT_EQ(reg.open_key("Software\\Run", RegistryAccess::read).error(),
                  "The system cannot find the file specified. (os error 2)");
        auto key = reg.create_key("Software\\Run");
        ASSERT_TRUE(key) << key.error();
        ASSERT_TRUE((*key)->set("com.velmora.agent", {reg_type::sz, registry_text_bytes("x")}));
        ASSERT_TRUE((*key)->set("Bin", {reg_type::binary, std::string("\x02\0\xFF", 3)}));
    }
    FileRegistry again(store);
    // Opened in another spelling than it was created with; the values below are looked up the same
    // way.
    auto read = again.open_key("SOFTWARE\\run", RegistryAccess::read);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ((*read)->query("COM.VELMORA.AGENT").value(),
              (RegistryValue{reg_type::sz, registry_text_bytes("x")}));
    EXPECT_EQ((*read)->query("bin").value(),
              (RegistryValue{reg_type::binary, std::string("\x02\0\xFF", 3)}));
    EXPECT_EQ((*read)->query("other").error(),
              "The system cannot find the file specified. (os error 2)");

    auto write = again.open_key("Software\\Run", RegistryAccess::write);
    ASSERT_TRUE(write);
    ASSERT_TRUE((*write)->remove("Bin"));
    EXPECT_EQ((*write)->remove("Bin").error(),
              "The system cannot find the file specified. (os error 2)");
    EXPECT_FALSE((*read)->query("Bin"));  // every operation reads the file afresh
}

TEST(FileRegistry, HandlesHaveTheRightsTheyWereOpenedWith) {
    TempDir dir;
    FileRegistry reg(dir / "hkcu.json");
    ASSERT_TRUE(reg.create_key("K"));
    auto read = reg.open_key("K", RegistryAccess::read);
    auto write = reg.open_key("K", RegistryAccess::write);
    ASSERT_TRUE(read && write);
    EXPECT_EQ((*read)->set("v", {}).error(), "Access is denied. (os error 5)");
    // "v" does not exist yet, and still the answer is a refusal: rights are checked before the
    // store is read.
    EXPECT_EQ((*read)->remove("v").error(), "Access is denied. (os error 5)");
    ASSERT_TRUE((*write)->set("v", {reg_type::dword, std::string(4, '\0')}));
    EXPECT_EQ((*write)->query("v").error(), "Access is denied. (os error 5)");
}

TEST(FileRegistry, AStoreThatDoesNotParseFailsEveryOperation) {
    // Each text trips a different check: bad syntax, a root that is no object, a key that is no
    // object, data that is not hex, a negative type, missing data and raw bytes.
    const std::string junk[] = {
        "not json",
        "[]",
        R"({"K": []})",
        R"({"K": {"v": {"type": 1, "data": "zz"}}})",
        R"({"K": {"v": {"type": -1, "data": ""}}})",
        R"({"K": {"v": {"type": 1}}})",
        std::string("\0\xFF\x01", 3),
    };
    for (const auto& text : junk) {
        TempDir dir;
        testing::write_file(dir / "hkcu.json", text);
        FileRegistry reg(dir / "hkcu.json");
        const std::string corrupt =
            "The configuration registry database is corrupt. (os error 1015)";
        EXPECT_EQ(reg.open_key("K", RegistryAccess::read).error(), corrupt) << text;
        // create_key() would write a new key, but it stops at the failed load, so the damaged file
        // stays available for a rescue.
        EXPECT_EQ(reg.create_key("K").error(), corrupt) << text;
        EXPECT_EQ(testing::read_file(dir / "hkcu.json"), text);  // never overwritten
    }
    FileRegistry nowhere(std::unexpected(std::string("local application-data folder unavailable")));
    EXPECT_EQ(nowhere.create_key("K").error(), "local application-data folder unavailable");
}

TEST(FileRegistry, ConcurrentWritersInOneProcessLoseNothing) {
    TempDir dir;
    FileRegistry reg(dir / "hkcu.json");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&reg, t] {
            for (int i = 0; i < 10; ++i) {
                // After the first round the key exists, so this call mostly just reloads, while
                // set() rewrites the whole file next to the other threads.
                auto key = reg.create_key("K");
                ASSERT_TRUE(key);
                ASSERT_TRUE((*key)->set(std::to_string(t) + "-" + std::to_string(i), {}));
            }
        });
    }
    for (auto& w : writers)
        w.join();
    auto image = reg.load();
    ASSERT_TRUE(image);
    // Four threads with ten names each, from "0-0" to "3-9", give 40 values; one lost update would
    // lower the count. The map is keyed by the folded path, hence "k" for "K".
    EXPECT_EQ(image->keys().at("k").values.size(), 40u);
}

}  // namespace
}  // namespace orvexia
