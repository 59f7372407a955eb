// orvexia-asset-serve PATH: answers one request of the page's origin from the
// asset table compiled into this build, exactly as the agent's web view gets
// it (fallbacks, media type, the policy with a fresh nonce and the script
// hashes). Used by the page's Chromium end-to-end run, which serves the same
// bundle under the same policy as the agent.
//
// Output: one line of JSON {"key", "mime", "csp"} (csp null for files that are
// not HTML), then the body's bytes.
#include <cstdio>
#include <iostream>

#include "config/app_config.h"
#include "config/asset_table.h"
#include "core/json.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: orvexia-asset-serve <request path>\n";
        return 2;
    }
    const orvexia::AssetTable table = orvexia::embedded_asset_table();
    const orvexia::ServeOptions options{orvexia::k_content_security_policy, {}, {}};
    const auto served = orvexia::serve_asset(table, argv[1], options);
    if (!served) {
        std::cerr << "orvexia-asset-serve: no start page in the table\n";
        return 1;
    }
    orvexia::Json head = {{"key", served->key}, {"mime", served->mime}, {"csp", nullptr}};
    if (served->content_security_policy)
        head["csp"] = *served->content_security_policy;
    std::cout << head.dump() << '\n';
    std::cout.write(served->body.data(), static_cast<std::streamsize>(served->body.size()));
    std::cout.flush();
    return std::cout ? 0 : 1;
}
