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

void check_text(const std::string& input, const std::string& output) {
    if (is_valid_utf8(input))
        FUZZ_CHECK(is_valid_utf8(output));
}

void check_text(const std::string& input, const std::expected<std::string, std::string>& output) {
    if (output)
        check_text(input, *output);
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
    // The settings are part of the text the edit writes.
    const std::string all = text + config.host + name;

    check_text(all, edit_ossec_conf(text, config));
    check_text(all, ensure_agent_name(text, name));
    check_text(all, patch_enrollment_auth(text));
    check_text(all, patch_enrollment_port(text, config.enrollment_port));
    check_text(all, patch_enrollment_manager_address(text, config.host));
    check_text(all, insert_enrollment_block(text, config.agent_name, config.enrollment_password,
                                            config.enrollment_port));
    (void)has_enrollment_block(text);
    return 0;
}
