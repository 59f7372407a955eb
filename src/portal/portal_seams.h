#pragma once

#include "platform/clock.h"
#include "platform/data_protector.h"
#include "platform/known_folders.h"
#include "portal/portal_http_client.h"

namespace orvexia {

// The seams a portal request needs: the client's settings and sinks, the data
// folder and protector behind the stored credentials, and the signing clock.
struct PortalSeams {
    const PortalClientContext& client;
    const KnownFolders& folders;
    const DataProtector& protector;
    const Clock& clock;
};

}  // namespace orvexia
