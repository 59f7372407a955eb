#include "desktop/page_functions.h"

#include <gtest/gtest.h>

#include "shell/fake_host.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

constexpr const char* k_origin = "orvexia://localhost";

// Answers with a fixed word, so a test can tell that the dispatcher's side replied, and keeps the
// names to show what got there.
struct EchoCommands final : CommandHandler {
    std::vector<std::string> names;
    void invoke(const CommandCall& call, CommandReply reply) override {
        names.push_back(call.name);
        reply(OrderedJson("command"));
    }
};

struct ScriptedDialog final : shell::SaveDialog {
    // Left empty, this plays a cancelled dialog.
    std::optional<std::filesystem::path> answer;
    std::expected<std::optional<std::filesystem::path>, std::string> ask(
        const shell::SaveDialogOptions&) override {
        return answer;
    }
};

struct RecordingOpener final : shell::UrlOpener {
    std::vector<std::string> opened;
    std::expected<void, std::string> open(std::string_view url) override {
        opened.emplace_back(url);
        return {};
    }
};

class PageFunctionsTest : public ::testing::Test {
  protected:
    CommandResult call(std::string name, Json args, std::string origin = k_origin) {
        // The reply must arrive before invoke returns; otherwise value() throws on the empty
        // optional and the test fails.
        std::optional<CommandResult> answer;
        functions.invoke({"main", origin, std::move(name), std::move(args)},
                         [&](auto r) { answer = std::move(r); });
        return answer.value();
    }
    testing::TempDir dir;
    EchoCommands commands;
    ScriptedDialog dialog;
    // Declaration order matters from here on: writer refers to the object owned here, facilities
    // takes the addresses of the members above it, and functions keeps references to commands and
    // saved_paths.
    std::unique_ptr<shell::FileWriter> writer_owner = shell::make_file_writer();
    shell::FileWriter& writer = *writer_owner;
    RecordingOpener opener;
    shell::Facilities facilities{
        .url_opener = &opener, .save_dialog = &dialog, .file_writer = &writer};
    SaveDialogPaths saved_paths;
    PageFunctions functions{commands, PageGrant(k_origin), [this] { return &facilities; },
                            saved_paths};
};

TEST_F(PageFunctionsTest, ProgramCommandsPassThroughUnchecked) {
    EXPECT_EQ(call("get_usb_status", Json::object()).value(), "command");
    EXPECT_EQ(commands.names, std::vector<std::string>{"get_usb_status"});
}

// Two different causes give the same text: a function that is not in the grant at all, and a
// granted one called from a foreign origin.
TEST_F(PageFunctionsTest, UngrantedFrameworkFunctionsAreRefused) {
    EXPECT_EQ(call("os|hostname", Json::object()).error(),
              "Command os|hostname not allowed by ACL");
    EXPECT_EQ(call("dialog|save", Json::object(), "https://evil.example").error(),
              "Command dialog|save not allowed by ACL");
    EXPECT_TRUE(commands.names.empty());
}

TEST_F(PageFunctionsTest, WritesOnlyToThePathTheSaveDialogReturned) {
    const auto target = dir / "signals.pdf";
    // The contents decode to the five bytes "%PDF-", which are read back from the file below.
    const Json write = {{"path", target.string()}, {"contentsB64", "JVBERi0="}};
    EXPECT_TRUE(call("fs|write_file", write).error().starts_with("file write refused"));
    dialog.answer = target;
    EXPECT_EQ(call("dialog|save", {{"defaultPath", "signals.pdf"}}).value(), target.string());
    EXPECT_EQ(call("fs|write_file", write).value(), nullptr);
    EXPECT_EQ(testing::read_file(target), "%PDF-");
    // A sibling in the same folder stays refused: the dialog's answer covers one file, not its
    // folder.
    const Json elsewhere = {{"path", (dir / "other").string()}, {"contentsB64", "eA=="}};
    EXPECT_TRUE(call("fs|write_file", elsewhere).error().starts_with("file write refused"));
    // The same file named through "..": the dialog never answers so.
    const Json climbing = {{"path", (dir / "x" / ".." / "signals.pdf").string()},
                           {"contentsB64", "eA=="}};
    // Once normalised, this path equals the remembered one, so only the separate test for ".."
    // turns it away.
    EXPECT_TRUE(call("fs|write_file", climbing).error().starts_with("file write refused"));
    // What the dialog returned is what the PDF save command may write too.
    EXPECT_TRUE(saved_paths.check_write(target));
    dialog.answer.reset();
    EXPECT_EQ(call("dialog|save", Json::object()).value(), nullptr);  // cancelled
}

TEST_F(PageFunctionsTest, OpensOnlyWebMailAndTelephoneLinks) {
    EXPECT_EQ(call("opener|open_url", {{"url", "https://portal.example/dashboard/bg/"}}).value(),
              nullptr);
    EXPECT_EQ(call("opener|open_url", {{"url", "file:///etc/passwd"}}).error(),
              "URL not allowed: file:///etc/passwd");
    // The refused URL is absent, so it was stopped before the opener was called.
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://portal.example/dashboard/bg/"});
}

}  // namespace
}  // namespace orvexia
