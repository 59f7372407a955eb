#pragma once

#include "config/app_config.h"
#include "portal/signing.h"
#include "shell/host.h"
