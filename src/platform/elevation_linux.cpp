#include "platform/elevation.h"

namespace orvexia {

Elevation& process_elevation() {
    static StandinElevation elevation;
    return elevation;
}

}  // namespace orvexia
