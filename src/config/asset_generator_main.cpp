// orvexia-asset-gen DIST OUT.cpp: turns the page's build output into the asset
// table source compiled into the agent.
#include <fstream>
#include <iostream>

#include "config/asset_generator.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: orvexia-asset-gen <page build output> <output.cpp>\n";
        return 2;
    }
    auto files = orvexia::read_build_output(argv[1]);
    if (!files) {
        std::cerr << "orvexia-asset-gen: " << files.error() << "\n";
        return 1;
    }
    auto source = orvexia::generate_asset_source(*files);
    if (!source) {
        std::cerr << "orvexia-asset-gen: " << source.error() << "\n";
        return 1;
    }
    // Write beside, then rename, so an interrupted run leaves no half file.
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << *source;
        if (!out) {
            std::cerr << "orvexia-asset-gen: cannot write " << tmp << "\n";
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::cerr << "orvexia-asset-gen: cannot rename " << tmp << "\n";
        return 1;
    }
    return 0;
}
