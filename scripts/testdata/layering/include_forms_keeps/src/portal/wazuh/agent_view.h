#pragma once
#include "../posture_sync.h"
