#include "app/setup.h"
