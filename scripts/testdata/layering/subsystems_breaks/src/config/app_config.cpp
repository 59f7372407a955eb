#include "config/app_config.h"
#include "app/setup.h"
