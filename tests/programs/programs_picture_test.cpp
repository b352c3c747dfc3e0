// Programs made from Mesharo's outputs draw the very pixels of Mesharo's
// view: the C source of --c-source, compiled and loaded here, and the example
// viewer reading the OGL file, each with the view's shading rule (the part's
// packed colour through colour material) at the same angles and zoom.
#include "view_test_support.h"

#include <dlfcn.h>

#include <cmath>

#include "export/c_source.h"
#include "export/ogl_writer.h"
#include "layout/vrml_import.h"
#include "model/codepage.h"
#include "programs_support.h"
#include "torus.h"

using namespace viewtest;
using namespace programstest;

namespace {

// The table entry of the generated header, as the compiled library holds it.
struct CPart {
    const char* name;
    unsigned long triangle_count;
    void (*draw)(void);
    void (*draw_triangles)(void);
    unsigned long color;
};

void setDiffuse(TDetail& part, double r, double g, double b) {
    part.Diffuse = {mesharo::TRGBA{r, g, b, 1.0}};
    part.Color = mesharo::PackColor(r, g, b);
}

// A torus of fine facets, and shards: big triangles through each other,
// normals of every length, some zero.
TModel pictureModel() {
    TDetail torus = Torus(3000);
    torus.Name = "Тор";
    setDiffuse(torus, 0.3, 0.5, 0.8);
    TDetail shards;
    shards.Name = "Shards";
    setDiffuse(shards, 0.9, 0.6, 0.1);
    // A fan of long blades about the origin, tilted in and out of the screen
    // in turn so that they cut through each other. With the mirrored zoom
    // one of their edges runs exactly through a pixel centre, which a window
    // and an offscreen framebuffer of Mesa give to different triangles.
    for (int t = 0; t < 60; ++t) {
        const double a = 0.37 * t, b = a + 0.5, lift = (t % 3 - 1) * 90.0;
        const TVec3 tip{230 * std::cos(a), 230 * std::sin(a), lift};
        const TVec3 side{150 * std::cos(b), 150 * std::sin(b), -lift};
        TVec3 n{std::sin(3.0 * t), std::cos(5.0 * t), std::sin(7.0 * t)};
        if (t % 11 == 0) n = {0, 0, 0};
        if (t % 4 == 0) n = {n.x * 30, n.y * 30, n.z * 30};
        shards.Normals.push_back(n);
        shards.VertexA.push_back({10.0 * (t % 5), -8.0 * (t % 7), 5.0 * (t % 3)});
        shards.VertexB.push_back(tip);
        shards.VertexC.push_back(side);
    }
    shards.TriangleCount = 60;
    TModel model;
    model.Details = {torus, shards};
    model.DetailCount = 2;
    return model;
}

struct Row {
    int32_t part;
    int zoom, ax, ay;
};
// The start state, turns about both axes, a close and a mirrored (negative) zoom.
const Row kRows[] = {{0, 200, 0, 0}, {0, 150, 30, 200}, {1, 300, 359, 45}, {1, -250, 90, 7}, {0, 400, 180, 300}};

TViewState stateOf(const Row& row) {
    TViewState state;
    state.Zoom = row.zoom;
    state.AngleX = row.ax;
    state.AngleY = row.ay;
    return state;
}

QImage viewPicture(Host& host, const TModel& model, const Row& row) {
    host.Draw(model, stateOf(row), row.part);
    return host.view.grabPicture();
}

// Enough of the picture is the part, and enough is background: a blank or
// a filled picture would match anything.
void expectSomethingDrawn(const QImage& picture, const Row& row) {
    int background = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) background += IsBackground(picture.pixel(x, y));
    EXPECT_GT(background, 1000) << "part " << row.part << " zoom " << row.zoom;
    EXPECT_LT(background, kSide * kSide - 1000) << "part " << row.part << " zoom " << row.zoom;
}

}  // namespace

