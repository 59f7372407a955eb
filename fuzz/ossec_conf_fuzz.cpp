// The ossec.conf editors over any text: the whole edit of
// apply_wazuh_manager_config under every combination of its settings, and each
// editor on its own. They work on the file as text, so an edit of valid UTF-8
// must never cut a character apart.
#include <optional>
#include <string>

#include "fuzz/fuzz_input.h"
#include "text/utf8.h"
#include "wazuh/enrollment_block.h"
#include "wazuh/manager_config.h"

using namespace orvexia;

namespace {

void check_text(bool input_valid, const std::string& output) {
    if (input_valid)
        FUZZ_CHECK(is_valid_utf8(output));
}

void check_text(bool input_valid, const std::expected<std::string, std::string>& output) {
    if (output)
        check_text(input_valid, *output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.byte();
    ManagerConfig config;
    config.port = in.u16();
    config.enrollment_port = in.u16();
    config.host = in.text();
    const std::string name = in.text();
    if (flags & 1)
        config.agent_name = name;
    if (flags & 2)
        config.enrollment_password = "pw";
    const std::string text = in.rest();
    // The settings are part of the text the edit writes, and each must be valid
    // on its own: two invalid pieces can join into valid UTF-8 ("\xcf" + "\x8d")
    // while an edit that leaves the text alone still holds the first of them.
    const bool pieces_valid =
        is_valid_utf8(text) && is_valid_utf8(config.host) && is_valid_utf8(name);

    check_text(pieces_valid, edit_ossec_conf(text, config));
    check_text(pieces_valid, ensure_agent_name(text, name));
    check_text(pieces_valid, patch_enrollment_auth(text));
    check_text(pieces_valid, patch_enrollment_port(text, config.enrollment_port));
    check_text(pieces_valid, patch_enrollment_manager_address(text, config.host));
    check_text(pieces_valid,
               insert_enrollment_block(text, config.agent_name, config.enrollment_password,
                                       config.enrollment_port));
    (void)has_enrollment_block(text);
    return 0;
}
