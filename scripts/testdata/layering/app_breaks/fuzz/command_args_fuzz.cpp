#include "app/entry.h"
#include "fuzz/fuzz_input.h"