// Every form of the C source draws the view's pixels: the triangles as they
// are, the welded and optimised vertices drawn with glDrawElements, and both
// with their numbers taken in from a blob, under another prefix.
TEST(ProgramsPicture, CSourceDrawsTheViewsPixels) {
    struct Form {
        const char* what;
        bool indexed;
        bool blob;
        const char* prefix;
    };
    const Form forms[] = {
        {"the triangles as they are", false, false, "mesharo_"},
        {"indexed", true, false, "mesharo_"},
        {"indexed, from a blob", true, true, "blob_"},
        {"from a blob", false, true, "flat_"},
    };
    const TModel model = pictureModel();
    Host host;
    host.view.InitGL();
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        const ScratchFolder dir;
        mesharo::CSourceOptions options;
        options.indexed = form.indexed;
        options.prefix = form.prefix;
        if (form.blob) options.blob_file = (dir / "model.c.bin").string();
        const mesharo::CSourceFiles files = mesharo::MakeCSource(model, "model.h", options);
        WriteFile(dir / "model.c", files.source);
        WriteFile(dir / "model.h", files.header);
        if (form.blob) WriteFile(dir / "model.c.bin", files.blob);
        EXPECT_EQ(files.source.find("glDrawElements") != std::string::npos, form.indexed);
        const Outcome built =
            RunCommand(dir, "gcc -std=c99 -Wall -Wextra -pedantic -Werror -shared -fPIC model.c -lGL -o libmodel.so");
        ASSERT_EQ(built.status, 0) << built.output;
        void* library = dlopen((dir / "libmodel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto* parts = static_cast<const CPart*>(dlsym(library, (std::string(form.prefix) + "parts").c_str()));
        ASSERT_NE(parts, nullptr);
        for (size_t k = 0; k < model.Details.size(); ++k) {
            EXPECT_EQ(parts[k].color, static_cast<unsigned long>(model.Details[k].Color));
            EXPECT_EQ(parts[k].triangle_count, static_cast<unsigned long>(model.Details[k].TriangleCount));
        }
        EXPECT_STREQ(parts[0].name, "Тор");

        for (const Row& row : kRows) {
            const QImage view = viewPicture(host, model, row);
            expectSomethingDrawn(view, row);

            // What a program does with the source: the view's projection and
            // turn, the part's colour, then the generated draw call.
            host.view.makeCurrent();
            mesharo::SetupView(stateOf(row), kSide, kSide);
            const auto color = static_cast<int>(parts[row.part].color);
            glColor3f(static_cast<float>((color & 0xFF) / 255.0), static_cast<float>(((color >> 8) & 0xFF) / 255.0),
                      static_cast<float>(((color >> 16) & 0xFF) / 255.0));
            parts[row.part].draw_triangles();
            QImage compiled(kSide, kSide, QImage::Format_RGBA8888);
            glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, compiled.bits());
            host.view.doneCurrent();
            EXPECT_EQ(DifferingPixels(compiled.mirrored().convertToFormat(QImage::Format_RGB32), view), 0)
                << "part " << row.part << " zoom " << row.zoom << " angles " << row.ax << ", " << row.ay;
        }
        dlclose(library);
    }
}

TEST(ProgramsPicture, ViewerDrawsTheViewsPixels) {
    const ScratchFolder dir;
    const TModel model = pictureModel();
    WriteFile(dir / "model.ogl", mesharo::OglBytes(model));
    Host host;
    host.view.InitGL();
    for (const Row& row : kRows) {
        const QImage view = viewPicture(host, model, row);
        expectSomethingDrawn(view, row);
        const Outcome shown = RunCommand(
            dir, std::string("'") + MESHARO_OGL_VIEWER + "' model.ogl --view-shading --frames 1 --snapshot shot.ppm" +
                     " --part " + std::to_string(row.part) + " --zoom " + std::to_string(row.zoom) + " --angle-x " +
                     std::to_string(row.ax) + " --angle-y " + std::to_string(row.ay));
        ASSERT_EQ(shown.status, 0) << shown.output;
        const QImage shot =
            QImage(QString::fromStdString((dir / "shot.ppm").string())).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), QSize(kSide, kSide));
        EXPECT_EQ(DifferingPixels(shot, view), 0)
            << "part " << row.part << " zoom " << row.zoom << " angles " << row.ax << ", " << row.ay;
    }
}

// A file the viewer cannot use is refused with the reader's reason and place.
TEST(ProgramsPicture, ViewerRefusesABrokenFile) {
    const ScratchFolder dir;
    std::string bytes = mesharo::OglBytes(pictureModel());
    bytes.resize(bytes.size() - 1);
    WriteFile(dir / "cut.ogl", bytes);
    const Outcome shown = RunCommand(dir, std::string("'") + MESHARO_OGL_VIEWER + "' cut.ogl --frames 1");
    EXPECT_NE(shown.status, 0);
    EXPECT_NE(shown.output.find("cut.ogl: byte "), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("more bytes than the file has left"), std::string::npos) << shown.output;
}
