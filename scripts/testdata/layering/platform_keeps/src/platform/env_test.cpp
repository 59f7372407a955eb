#include "platform/env.h"

#include "testing/temp_dir.h"
#include "text/hex.h"
