#pragma once
// The VRML97 reader of the normaliser: the grammar of ISO/IEC 14772-1 (nodes,
// fields, DEF/USE, PROTO and EXTERNPROTO, ROUTE, comments, commas as white
// space, strings with escapes). It also takes the classic VRML encoding of X3D,
// whose grammar is the same with a few more header statements.
//
// Fields are read by the syntax of their values, not by a table of field
// types, so nodes the program does not know are read and kept like any other.
// PROTO instances are expanded while reading: the instance becomes a copy of
// the prototype's first body node with every "IS" bound to the instance's
// field or to the declared default. An EXTERNPROTO instance is kept with a
// refusal, since its definition lies in another file that is never opened.

#include <functional>
#include <string_view>

#include "vrml97/scene_budget.h"
#include "vrml97/vrml_lexer.h"
#include "vrml97/vrml_nodes.h"

namespace mesharo {

// Which kind of file the first line announces.
enum class VrmlHeader { Vrml97, X3dClassic };

// Checks the first line. Throws VrmlError (line 1) for a VRML 1.0 file, a
// compressed file, an empty file or any other text that is not VRML97.
VrmlHeader CheckVrmlHeader(std::string_view text);

// Reads the whole text; a UTF-8 byte-order mark at its start, as some editors
// save UTF-8, is dropped (the text is UTF-8 either way). Throws VrmlError with the line and the reason for the
// header errors above and for any syntax error; nothing is returned then.
// Recoverable faults (a USE of a name never defined, a field a prototype does
// not declare) go to warn and reading goes on. Prototype instances that would
// copy more nodes than limits allow are refused, at the instance's line, and
// so is a file that holds more numbers than limits.maxNumbers() leaves after
// `numbers_held` (what the files read before it hold), at the line where the
// count passed it: the count runs as the numbers are read, so a gigabyte of
// them is refused before it fills the memory.
//
// `read_to`, when given, is told now and then how far the reading has got:
// the text before that point has been read once. A caller may let those
// bytes leave memory for as long as they read back the same when looked at
// again (FileBytes::dropBefore).
using VrmlReadProgress = std::function<void(const char* read_to)>;
VrmlScene ParseVrml(std::string_view text, const VrmlWarningSink& warn = {}, const SceneLimits& limits = {},
                    int64_t numbers_held = 0, const VrmlReadProgress& read_to = {});

}  // namespace mesharo
