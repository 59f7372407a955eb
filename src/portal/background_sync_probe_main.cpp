// A windowless stand-in for the agent executable's background mode, for the
// process-level tests: it makes the one call the agent's entry makes for
// "--orvexia-background-sync" and exits with its code.
#include <cstring>
#include <iostream>

#include "portal/background_sync.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--orvexia-background-sync") == 0)
            return orvexia::run_background_portal_sync();
    }
    std::cerr << "usage: orvexia-background-sync-probe --orvexia-background-sync\n";
    return 64;
}
