#pragma once
// The drawing surface of the main window: an OpenGL widget, 380 x 380 at
// first and as large as its window makes it, that shows one part of the model
// or the whole model with one part standing out. It owns the view state
// (Zoom, the two angles, the centre, the mode, the shown part, whether a part
// was shown yet), the rendering context and the packed triangles of what it
// draws. The model belongs to the main window; the view only reads it, at its
// drawings.
//
// A picture, once drawn, stays: covering, uncovering, minimising, restoring
// or any other repaint shows the last picture DrawDetail produced, unchanged.
// Only DrawDetail draws the part, and a new size, which draws the same state
// again at that size. Before the first InitGL the widget shows the plain
// window background (the palette's Window colour).
//
// The mouse: a left drag asks for a turn (turnRequested; the window moves its
// bars, whose handlers turn the view), a middle drag or Shift and a left drag
// moves the centre in the view's plane, a double-click fits what is shown.
// A click gives the view the keyboard when its focus policy lets it.
//
// Everything here runs on the user-interface thread.

#include <QImage>
#include <QMouseEvent>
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
    // The side of the view at the window's first size.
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

    // Draws part `index` of the model with the state's zoom, angles and
    // centre (in the whole-model mode every part, `index` standing out) and
    // puts it on the screen. Does nothing before the first InitGL, and nothing
    // for an index that names no part (the earlier picture stays on the
    // screen). Changes no state.
    void DrawDetail(int32_t index);

    // Asks for a repaint and, once a part was shown (ViewReady), draws
    // ShownDetail again. Before the first InitGL this makes no OpenGL call.
    void RefreshView();

    // The model was replaced without a drawing (an Open that failed after
    // reading some parts): the picture on the screen is of a model that is
    // gone. Until the next DrawDetail it stays as it is, also at a new size
    // (centred, the view's grey around it), instead of being drawn again
    // from the new model.
    void keepPicture();

    // Centre and Zoom fitted to the box of what the state shows (ShownBox):
    // the whole model, or part ShownDetail. Draws nothing (the next drawing
    // shows it). True when the state was changed.
    bool fitShown();

    // Zoom := Zoom * factor, about the model point under `at` (a point of
    // the widget) when given, else about the centre; then RefreshView.
    void zoomBy(double factor, const QPointF* at = nullptr);

    // True once InitGL has run: drawings reach the screen from then on
    // (from the first show on, for a widget not shown yet).
    bool HasContext() const { return m_ready; }

    // The picture the widget currently shows, at its size in device pixels,
    // as RGB32 (the plain background while it was never shown).
    QImage grabPicture();

    // How many pictures DrawDetail has produced (a bad index or a drawing
    // before InitGL does not count).
    uint64_t drawCount() const { return m_drawCount; }

    // The packed triangles of the part drawn last, kept between drawings
    // (tests look at their reuse), and those of every part.
    const TTriangleCache& triangleCache() const;
    const TModelCache& modelCache() const { return m_cache; }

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
    // Centre and Zoom fitted to what is shown (fitShown), then RefreshView;
    // nothing while it has no size or nothing is shown.
    void fitShownPart();
    // WholeModel := whole, then RefreshView.
    void setWholeModel(bool whole);

signals:
    // A left drag moved by (dx, dy) pixels (x right, y down).
    void turnRequested(int dx, int dy);

protected:
    bool event(QEvent* event) override;
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QSize framebufferSize() const;
    void drawCurrent(int32_t index);
    void SwapView();
    void keepFrame();
    void restoreFrame(int x, int y);

    const TModel* m_model = nullptr;
    TViewState m_state;
    TModelCache m_cache;
    int32_t m_lastDrawn = -1;      // the part DrawDetail drew last
    bool m_ready = false;          // InitGL has run
    QSize m_paintedSize;           // the framebuffer's size at the last paint
    bool m_contextFresh = false;   // the widget's framebuffer is new and holds no picture yet
    bool m_drawn = false;          // DrawDetail has put a picture into the framebuffer
    bool m_hasFrame = false;       // m_frame holds the picture while the framebuffer is made anew
    bool m_kept = false;           // keepPicture: m_frame is what every new framebuffer shows
    std::vector<uint8_t> m_frame;  // that picture, RGBA rows bottom-up, as read from OpenGL
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    uint64_t m_drawCount = 0;
    // The drag under way: the button, whether it pans, the last position.
    Qt::MouseButton m_dragButton = Qt::NoButton;
    bool m_panning = false;
    QPointF m_dragAt;
};

}  // namespace mesharo
