#pragma once

#include <string>

#include "core/json.h"
#include "text/base64.h"
