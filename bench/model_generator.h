#pragma once
// Writes synthetic models in the exporter layout that the importer reads:
// grid-shaped parts with materials, normals and triangles, optionally reusing
// appearances. Deterministic for a given seed, so benchmark runs compare.

#include <cstdint>
#include <string>

namespace mesharo::bench {

struct GeneratorOptions {
    uint32_t seed = 1;
    int parts = 1;
    int64_t trianglesPerPart = 1000;
    int reuseEvery = 0;  // every n-th shape reuses an earlier appearance (0: never)
    // For the general model only, how common exporters differ: the numbers
    // with this many significant digits (0: four decimals, trailing zeros
    // dropped), points or faces a line, and Transforms around each shape.
    int digits = 0;
    int perLine = 4;
    int nesting = 2;
};

// The model's text. Triangles per part are rounded up to an even grid.
std::string GenerateModel(const GeneratorOptions& options);

// The same kind of model as a general VRML97 exporter writes it, which only
// the normaliser reads: each part an IndexedFaceSet under two nested
// Transforms, its grid points shared by the neighbouring triangles (about six
// each), normals through normalIndex, materials defined once and reused with
// USE (reuseEvery as above; 3 when 0), and four points or four faces a line.
std::string GenerateGeneralModel(const GeneratorOptions& options);

}  // namespace mesharo::bench
