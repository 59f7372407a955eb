#pragma once

#include "desktop/command_dispatcher.h"
#include "portal/signing.h"
#include "shell/host_ports.h"
