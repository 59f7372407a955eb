/*
 * Calls getrandom until the buffer is full, since one call may deliver fewer bytes than asked.
 */
#include "platform/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

namespace orvexia {

bool system_random_bytes(void* out, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0) {
            // Interrupted before delivering anything, so the same request is repeated.
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace orvexia
