// Before any header pulls in GL/gl.h: the OpenGL 1.4 entry points used to
// put a kept picture back are declared only with this.
#define GL_GLEXT_PROTOTYPES 1
#include "view/SimpleWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <QEvent>
#include <QPalette>
#include <QSurfaceFormat>

#include <cmath>

#include "view/view_geometry.h"

namespace {

QSurfaceFormat viewFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // The drawing uses the fixed-function pipeline, which only a
    // compatibility-profile context keeps.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    // Without a depth buffer the depth test would do nothing.
    format.setDepthBufferSize(24);
    format.setSamples(0);
    return format;
}

}  // namespace

namespace mesharo {

TSimpleWindow::TSimpleWindow(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(viewFormat());
    // Keep the framebuffer between paints: a repaint shows what is there, the
    // last picture, and only DrawDetail changes it.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    resize(kSide, kSide);
}

TSimpleWindow::~TSimpleWindow() = default;

QSize TSimpleWindow::framebufferSize() const {
    const qreal ratio = devicePixelRatioF();
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

bool TSimpleWindow::event(QEvent* event) {
    // Qt tells widgets drawn through a framebuffer, like this one, just before
    // they move to another top-level window; it makes the context and the
    // framebuffer anew there, and the picture would go with the old ones.
    if (event->type() == QEvent::WindowAboutToChangeInternal && m_drawn && isValid()) {
        makeCurrent();
        keepFrame();
        doneCurrent();
    }
    return QOpenGLWidget::event(event);
}

void TSimpleWindow::initializeGL() {
    // A context made again (the widget moved to another window) has lost the
    // drawing state, and its new framebuffer holds no picture yet.
    if (m_ready) mesharo::InitGL();
    m_contextFresh = true;
}

void TSimpleWindow::paintGL() {
    // A repaint leaves the framebuffer as the last drawing left it. Only a
    // framebuffer that is new gets something. After a first show or a
    // context made again: the kept picture, or the plain background before
    // any. At a new size (the window grew or shrank): the last drawing's
    // state drawn again at that size.
    const QSize size = framebufferSize();
    const bool resized = size != m_paintedSize;
    m_paintedSize = size;
    if (!m_contextFresh && !resized) return;
    m_contextFresh = false;
    if (m_kept) {
        restoreFrame((size.width() - m_frameWidth) / 2, (size.height() - m_frameHeight) / 2);
        return;
    }
    if (m_hasFrame && size == QSize(m_frameWidth, m_frameHeight)) {
        restoreFrame(0, 0);
        // The framebuffer holds the picture again; the copy has done its job.
        m_hasFrame = false;
        m_frame = {};
        return;
    }
    m_hasFrame = false;
    m_frame = {};
    if (m_drawn && m_model != nullptr && NamesPart(*m_model, m_lastDrawn)) {
        drawCurrent(m_lastDrawn);
        ++m_drawCount;
        return;
    }
    const QColor background = backgroundColor();
    glClearColor(static_cast<float>(background.redF()), static_cast<float>(background.greenF()),
                 static_cast<float>(background.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_ready) mesharo::InitGL();  // gives the clear colour of the drawings back
}

QColor TSimpleWindow::backgroundColor() const { return palette().color(QPalette::Window); }

void TSimpleWindow::InitGL() {
    m_ready = true;
    // The widget's context comes with its first show. A context forced on a
    // hidden widget (by grabbing it) is not the one Qt composes onto the
    // screen later, so until the show the set-up waits for initializeGL.
    if (!isValid()) return;
    makeCurrent();
    mesharo::InitGL();
    doneCurrent();
}

// The one place that draws, and it draws here, at the command, not in
// paintGL. The picture is the one of the command's moment: Open and Next draw
// the model as it is then, and a failed Open replaces the model afterwards
// without drawing, so a repaint that drew from the model would show a part
// the user never asked for. paintGL therefore never draws the part; the
// picture stays in the widget's framebuffer, which Qt keeps between paints
// (PartialUpdate) through covering, hiding and minimising. Only a move to
// another top-level window makes the framebuffer anew; event() reads the
// picture back just before, and paintGL puts it into the new one.
void TSimpleWindow::DrawDetail(int32_t index) {
    if (!m_ready || !isValid() || m_model == nullptr || !NamesPart(*m_model, index)) return;
    if (m_kept) {
        m_kept = false;
        m_hasFrame = false;
        m_frame = {};
    }
    makeCurrent();
    drawCurrent(index);
    SwapView();
}

void TSimpleWindow::drawCurrent(int32_t index) {
    const QSize size = framebufferSize();
    const auto part = static_cast<size_t>(index);
    m_lastDrawn = index;
    // The framebuffer holds a picture of its size: no repaint draws it again.
    m_paintedSize = size;
    if (m_state.WholeModel) {
        // The others half-way towards the colour the view clears to.
        const float background[3] = {0.7f, 0.7f, 0.7f};
        DrawModel(*m_model, part, m_state, size.width(), size.height(), background, m_cache);
    } else {
        m_cache.keepOnly(part);
        DrawPart(*m_model, part, m_state, size.width(), size.height(), m_cache);
    }
}

const TTriangleCache& TSimpleWindow::triangleCache() const {
    static const TTriangleCache none;
    const TTriangleCache* cache = m_lastDrawn >= 0 ? m_cache.find(static_cast<size_t>(m_lastDrawn)) : nullptr;
    return cache != nullptr ? *cache : none;
}

void TSimpleWindow::SwapView() {
    doneCurrent();
    m_drawn = true;
    ++m_drawCount;
    // The frame is in the widget's framebuffer; the repaint composes it onto
    // the screen without drawing anything (paintGL leaves it alone).
    update();
}

void TSimpleWindow::RefreshView() {
    update();
    if (m_state.ViewReady) DrawDetail(m_state.ShownDetail);
}

void TSimpleWindow::keepPicture() {
    // Before any drawing the background is what a new size shows anyway.
    if (!m_drawn || !isValid()) return;
    makeCurrent();
    keepFrame();
    doneCurrent();
    m_kept = true;
}

bool TSimpleWindow::fitShown() {
    if (m_model == nullptr) return false;
    return FitStateTo(ShownBox(*m_model, m_state), m_state);
}

void TSimpleWindow::zoomBy(double factor, const QPointF* at) {
    if (at != nullptr && rect().contains(at->toPoint()))
        ZoomAbout(m_state, factor, at->x(), at->y(), width(), height());
    else
        m_state.Zoom *= factor;
    RefreshView();
}

void TSimpleWindow::setWholeModel(bool whole) {
    m_state.WholeModel = whole;
    RefreshView();
}

void TSimpleWindow::mousePressEvent(QMouseEvent* event) {
    QOpenGLWidget::mousePressEvent(event);
    if (m_dragButton != Qt::NoButton) return;
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::MiddleButton) return;
    m_dragButton = button;
    m_panning = button == Qt::MiddleButton || event->modifiers().testFlag(Qt::ShiftModifier);
    m_dragAt = event->position();
    event->accept();
}

void TSimpleWindow::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragButton == Qt::NoButton || !event->buttons().testFlag(m_dragButton)) {
        m_dragButton = Qt::NoButton;
        return;
    }
    const QPointF at = event->position();
    const QPointF moved = at - m_dragAt;
    if (m_panning) {
        // Only once something is shown: the centre is the shown thing's.
        if (m_state.ViewReady) {
            PanBy(m_state, moved.x(), moved.y(), width(), height());
            RefreshView();
        }
        m_dragAt = at;
    } else {
        // Whole degrees: what is left of a pixel waits for the next move.
        const int dx = static_cast<int>(moved.x()), dy = static_cast<int>(moved.y());
        if (dx == 0 && dy == 0) return;
        m_dragAt += QPointF(dx, dy);
        emit turnRequested(dx, dy);
    }
    event->accept();
}

void TSimpleWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == m_dragButton) m_dragButton = Qt::NoButton;
    QOpenGLWidget::mouseReleaseEvent(event);
}

void TSimpleWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        fitShownPart();
        event->accept();
        return;
    }
    QOpenGLWidget::mouseDoubleClickEvent(event);
}

void TSimpleWindow::setAngleX(int degrees) {
    m_state.AngleX = degrees;
    RefreshView();
}

void TSimpleWindow::setAngleY(int degrees) {
    m_state.AngleY = degrees;
    RefreshView();
}

void TSimpleWindow::setZoom(double zoom) {
    m_state.Zoom = zoom;
    RefreshView();
}

void TSimpleWindow::showDetail(int index) {
    m_state.ShownDetail = index;
    DrawDetail(index);
    m_state.ViewReady = true;
}

void TSimpleWindow::fitShownPart() {
    if (m_state.ViewReady && fitShown()) RefreshView();
}

void TSimpleWindow::keepFrame() {
    const QSize size = framebufferSize();
    m_frameWidth = size.width();
    m_frameHeight = size.height();
    m_frame.resize(static_cast<size_t>(m_frameWidth) * static_cast<size_t>(m_frameHeight) * 4u);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_frameWidth, m_frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_frame.data());
    m_hasFrame = true;
}

// The kept picture with its lower left corner at (x, y) of the framebuffer,
// the drawings' grey around it where it does not fill the framebuffer.
void TSimpleWindow::restoreFrame(int x, int y) {
    // The picture itself, pixel for pixel: no lighting or depth test may
    // touch the copied fragments.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0.7f, 0.7f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A window position is always valid: a picture larger than the
    // framebuffer is cut at its edges.
    glWindowPos2i(x, y);
    glDrawPixels(m_frameWidth, m_frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_frame.data());
    glPopAttrib();
}

QImage TSimpleWindow::grabPicture() {
    if (!isValid()) {
        // Not shown yet: it would show the plain background. Grabbing the
        // framebuffer here would make a context that never reaches the screen.
        QImage picture(framebufferSize(), QImage::Format_RGB32);
        picture.fill(backgroundColor());
        return picture;
    }
    return grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

}  // namespace mesharo
