#include "../../src/app/run.h"
#include <portal/portal_get.h>
