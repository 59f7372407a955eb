#include "desktop/pdf_save.h"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/test_support.h"
#include "testing/peak_memory.h"
#include "testing/temp_dir.h"
#include "text/base64.h"

namespace orvexia {
namespace {

class PdfSaveTest : public ::testing::Test {
  protected:
    // The dialog's answer, as the page's save flow gets it first.
    std::filesystem::path chosen(const std::string& name) {
        const auto path = dir / name;
        paths.remember(path);
        return path;
    }
    std::expected<void, std::string> save(const std::string& path, const std::string& b64) {
        return save_logs_pdf(paths, path, b64);
    }
    std::vector<std::string> folder() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempDir dir;
    SaveDialogPaths paths;
    const std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
    const std::string pdf_b64 = base64_encode(pdf);
};

TEST_F(PdfSaveTest, ChecksThePayloadThenThePathInTheirOrder) {
    const std::string target = chosen("report.pdf").string();
    struct Case {
        std::string path, b64, error;
    };
    const Case cases[] = {
        {target, "", "empty PDF payload"},
        {"", " \t\n ", "empty PDF payload"},
        {"", "JVBE\nRi0x", "invalid base64: "},   // a line break inside
        {target, "JVBERi0", "invalid base64: "},  // no padding
        {target, "QR==", "invalid base64: "},     // spare bits set
        {target, "JVBERi0x*A==", "invalid base64: "},
        {"", pdf_b64, "empty save path"},
        {"  \t ", pdf_b64, "empty save path"},
        // The checks that follow the specified ones.
        {(dir / "elsewhere.pdf").string(), pdf_b64,
         "file write refused: not a path chosen in the save dialog"},
        {"report.pdf", pdf_b64, "file write refused: not a path chosen in the save dialog"},
        {(dir / "x" / ".." / "report.pdf").string(), pdf_b64,
         "file write refused: not a path chosen in the save dialog"},
    };
    for (const Case& c : cases) {
        auto saved = save(c.path, c.b64);
        ASSERT_FALSE(saved) << c.path << " " << c.b64;
        EXPECT_TRUE(saved.error().starts_with(c.error)) << saved.error();
    }
    EXPECT_EQ(folder(), std::vector<std::string>{});  // nothing written
}

TEST_F(PdfSaveTest, WritesTheTrimmedPathAndReplacesTheWholeFile) {
    const auto target = chosen("Report.PDF");
    ASSERT_TRUE(save("  " + target.string() + "\n", "  " + pdf_b64 + "  "));
    EXPECT_EQ(testing::read_file(target), pdf);
    // Saving again leaves only the second document, never appended.
    const std::string second = "%PDF-1.4\nshort\n";
    ASSERT_TRUE(save(target.string(), base64_encode(second)));
    EXPECT_EQ(testing::read_file(target), second);
    EXPECT_EQ(folder(), std::vector<std::string>{"Report.PDF"});
}

// The command does not look at the content, nor at the name the user gave in
// the dialog: whatever bytes the page composed go to that path as they are.
TEST_F(PdfSaveTest, WritesAnyBytesToAnyNameTheDialogReturned) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.txt", "<html>not a pdf</html>"},
        {"report", std::string("\0\x01binary\xFF\0", 10)},
        {"Signals report.PDF.bak", "%PDF-1.7\n"},
    };
    for (const auto& [name, content] : cases) {
        const auto target = chosen(name);
        auto saved = save(target.string(), base64_encode(content));
        ASSERT_TRUE(saved) << name << ": " << saved.error();
        EXPECT_EQ(testing::read_file(target), content) << name;
    }
}

TEST_F(PdfSaveTest, AMissingFolderIsTheSystemsErrorAndIsNotCreated) {
    const auto target = chosen("no-such-folder/report.pdf");
    auto saved = save(target.string(), pdf_b64);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

TEST_F(PdfSaveTest, ALinkAtTheTargetIsNeitherFollowedNorReplaced) {
    testing::write_file(dir / "precious.conf", "keep me");
    const auto target = chosen("report.pdf");
    std::filesystem::create_symlink(dir / "precious.conf", target);
    auto saved = save(target.string(), pdf_b64);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(testing::read_file(dir / "precious.conf"), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(target));
}

TEST_F(PdfSaveTest, AtMostSixtyFourMebibytes) {
    const auto target = chosen("big.pdf");
    std::string big = "%PDF-";
    big.resize(k_pdf_save_max_bytes + 1, 'x');
    auto saved = save(target.string(), base64_encode(big));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(),
              "PDF payload refused: 67108865 bytes is more than the 64 MiB a report may have");
    big.pop_back();
    EXPECT_TRUE(save(target.string(), base64_encode(big)));
    EXPECT_EQ(std::filesystem::file_size(target), k_pdf_save_max_bytes);
}

// A payload past the bound is refused from its length before anything is
// decoded: it costs no memory beyond its own text, a bad symbol in it or a blank
// path does not get a say first, and nothing is written.
TEST_F(PdfSaveTest, TheBoundIsCheckedOnTheEncodedTextBeforeDecoding) {
    const auto target = chosen("big.pdf");
    std::string b64;
    {
        std::string big = "%PDF-";
        big.resize(k_pdf_save_max_bytes + (1 << 20), 'x');
        b64 = base64_encode(big);
    }
    const std::string refused =
        "PDF payload refused: 68157440 bytes is more than the 64 MiB a report may have";
    std::expected<void, std::string> saved;
    const std::uint64_t growth =
        testing::peak_memory_growth([&] { saved = save(target.string(), b64); });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), refused);
    EXPECT_LT(growth, 8u << 20) << "peak resident memory grew by " << growth << " bytes";

    b64.front() = '*';
    EXPECT_EQ(save(target.string(), b64).error(), refused);
    EXPECT_EQ(save("  ", " " + b64 + "\n").error(), refused);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A write that fails half-way (here: the file-size limit) leaves the previous
// document whole and no temporary file behind.
TEST_F(PdfSaveTest, AFailedWriteKeepsThePreviousFile) {
    const auto target = chosen("report.pdf");
    ASSERT_TRUE(save(target.string(), pdf_b64));
    std::string large = "%PDF-";
    large.resize(1 << 20, 'y');

    std::expected<void, std::string> saved;
    {
        const testing::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        saved = save(target.string(), base64_encode(large));
    }

    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "File too large (os error 27)");
    EXPECT_EQ(testing::read_file(target), pdf);
    EXPECT_EQ(folder(), std::vector<std::string>{"report.pdf"});
}

}  // namespace
}  // namespace orvexia
