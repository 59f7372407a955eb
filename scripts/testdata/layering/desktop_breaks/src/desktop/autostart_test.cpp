#include "desktop/autostart.h"

#include "app/boot_safe.h"
