#pragma once

#include "platform/clock.h"
#include "portal/test_portal.h"
