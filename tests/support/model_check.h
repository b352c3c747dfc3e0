#pragma once
// What every reader of a model relies on, and whether two models are the
// same. Shared by the tests and the fuzzers, so it uses neither GoogleTest
// nor anything but the model: each answer is a text, empty when all is well,
// that a test prints and a fuzzer aborts on.

#include <string>

#include "model/detail.h"

namespace mesharo::check {

// Empty when the model is one every reader can take (the listing, the OGL
// file, the view): as many parts as DetailCount says, CurrentDetail within
// them, every part with as many normals and corners as triangles, and a
// display colour of 24 bits. Otherwise the first fault found.
std::string ModelFault(const TModel& model);

enum class Sameness {
    // Every field of the model and its parts, numbers bit for bit (a NaN
    // equals itself, 0 and -0 differ): two reads of the same bytes.
    Bits,
    // What the listing and the OGL file show: the parts' identifiers,
    // triangles, materials and colours, numbers compared as numbers; the rows
    // read and the part being filled may differ (a rewritten file).
    Values,
};

// Empty when `a` and `b` are the same in the sense asked for; otherwise the
// first difference, naming the part and the field.
std::string ModelDifference(const TModel& a, const TModel& b, Sameness sameness = Sameness::Bits);

}  // namespace mesharo::check
