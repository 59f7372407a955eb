#include "../../src/desktop/command_table.h"
#include <portal/portal_get.h>
