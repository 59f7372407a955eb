#pragma once

#include <string>

#include "text/base64.h"
