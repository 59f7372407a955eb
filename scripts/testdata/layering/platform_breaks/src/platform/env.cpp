#include "platform/env.h"

#include "core/text.h"
#include "testing/temp_dir.h"
#include "text/hex.h"
