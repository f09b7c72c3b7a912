// Writes the script function reference (the build runs it into the runtime
// folder's dat/), so the reference always matches the function table.
#include <cstdio>

#include "scripting/ScriptReference.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <reference.rtf>\n", argv[0]);
        return 2;
    }
    if (!hex::script::WriteScriptReference(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
