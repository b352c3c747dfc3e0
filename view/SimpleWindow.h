#pragma once
// The drawing surface of the main window: a 380 x 380 OpenGL widget that
// shows one part of the model. It holds the rendering context and the packed
// triangles of the part last drawn; the view state and the model belong to
// the caller and come in with every call.
//
// A picture, once drawn, stays: covering, uncovering, minimising, restoring
// or any other repaint shows the last picture DrawDetail produced, unchanged.
// Only DrawDetail draws the part. Before the first InitGL the widget shows the
// plain window background (the palette's Window colour).

#include <QImage>
#include <QOpenGLWidget>

#include <cstdint>
#include <vector>

#include "model/detail.h"
#include "view/gl_view.h"

class TSimpleWindow : public QOpenGLWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 380;

    explicit TSimpleWindow(QWidget* parent = nullptr);
    ~TSimpleWindow() override;

    // Once per import, after the listing and before the default names: makes
    // the rendering context usable for drawing and sets the drawing state
    // (clear colour 0.7, the five enables). The widget's context comes with its first show: on a
    // widget never shown yet the set-up happens at the show, and drawings
    // before it have nowhere to go (they do nothing).
    void InitGL();

    // Draws part `index` of the model with the given zoom and angles and puts
    // it on the screen. Does nothing before the first InitGL, and nothing for
    // an index that names no part (the earlier picture stays on the screen).
    void DrawDetail(const mesharo::TModel& model, const mesharo::TViewState& state, int32_t index);

    // A turn or zoom: asks for a repaint and, once a part was shown
    // (state.ViewReady), draws state.ShownDetail again. Before the first
    // InitGL this makes no OpenGL call.
    void RefreshView(const mesharo::TModel& model, const mesharo::TViewState& state);

    // True once InitGL has run: drawings reach the screen from then on
    // (from the first show on, for a widget not shown yet).
    bool HasContext() const { return m_ready; }

    // The picture the widget currently shows, 380 x 380, as RGB32 (the
    // plain background while it was never shown).
    QImage grabPicture();

    // How many pictures DrawDetail has produced (a bad index or a drawing
    // before InitGL does not count).
    uint64_t drawCount() const { return m_drawCount; }

    // The packed triangles kept between drawings (tests look at their reuse).
    const mesharo::TTriangleCache& triangleCache() const { return m_cache; }

    // The colour shown before the first InitGL.
    QColor backgroundColor() const;

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void SwapView();
    void keepFrame();
    void restoreFrame();

    mesharo::TTriangleCache m_cache;
    bool m_ready = false;          // InitGL has run
    bool m_contextFresh = false;   // the widget's framebuffer is new and holds no picture yet
    bool m_hasFrame = false;       // m_frame holds the last picture
    std::vector<uint8_t> m_frame;  // last picture, RGBA rows bottom-up, as read from OpenGL
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    uint64_t m_drawCount = 0;
};
