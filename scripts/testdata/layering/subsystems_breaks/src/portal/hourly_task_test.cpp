#include "portal/hourly_task.h"
#include "app/run.h"
