#include "platform/env.h"

#include "nlohmann/json.hpp"
#include "text/hex.h"
