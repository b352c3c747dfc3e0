// Writes the small forms of the reproducers (tests/hostile/reproducers.h)
// into the folder named, as seeds of the fuzzer of the one-step reading: made
// when the fuzzer runs, not stored, as some are gzip made here.

#include <cstdio>
#include <fstream>
#include <string>

#include "hostile/reproducers.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_reproducers FOLDER\n");
        return 2;
    }
    for (const mesharo::hostile::Reproducer& row : mesharo::hostile::Reproducers(true)) {
        std::ofstream out(std::string(argv[1]) + "/" + row.name, std::ios::binary | std::ios::trunc);
        out << row.bytes;
        if (!out) return 1;
    }
    return 0;
}
