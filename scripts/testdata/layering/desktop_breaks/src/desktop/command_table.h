#pragma once

#include "app/boot_safe.h"
#include "desktop/command_dispatcher.h"
