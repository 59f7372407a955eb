// The native half of an enrolled profile for the desktop benchmark's agent: the
// agent secret (protected as the agent protects it), the mirrored device id and
// the sync URL, in the agent's data folder under the given local application
// data folder. The page's half (its local storage) is seed_storage.cpp's.
//
// usage: desktop_bench_profile <local app data> <temp> <device id> <secret b64> <sync URL>
// Prints the agent's data folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/data_protector.h"
#include "platform/known_folders.h"
#include "portal/credential_store.h"

using namespace orvexia;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: desktop_bench_profile <local app data> <temp> <device id> <secret "
                     "b64> <sync URL>\n");
        return 2;
    }
    const FixedKnownFolders folders(argv[1], argv[2]);
    const auto key = user_data_protection_key_file(folders);
    if (!key) {
        std::fprintf(stderr, "desktop_bench_profile: no key file location\n");
        return 1;
    }
    const std::unique_ptr<DataProtector> protector = make_data_protector(*key);
    if (auto saved = save_agent_secret(folders, *protector, argv[4]); !saved) {
        std::fprintf(stderr, "desktop_bench_profile: store secret: %s\n", saved.error().c_str());
        return 1;
    }
    const auto data = data_folder(folders);
    if (!data) {
        std::fprintf(stderr, "desktop_bench_profile: %s\n", data.error().c_str());
        return 1;
    }
    std::ofstream(*data / k_device_id_file) << argv[3];
    std::ofstream(*data / k_sync_url_file) << argv[5];
    std::printf("%s\n", data->string().c_str());
    return 0;
}
