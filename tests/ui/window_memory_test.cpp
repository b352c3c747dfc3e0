// The window's memory on a big model: opening five million triangles costs
// at most 250 bytes a triangle at its peak and 200 held afterwards, read from
// the process's own accounting (a bound on memory, never on time). The file is made in a
// scratch folder, never checked in.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/peak_memory.h"
#include "support/scratch_folder.h"
#include "ui/file_chooser.h"
#include "ui/listing_view.h"
#include "view/SimpleWindow.h"
#include "window_test_support.h"

namespace {

using mesharo::test::StatusBytes;
using window_test::ShownWindow;

class WindowMemory : public ShownWindow<window_test::AnsweringChooser> {};

// One part in the exporter layout with `triangles` triangles over four points.
void writeModel(const std::string& path, long long triangles) {
    std::ofstream out(path, std::ios::binary);
    out << "\tappearance DEF Big Appearance {\n"
           "\t\t\tdiffuseColor 0.8 0.4 0\n\t\t\tspecularColor 0 0 0\n\t\t\temissiveColor 0 0 0\n"
           "\t\t\tambientIntensity 0.2\n\t\t\tshininess 0.1\n\t\t\ttransparency 0\n"
           "\t\t\tpoint [\n\t\t\t\t0 0 0,\n\t\t\t\t1 0 0,\n\t\t\t\t1 1 0,\n\t\t\t\t0 1 0\n\t\t\t]\n"
           "\t\t\tvector [\n\t\t\t\t0 0 1,\n\t\t\t\t0 0 1,\n\t\t\t\t0 0 1,\n\t\t\t\t0 0 1\n\t\t\t]\n"
           "\t\tcoordIndex [\n";
    const std::string rows[2] = {"\t\t\t0, 1, 2, -1,\n", "\t\t\t2, 3, 0, -1,\n"};
    std::string block;
    for (int i = 0; i < 4096; ++i) block += rows[i % 2];
    long long left = triangles - 1;
    for (; left >= 4096; left -= 4096) out << block;
    for (; left > 0; --left) out << rows[left % 2];
    out << "\t\t\t0, 1, 2, -1\n\t\t]\n";
}

// A general VRML97 part: a flat grid of `columns` x `rows` squares, each
// face a square cut into two triangles, its points shared by the faces
// around them and a normal for each point.
void writeGridPart(const std::string& path, int columns, int rows) {
    std::ofstream out(path, std::ios::binary);
    out << "#VRML V2.0 utf8\nShape {\n appearance Appearance { material Material { diffuseColor 0.2 0.6 0.9 } }\n"
           " geometry IndexedFaceSet {\n  coord Coordinate { point [\n";
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) out << "   " << x << ' ' << y << " 0,\n";
    out << "  ] }\n  normal Normal { vector [\n";
    for (int i = 0; i < (columns + 1) * (rows + 1); ++i) out << "   0 0 1,\n";
    out << "  ] }\n  coordIndex [\n";
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int a = y * (columns + 1) + x;
            out << "   " << a << ' ' << a + 1 << ' ' << a + columns + 2 << ' ' << a + columns + 1 << " -1,\n";
        }
    }
    out << "  ]\n }\n}\n";
}

#ifndef MESHARO_UNDER_ASAN

TEST_F(WindowMemory, OpeningFiveMillionTrianglesStaysWithinItsBytesATriangle) {
    constexpr long long kTriangles = 5'000'000;
    const mesharo::test::ScratchFolder dir;
    const std::string file = (dir / "big.wrl").string();
    writeModel(file, kTriangles);
    QApplication::processEvents();
    // The peak from here on: what the Open adds to the window already shown.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long before = StatusBytes("VmRSS:");
    open(QString::fromStdString(file));
    QApplication::processEvents();  // the listing and the picture reach the screen
    const long long peak = StatusBytes("VmHWM:");
    const long long held = StatusBytes("VmRSS:");
    if (before < 0 || peak < 0 || held < 0) GTEST_SKIP() << "memory cannot be measured here";
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(form->model().DetailCount, 1);
    ASSERT_EQ(form->model().Details[0].TriangleCount, kTriangles);
    // The listing is all there, formatted as it is asked for.
    const mesharo::ListingText& listing = form->Memo1->document();
    ASSERT_EQ(listing.lineCount(), static_cast<std::size_t>(6 + 4 * kTriangles + 1));
    EXPECT_EQ(listing.line(6 + 4 * (kTriangles - 1) + 3),
              QStringLiteral("glVertex3f (1.000000000,1.000000000,0.000000000);"));
    const double peak_per = static_cast<double>(peak - before) / kTriangles;
    const double held_per = static_cast<double>(held - before) / kTriangles;
    std::printf("[ memory   ] Open of %lld triangles: %.0f bytes a triangle at the peak, %.0f held\n", kTriangles,
                peak_per, held_per);
    // What stays is the model (96 bytes a triangle) and the view's packed
    // triangles; the listing adds nothing that grows with the model.
    EXPECT_LE(peak_per, 250.0);
    EXPECT_LE(held_per, 200.0);
}

// The general reader's way to the same size: one part inlined twenty times,
// each copy under a Transform of its own, every copy drawn from the one
// scene read.
TEST_F(WindowMemory, OpeningFiveMillionGeneralTrianglesStaysWithinItsBytesATriangle) {
    constexpr int kCopies = 20, kColumns = 500, kRows = 250;
    constexpr long long kTriangles = 2LL * kColumns * kRows * kCopies;
    const mesharo::test::ScratchFolder dir;
    writeGridPart((dir / "grid.wrl").string(), kColumns, kRows);
    const std::string file = (dir / "twenty.wrl").string();
    {
        std::ofstream out(file, std::ios::binary);
        out << "#VRML V2.0 utf8\n";
        for (int i = 0; i < kCopies; ++i)
            out << "Transform { translation " << 600 * (i % 5) << ' ' << 300 * (i / 5)
                << " 0 children Inline { url \"grid.wrl\" } }\n";
    }
    QApplication::processEvents();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long before = StatusBytes("VmRSS:");
    open(QString::fromStdString(file));
    QApplication::processEvents();
    const long long peak = StatusBytes("VmHWM:");
    const long long held = StatusBytes("VmRSS:");
    if (before < 0 || peak < 0 || held < 0) GTEST_SKIP() << "memory cannot be measured here";
    ASSERT_TRUE(errors.empty());
    long long triangles = 0;
    for (const mesharo::TDetail& part : form->model().Details) triangles += part.TriangleCount;
    ASSERT_EQ(triangles, kTriangles);
    const double peak_per = static_cast<double>(peak - before) / kTriangles;
    const double held_per = static_cast<double>(held - before) / kTriangles;
    std::printf("[ memory   ] Open of %lld general triangles: %.0f bytes a triangle at the peak, %.0f held\n",
                kTriangles, peak_per, held_per);
    EXPECT_LE(peak_per, 250.0);
    EXPECT_LE(held_per, 200.0);
}

#endif

}  // namespace
