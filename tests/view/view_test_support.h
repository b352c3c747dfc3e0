#pragma once
// Shared by the pixel tests: a shown host window with the view in it, the
// geometry of the view worked out independently of OpenGL (scene designed in
// eye space and turned back into model space), and the shading rule.

#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "model/detail.h"
#include "view/SimpleWindow.h"
#include "view/gl_view.h"

namespace viewtest {

using mesharo::TDetail;
using mesharo::TModel;
using mesharo::TSimpleWindow;
using mesharo::TVec3;
using mesharo::TViewState;

constexpr int kSide = TSimpleWindow::kSide;

// The view inside an ordinary top-level window, as the main window holds it.
struct Host {
    QWidget top;
    TSimpleWindow view{&top};

    explicit Host(bool show = true) {
        top.setFixedSize(kSide + 20, kSide + 20);
        view.move(10, 10);
        if (show) Show();
    }
    // Part `index` of `model` drawn with `state`; the view keeps no hold of
    // the model afterwards.
    void Draw(const TModel& model, const TViewState& state, int32_t index) {
        view.setModel(&model);
        view.setViewState(state);
        view.DrawDetail(index);
        view.setModel(nullptr);
    }
    void Show() {
        top.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
        Settle();
    }
    // Lets Qt deliver the repaints it has queued and the X server show them.
    static void Settle() {
        for (int i = 0; i < 5; ++i) QTest::qWait(20);
    }
    // What the X server shows where the view is.
    QImage Screen() {
        Settle();
        const QPoint at = view.mapToGlobal(QPoint(0, 0));
        return view.screen()
            ->grabWindow(0, at.x(), at.y(), kSide, kSide)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

// The rotation SetupView applies, as angles in radians formed the way it
// forms them (double angle plus the single constant, then a single).
struct Turn {
    double ax, ay;
    explicit Turn(const TViewState& s)
        : ax(static_cast<float>(s.AngleX + static_cast<double>(-150.0f)) * std::numbers::pi / 180.0),
          ay(static_cast<float>(s.AngleY + static_cast<double>(-110.0f)) * std::numbers::pi / 180.0) {}

    // eye = RotX(ax) * RotY(ay) * model
    TVec3 ToEye(const TVec3& p) const {
        const double cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
        const TVec3 r{cy * p.x + sy * p.z, p.y, -sy * p.x + cy * p.z};
        return {r.x, cx * r.y - sx * r.z, sx * r.y + cx * r.z};
    }
    // model = RotY(ay)^T * RotX(ax)^T * eye
    TVec3 ToModel(const TVec3& e) const {
        const double cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
        const TVec3 r{e.x, cx * e.y + sx * e.z, -sx * e.y + cx * e.z};
        return {cy * r.x - sy * r.z, r.y, sy * r.x + cy * r.z};
    }
};

// A triangle laid out in eye space: x right, y up, z toward the viewer
// (before the shift by -8, which only moves depth).
struct EyeTriangle {
    TVec3 normal, a, b, c;
};

inline void AddTriangle(TDetail& part, const Turn& turn, const EyeTriangle& t) {
    part.Normals.push_back(turn.ToModel(t.normal));
    part.VertexA.push_back(turn.ToModel(t.a));
    part.VertexB.push_back(turn.ToModel(t.b));
    part.VertexC.push_back(turn.ToModel(t.c));
    ++part.TriangleCount;
}

// Two triangles covering the eye-space square [x0, x1] x [y0, y1] at depth z.
inline void AddSquare(TDetail& part, const Turn& turn, double x0, double y0, double x1, double y1, const TVec3& normal,
                      double z = 0.0) {
    AddTriangle(part, turn, {normal, {x0, y0, z}, {x1, y0, z}, {x1, y1, z}});
    AddTriangle(part, turn, {normal, {x0, y0, z}, {x1, y1, z}, {x0, y1, z}});
}

inline TModel OnePart(TDetail part) {
    TModel model;
    model.Details.push_back(std::move(part));
    model.DetailCount = 1;
    return model;
}

// The lighting rule: channel x (0.2 + max(0, n_z)), clamped, n normalised.
inline int Shade(int channel, const TVec3& eyeNormal) {
    const double len = std::sqrt(eyeNormal.x * eyeNormal.x + eyeNormal.y * eyeNormal.y + eyeNormal.z * eyeNormal.z);
    const double nz = eyeNormal.z / len;
    const double v = std::min(1.0, channel / 255.0 * (0.2 + std::max(0.0, nz)));
    return static_cast<int>(std::lround(v * 255.0));
}
inline QRgb ShadeColor(int32_t packed, const TVec3& eyeNormal) {
    return qRgb(Shade(packed & 0xFF, eyeNormal), Shade((packed >> 8) & 0xFF, eyeNormal),
                Shade((packed >> 16) & 0xFF, eyeNormal));
}

// Grey 0.7 as the view clears to it: 0.7 x 255 = 178.5, either neighbour.
inline bool IsBackground(QRgb p) {
    auto ok = [](int c) { return c == 178 || c == 179; };
    return ok(qRed(p)) && ok(qGreen(p)) && ok(qBlue(p));
}

// Colours equal within the rasteriser's rounding.
inline bool Near(QRgb a, QRgb b, int tolerance = 2) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline std::string Describe(QRgb p) {
    return "(" + std::to_string(qRed(p)) + ", " + std::to_string(qGreen(p)) + ", " + std::to_string(qBlue(p)) + ")";
}

// The pixel (column, row from the top) where an eye-space point lands.
inline QPoint PixelOf(double ex, double ey, double zoom) {
    const double col = (ex / zoom + 1.0) / 2.0 * kSide;
    const double row = (1.0 - (ey / zoom + 1.0) / 2.0) * kSide;
    return {static_cast<int>(std::floor(col)), static_cast<int>(std::floor(row))};
}

// Pixels where two pictures of the same size differ.
inline int DifferingPixels(const QImage& a, const QImage& b, int tolerance = 0) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!Near(a.pixel(x, y), b.pixel(x, y), tolerance)) ++count;
    return count;
}

}  // namespace viewtest
