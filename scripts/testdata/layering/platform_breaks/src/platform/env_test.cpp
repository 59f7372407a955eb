#include "platform/env.h"

#include "portal/signing.h"
#include "testing/temp_dir.h"
