#pragma once
// The readers of other formats (STEP through OpenCASCADE, the mesh formats
// through assimp) live in modules of their own, loaded the first time a file
// of theirs is read: the seventy libraries they bring would otherwise be
// loaded, and would take their address space, on every start of the program,
// also for the VRML files that need none of them.

#include <string>

namespace mesharo {

// The address of `symbol` in the module `file` (a name such as
// "mesharo-step.so"), loaded once per process and kept. A program of the build
// tree looks for it in the build tree only; an installed program in its own
// prefix's module folder, then in the one it was built for, never in the build
// tree. Thread-safe. Returns
// null, with the reason in `why`, when the module cannot be found or loaded
// or lacks the symbol.
void* ReaderModuleSymbol(const std::string& file, const char* symbol, std::string& why);

}  // namespace mesharo
