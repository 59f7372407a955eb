#include "app/run.h"
#include "portal/portal_get.h"
