// mesharo-coin-bench FILE: reads a VRML97 file with Coin (Open Inventor),
// the second reader mesharo-bench sets the product's beside, and walks the
// scene for its triangles, as a program that reads a model to triangles must.
// Prints three numbers on one line, as mesharo-vtk-bench does: the seconds
// the read and the walk took, the peak memory they added (MB), and the
// triangles. Built only where Coin is installed (Debian libcoin-dev).

#include <cstdio>

#include "harness_figures.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

namespace {

using mesharo::bench::now;
using mesharo::bench::peakKilobytes;

void countTriangle(void* count, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*,
                   const SoPrimitiveVertex*) {
    ++*static_cast<double*>(count);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mesharo-coin-bench FILE.wrl\n");
        return 2;
    }
    SoDB::init();
    const long before = peakKilobytes();
    const double start = now();
    SoInput input;
    if (!input.openFile(argv[1])) return 1;
    SoSeparator* root = SoDB::readAll(&input);
    if (root == nullptr) {
        std::fprintf(stderr, "mesharo-coin-bench: %s could not be read\n", argv[1]);
        return 1;
    }
    root->ref();
    double triangles = 0;
    SoCallbackAction walk;
    walk.addTriangleCallback(SoShape::getClassTypeId(), countTriangle, &triangles);
    walk.apply(root);
    const double seconds = now() - start;
    const long after = peakKilobytes();
    root->unref();
    if (triangles == 0) {
        std::fprintf(stderr, "mesharo-coin-bench: no triangles read from %s\n", argv[1]);
        return 1;
    }
    mesharo::bench::printFigures(seconds, static_cast<double>(after - before) / 1024.0, triangles);
    return 0;
}
