#pragma once
// The drawing surface of the main window: a 380 x 380 OpenGL widget that
// shows one part of the model. It owns the view state (Zoom, the two angles,
// the shown part, whether a part was shown yet), the rendering context and
// the packed triangles of the part last drawn. The model belongs to the main
// window; the view only reads it, at its drawings.
//
// A picture, once drawn, stays: covering, uncovering, minimising, restoring
// or any other repaint shows the last picture DrawDetail produced, unchanged.
// Only DrawDetail draws the part. Before the first InitGL the widget shows the
// plain window background (the palette's Window colour).
//
// Everything here runs on the user-interface thread.

#include <QImage>
#include <QOpenGLWidget>

#include <cstdint>
#include <vector>

#include "model/detail.h"
#include "view/gl_view.h"
#include "view/view_state.h"

namespace mesharo {

class TSimpleWindow : public QOpenGLWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 380;

    explicit TSimpleWindow(QWidget* parent = nullptr);
    ~TSimpleWindow() override;

    // The model the drawings read, or none (nullptr: nothing to draw, like a
    // model without parts). The caller keeps it alive while it is set and
    // changes or replaces it only on this thread, between drawings; a change
    // in place is told by the model's revision (MarkChanged).
    void setModel(const TModel* model) { m_model = model; }

    // The state of a freshly created main window until the slots change it.
    const TViewState& viewState() const { return m_state; }
    // Replaces the whole state at once and draws nothing: for a program that
    // drives the view itself (the benchmark, the tests).
    void setViewState(const TViewState& state) { m_state = state; }

    // Once per import, after the listing and before the default names: makes
    // the rendering context usable for drawing and sets the drawing state
    // (clear colour 0.7, the five enables). The widget's context comes with its first show: on a
    // widget never shown yet the set-up happens at the show, and drawings
    // before it have nowhere to go (they do nothing).
    void InitGL();

    // Draws part `index` of the model with the state's zoom and angles and
    // puts it on the screen. Does nothing before the first InitGL, and nothing
    // for an index that names no part (the earlier picture stays on the
    // screen). Changes no state.
    void DrawDetail(int32_t index);

    // Asks for a repaint and, once a part was shown (ViewReady), draws
    // ShownDetail again. Before the first InitGL this makes no OpenGL call.
    void RefreshView();

    // Zoom := the part's FitZoom when `index` names a part that has a size;
    // draws nothing (the next drawing shows it). True when Zoom was set.
    bool fitZoomTo(int32_t index);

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
    const TTriangleCache& triangleCache() const { return m_cache; }

    // The colour shown before the first InitGL.
    QColor backgroundColor() const;

public slots:
    // A turn: AngleX (about X) or AngleY (about Y) := degrees, then RefreshView.
    void setAngleX(int degrees);
    void setAngleY(int degrees);
    // Zoom := zoom, any value, then RefreshView.
    void setZoom(double zoom);
    // ShownDetail := index, DrawDetail(index), ViewReady := true: what Open
    // and Next end with.
    void showDetail(int index);
    // Zoom fitted to the shown part (fitZoomTo), then RefreshView; nothing
    // while the shown part has no size or no part is shown.
    void fitShownPart();

protected:
    bool event(QEvent* event) override;
    void initializeGL() override;
    void paintGL() override;

private:
    QSize framebufferSize() const;
    void SwapView();
    void keepFrame();
    void restoreFrame();

    const TModel* m_model = nullptr;
    TViewState m_state;
    TTriangleCache m_cache;
    bool m_ready = false;          // InitGL has run
    bool m_contextFresh = false;   // the widget's framebuffer is new and holds no picture yet
    bool m_drawn = false;          // DrawDetail has put a picture into the framebuffer
    bool m_hasFrame = false;       // m_frame holds the picture while the framebuffer is made anew
    std::vector<uint8_t> m_frame;  // that picture, RGBA rows bottom-up, as read from OpenGL
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    uint64_t m_drawCount = 0;
};

}  // namespace mesharo
