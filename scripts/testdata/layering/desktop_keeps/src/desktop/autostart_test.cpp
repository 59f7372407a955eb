#include "desktop/autostart.h"

#include "testing/temp_dir.h"
