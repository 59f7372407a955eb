#include "desktop/command_dispatcher.h"
#include "fuzz/fuzz_input.h"
