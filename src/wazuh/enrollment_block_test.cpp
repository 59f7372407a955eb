/*
 * Checks each text edit against tables of small ossec.conf fragments, comparing the whole result
 * so that a change in white space or outside the section shows as well. Edits that can fail share
 * the Case type and expect_case, which compares either the new text or the error text. The port
 * and manager address edits return plain strings, so their tables need no failure flag. The rows
 * fix the order in which places are tried, the treatment of letter case and what is left alone.
 */
#include "wazuh/enrollment_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvexia {
namespace {

const std::string k_bad_name = std::string(k_invalid_agent_name_text);
const std::string k_pass = "<authorization_pass_path>authd.pass</authorization_pass_path>";

// `arg` is the agent name in the first table; the tables of the other edits leave it empty.
struct Case {
    std::string label;
    std::string input;
    std::string arg;
    std::string expected;  // the new text, or the error text when `fails`
    bool fails = false;
};

// A failed assertion leaves only this function, so the loop in the calling test goes on with the
// next row.
void expect_case(const Case& c, const std::expected<std::string, std::string>& got) {
    SCOPED_TRACE(c.label);
    if (c.fails) {
        // The streamed value is read only when the assertion fails, which is exactly when there is
        // one; the same holds for the error in the other branch.
        ASSERT_FALSE(got.has_value()) << *got;
        EXPECT_EQ(got.error(), c.expected);
    } else {
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(EnsureAgentName, Table) {
    const std::string server =
        "<client>\n  <server>\n    <address>m</address>\n  </server>\n</client>";
    // In the row with `<x/>` inside the name, the element pattern stops at "<" and finds no
    // closing tag, so the name goes in behind the section's opening tag and the old element stays.
    // The row with the capitalised tag shows that this edit, unlike the port edit, looks for the
    // lower-case tag only, and so falls back to `</server>`.
    const std::vector<Case> cases = {
        {"empty name leaves the text alone", server, "", server},
        {"white space only counts as empty", server, " \t ", server},
        {"existing empty element gets the name",
         "<enrollment>\n  <agent_name></agent_name>\n</enrollment>", "pc-01",
         "<enrollment>\n  <agent_name>pc-01</agent_name>\n</enrollment>"},
        {"name is trimmed; letters of either case, digits, - _ . pass",
         "<agent_name>old</agent_name>", "  Host_A-1.lan \n",
         "<agent_name>Host_A-1.lan</agent_name>"},
        {"the first element in the text changes, even outside the section",
         "<labels><agent_name>a</agent_name></labels><enrollment><agent_name>b</agent_name></"
         "enrollment>",
         "n",
         "<labels><agent_name>n</agent_name></labels><enrollment><agent_name>b</agent_name></"
         "enrollment>"},
        {"content holding '<' does not match; falls through to the section",
         "<enrollment>\n      <agent_name><x/></agent_name>", "n",
         "<enrollment>\n      <agent_name>n</agent_name>\n    <agent_name><x/></agent_name>"},
        {"section without a name: name first, after the tag's white space",
         "<enrollment>\n      <enabled>yes</enabled>\n    </enrollment>", "pc",
         "<enrollment>\n      <agent_name>pc</agent_name>\n    <enabled>yes</enabled>\n    "
         "</enrollment>"},
        {"no section: a new one after </server>", server, "pc",
         "<client>\n  <server>\n    <address>m</address>\n  </server>\n  <enrollment>\n    "
         "<agent_name>pc</agent_name>\n  </enrollment>\n</client>"},
        {"capitalised section tag is not seen; new section after </server>",
         "<server></server><Enrollment></Enrollment>", "pc",
         "<server></server>\n  <enrollment>\n    <agent_name>pc</agent_name>\n  </enrollment>"
         "<Enrollment></Enrollment>"},
        {"nowhere to put it", "<ossec_config/>", "pc",
         "Не може да се вмъкне <agent_name>: липсват </server> и <enrollment> в ossec.conf.", true},
        {"space inside", server, "my pc", k_bad_name, true},
        {"slash", server, "a/b", k_bad_name, true},
        {"dollar", server, "$1", k_bad_name, true},
        {"markup", server, "x</agent_name><y>", k_bad_name, true},
        {"non-ASCII letter", server, "агент", k_bad_name, true},
    };
    for (const auto& c : cases)
        expect_case(c, ensure_agent_name(c.input, c.arg));
}

// The self-closing and the closing tag do not contain the exact text "<enrollment>", because the
// slash breaks it.
TEST(HasEnrollmentBlock, IgnoresLetterCase) {
    EXPECT_TRUE(has_enrollment_block("x<enrollment>y"));
    EXPECT_TRUE(has_enrollment_block("<ENROLLMENT>"));
    EXPECT_FALSE(has_enrollment_block("<enrollment/>"));
    EXPECT_FALSE(has_enrollment_block("</enrollment>"));
}

TEST(PatchEnrollmentAuth, Table) {
    // In the first row the first match takes the white space on both sides of its password, so the
    // second match starts directly at its tag. Each leaves a line end and six spaces, which gives
    // the blank line in the expected text. In the placeholder row both removed words leave their
    // following space, hence the two spaces before the mixed spelling. In the row with a name, the
    // indentation added behind the reference remains as a line of spaces.
    const std::vector<Case> cases = {
        {"both passwords of the section go, each with its white space",
         "<enrollment>\n  <password>a</password>\n  <password>b</password>\n  "
         "<authorization_pass_path>x</authorization_pass_path>\n</enrollment>",
         "",
         "<enrollment>\n      \n      "
         "<authorization_pass_path>authd.pass</authorization_pass_path>\n"
         "</enrollment>"},
        {"a password of another section stays",
         "<server></server><integration>\n  <password>keep</password>\n</integration>\n"
         "<enrollment>\n  <password>old</password>\n  <enabled>yes</enabled>\n</enrollment>",
         "",
         "<server></server><integration>\n  <password>keep</password>\n</integration>\n"
         "<enrollment>\n      " +
             k_pass + "\n      <enabled>yes</enabled>\n</enrollment>"},
        {"placeholders go in lower and upper case; a mixed spelling stays",
         "<enrollment>INSERT_AUTH_KEY_HERE insert_auth_key_here Insert_Auth_Key_Here "
         "<authorization_pass_path></authorization_pass_path></enrollment>",
         "",
         "<enrollment>  Insert_Auth_Key_Here <authorization_pass_path>authd.pass"
         "</authorization_pass_path></enrollment>"},
        {"existing reference is pointed at authd.pass",
         "<authorization_pass_path>C:\\old.pass</authorization_pass_path>", "", k_pass},
        {"with a name element the reference goes right behind it, same line",
         "<enrollment>\n      <agent_name>pc</agent_name>\n    </enrollment>", "",
         "<enrollment>\n      <agent_name>pc</agent_name>" + k_pass +
             "\n      \n    </enrollment>"},
        {"section without a name: reference first",
         "<enrollment>\n      <enabled>yes</enabled>\n    </enrollment>", "",
         "<enrollment>\n      " + k_pass + "\n      <enabled>yes</enabled>\n    </enrollment>"},
        {"no section: a new one after </server>, port 1515", "<server></server>\n  <x/>", "",
         "<server></server>\n    <enrollment>\n      <enabled>yes</enabled>\n      "
         "<port>1515</port>\n      " +
             k_pass + "\n    </enrollment>\n  <x/>"},
        {"nothing to anchor on: unchanged, not an error", "<ossec_config/>", "", "<ossec_config/>"},
    };
    for (const auto& c : cases)
        expect_case(c, patch_enrollment_auth(c.input));
}

TEST(PatchEnrollmentPort, Table) {
    // There is no error field because the edit answers every problem with the unchanged text.
    struct PortCase {
        std::string label, input, expected;
    };
    // No input contains 2000, so a rewritten port cannot be mistaken for an old one. The row with
    // three sections has a port before and one after the enrolment section, and both must survive.
    // In the row without a closing tag there is a port that would match, but without a complete
    // section it is not touched.
    const std::vector<PortCase> cases = {
        {"upper-case element with inner spaces is rewritten",
         "<enrollment><PORT> 1515 </PORT></enrollment>",
         "<enrollment><port>2000</port></enrollment>"},
        {"missing element is inserted first",
         "<Enrollment>\n      <enabled>yes</enabled>\n</Enrollment>",
         "<Enrollment>\n      <port>2000</port>\n      <enabled>yes</enabled>\n</Enrollment>"},
        {"the server's port and a port after the section stay",
         "<server><port>1514</port></server><enrollment></enrollment><port>9</port>",
         "<server><port>1514</port></server><enrollment><port>2000</port>\n      </enrollment>"
         "<port>9</port>"},
        {"opening tag without closing tag: unchanged", "<enrollment><port>1</port>",
         "<enrollment><port>1</port>"},
        {"no section: unchanged", "<server><port>1514</port></server>",
         "<server><port>1514</port></server>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(patch_enrollment_port(c.input, 2000), c.expected);
    }
}

TEST(PatchEnrollmentManagerAddress, Table) {
    struct AddressCase {
        std::string label, input, expected;
    };
    // The host replaces everything between the tags, line ends included, because `[^<]*` also
    // matches those. Tags keep their spelling here, while the port edit writes its element anew in
    // lower case. A missing address is not added, again unlike a missing port.
    const std::vector<AddressCase> cases = {
        {"the installer's all-interfaces address becomes the host",
         "<enrollment>\r\n  <manager_address>0.0.0.0</manager_address>\r\n</enrollment>",
         "<enrollment>\r\n  <manager_address>wazuh.example.org</manager_address>\r\n</enrollment>"},
        {"empty or multi-line content, tags as spelled",
         "<Enrollment><Manager_Address>\n  old\n</Manager_Address></Enrollment>",
         "<Enrollment><Manager_Address>wazuh.example.org</Manager_Address></Enrollment>"},
        {"a section without one gets none", "<enrollment><port>1515</port></enrollment>",
         "<enrollment><port>1515</port></enrollment>"},
        {"one outside the first section stays",
         "<enrollment></enrollment><manager_address>x</manager_address>",
         "<enrollment></enrollment><manager_address>x</manager_address>"},
        {"opening tag without closing tag: unchanged",
         "<enrollment><manager_address>x</manager_address>",
         "<enrollment><manager_address>x</manager_address>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(patch_enrollment_manager_address(c.input, "wazuh.example.org"), c.expected);
    }
}

TEST(InsertEnrollmentBlock, Table) {
    // Name and password are optional so that the rows can tell an absent value from one of white
    // space only; the edit treats both as none.
    struct InsertCase {
        std::string label;
        std::string input;
        std::optional<std::string> name, password;
        std::string expected;
        bool fails = false;
    };
    // The common start of the successful results that add a section. Port 1600 differs from the
    // 1515 that patch_enrollment_auth writes, so it shows that the argument is used.
    const std::string head =
        "<server></server>\n    <enrollment>\n      <enabled>yes</enabled>\n"
        "      <port>1600</port>\n";
    // In the first row the password is two spaces and the name is absent, so the text comes back
    // as it was. The name " pc " is written without its spaces. With two servers the section goes
    // behind the first, and the second follows directly on the closing tag, since the edit adds no
    // line end there.
    const std::vector<InsertCase> cases = {
        {"neither: unchanged", "<server></server>", std::nullopt, std::string("  "),
         "<server></server>"},
        {"password only: no name line; the password never enters the text",
         "<server></server>\n  <x/>", std::nullopt, std::string("s3cret"),
         head + "      " + k_pass + "\n    </enrollment>\n  <x/>"},
        {"name only: no reference line", "<server></server>", std::string(" pc "), std::nullopt,
         head + "      <agent_name>pc</agent_name>\n    </enrollment>"},
        {"both, after the first of two servers", "<server></server><server></server>",
         std::string("pc"), std::string("p"),
         head + "      <agent_name>pc</agent_name>\n      " + k_pass +
             "\n    </enrollment>"
             "<server></server>"},
        {"bad name", "<server></server>", std::string("a b"), std::nullopt, k_bad_name, true},
        {"no </server>", "<client/>", std::string("pc"), std::nullopt,
         "Невалиден ossec.conf: липсва </server> за вмъкване на <enrollment>.", true},
    };
    for (const auto& c : cases) {
        // The row is turned into a Case to reuse expect_case; `arg` stays empty because the inputs
        // are passed directly.
        expect_case(Case{c.label, c.input, "", c.expected, c.fails},
                    insert_enrollment_block(c.input, c.name, c.password, 1600));
        // Rows that fail have no text to search, and rows without a password have nothing to look
        // for.
        if (c.password && !c.fails) {
            auto got = insert_enrollment_block(c.input, c.name, c.password, 1600);
            // This stands in the test body, so a failure here ends the whole test, unlike one
            // inside expect_case.
            ASSERT_TRUE(got);
            EXPECT_EQ(got->find("s3cret"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace orvexia
