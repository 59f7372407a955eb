#include "app/stored_secrets.h"

#include "core/secrets.h"
#include "portal/credential_store.h"
#include "wazuh/manager_config.h"

namespace orvexia {

void register_stored_secrets(const KnownFolders& folders, const DataProtector& protector,
                             const ProgramFilesFolders& program_files) {
    // Each reader registers what it reads; only the registration is wanted here.
    const auto forget = [](std::optional<std::string> secret) {
        if (secret) {
            register_secret(*secret);
            wipe_secret_bytes(secret->data(), secret->size());
        }
    };
    forget(read_agent_secret(folders, protector));
    forget(read_manager_session_token(folders, protector));
    forget(read_stored_enrollment_password(program_files));
    // The reader registers the URL's password.
    (void)read_mirrored_sync_url(folders);
}

}  // namespace orvexia
