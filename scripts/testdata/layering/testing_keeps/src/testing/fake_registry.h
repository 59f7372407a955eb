#pragma once

#include "core/task_runtime.h"
#include "platform/registry.h"
#include "testing/temp_dir.h"
