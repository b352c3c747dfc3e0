// mesharo-vtk-bench FILE: reads a VRML97 file with VTK's vtkVRMLImporter,
// the comparison mesharo-bench sets the product's readers beside. Prints
// three numbers on one line: the seconds the read took, the peak memory it
// added (MB, as mesharo-bench measures the product's), and the triangles of
// the polygons read. Built only where VTK is installed.

#include <cstdio>

#include "harness_figures.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCellArray.h>
#include <vtkDataSet.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkVRMLImporter.h>

using mesharo::bench::now;
using mesharo::bench::peakKilobytes;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mesharo-vtk-bench FILE.wrl\n");
        return 2;
    }
    // The window is made first and never shown: the importer puts what it
    // reads into a renderer, and nothing is drawn.
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkVRMLImporter> importer;
    importer->SetRenderWindow(window);
    const long before = peakKilobytes();
    const double start = now();
    importer->SetFileName(argv[1]);
    importer->Read();
    const double seconds = now() - start;
    const long after = peakKilobytes();

    double triangles = 0;
    vtkActorCollection* actors = importer->GetRenderer() ? importer->GetRenderer()->GetActors() : nullptr;
    if (actors) {
        actors->InitTraversal();
        while (vtkActor* actor = actors->GetNextActor()) {
            auto* data = actor->GetMapper() ? vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput()) : nullptr;
            if (data && data->GetPolys()) triangles += static_cast<double>(data->GetPolys()->GetNumberOfCells());
        }
    }
    if (triangles == 0) {
        std::fprintf(stderr, "mesharo-vtk-bench: no polygons read from %s\n", argv[1]);
        return 1;
    }
    mesharo::bench::printFigures(seconds, static_cast<double>(after - before) / 1024.0, triangles);
    return 0;
}
