#pragma once

#include "platform/data_protector.h"
#include "platform/known_folders.h"
#include "platform/program_files.h"

namespace orvexia {

// Registers the secrets kept on disk (the agent secret, the manager session
// token, the enrolment password in authd.pass, the password of the mirrored
// sync URL) for redaction, so that a process
// that has not used them yet still never writes them to a log. Reads them with
// the same readers and protector as their commands; nothing is logged.
void register_stored_secrets(const KnownFolders& folders, const DataProtector& protector,
                             const ProgramFilesFolders& program_files);

}  // namespace orvexia
