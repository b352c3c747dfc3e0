#pragma once
// The converter's --summary output: the parts of a model as JSON.

#include <string>

#include "model/detail.h"

namespace mesharo {

// {"parts": [...]} with one object per part, in list order:
//   name (the part's name), defName (the file's Windows-1251 bytes as UTF-8),
//   triangleCount, pointCount, normalCount, color (integers),
//   material: null for a part that never had a material block, otherwise
//   {"diffuse": [r,g,b,a], "specular": [...], "emission": [...],
//    "ambient": [...], "shininess": x, "transparency": y}.
// Every number is the shortest text that reads back to the same double
// (shininess and transparency are widened from float first). JSON has no
// infinity or NaN: such a value is written as null.
std::string SummaryJson(const TModel& model);

}  // namespace mesharo
