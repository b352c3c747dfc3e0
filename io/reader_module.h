#pragma once
// The readers of other formats (STEP through OpenCASCADE, the mesh formats
// through assimp) live in modules of their own, loaded the first time a file
// of theirs is read: the seventy libraries they bring would otherwise be
// loaded, and would take their address space, on every start of the program,
// also for the VRML files that need none of them.

#include <string>

namespace mesharo {

// The address of `symbol` in the module `file` (a name such as
// "mesharo-step.so"), loaded once per process and kept. The module is looked
// for beside the program (its folder's ../lib/mesharo), in the build tree it
// was built in, then in the folder it is installed to. Thread-safe. Returns
// null, with the reason in `why`, when the module cannot be found or loaded
// or lacks the symbol.
void* ReaderModuleSymbol(const std::string& file, const char* symbol, std::string& why);

}  // namespace mesharo
