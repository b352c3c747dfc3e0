/*
 * Draws one view of a model with OpenGL and no window, and gives its pixels back as RGBA rows from
 * the top. RenderOffscreen builds up a chain in which each link needs the one before: the
 * process-wide display, a context current on this thread, the entry points looked up through EGL,
 * then the framebuffer to draw into. The context and framebuffer are locals that clean up in their
 * destructors, so they go in reverse order on return or on a throw, and the framebuffer is deleted
 * while its context is still current. A lock spans the whole chain, from the display to the
 * finished copy of the pixels.
 */
#include "view/offscreen_picture.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>

#include "view/gl_view.h"

namespace mesharo {

namespace {

// The entry points beyond OpenGL 1.1, as EGL gives them.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    // Stops at the first entry point that is not found and leaves the later ones null, so after
    // false none of them may be called.
    bool load() {
        // The cast takes its type from the member passed in, so each pointer gets its own
        // signature without naming it twice.
        auto get = [](const char* name, auto& call) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(eglGetProcAddress(name));
            return call != nullptr;
        };
        return get("glGenFramebuffers", genFramebuffers) && get("glBindFramebuffer", bindFramebuffer) &&
               get("glDeleteFramebuffers", deleteFramebuffers) && get("glGenRenderbuffers", genRenderbuffers) &&
               get("glBindRenderbuffer", bindRenderbuffer) && get("glDeleteRenderbuffers", deleteRenderbuffers) &&
               get("glRenderbufferStorage", renderbufferStorage) &&
               get("glFramebufferRenderbuffer", framebufferRenderbuffer) &&
               get("glCheckFramebufferStatus", checkFramebufferStatus);
    }
};

// The surfaceless display, set up once for the process; EGL keeps it.
EGLDisplay surfacelessDisplay() {
    // The initialiser of a function-level static runs once, even with several threads asking. A
    // failure is kept as well: once this gave EGL_NO_DISPLAY, later calls give the same without
    // trying again.
    static EGLDisplay display = [] {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getDisplay == nullptr) return EGL_NO_DISPLAY;
        EGLDisplay made = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (made == EGL_NO_DISPLAY || eglInitialize(made, &major, &minor) != EGL_TRUE) return EGL_NO_DISPLAY;
        return made;
    }();
    return display;
}

// A context current on this thread for as long as it lives.
class CurrentContext {
public:
    explicit CurrentContext(EGLDisplay display) : m_display(display) {
        // The bound API is state of the thread and starts as OpenGL ES, so it has to be set before
        // eglCreateContext on whichever thread draws.
        if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) throw PictureError("EGL offers no desktop OpenGL");
        // The drawing is the fixed-function one: a compatibility context.
        m_context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        if (m_context == EGL_NO_CONTEXT) throw PictureError("EGL could not make an OpenGL context");
        // No surface is given, so there is no default framebuffer to draw on; pixels need the
        // Framebuffer below. A constructor that throws never reaches its destructor, hence the
        // context is destroyed by hand here.
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) != EGL_TRUE) {
            eglDestroyContext(display, m_context);
            throw PictureError("EGL could not make the OpenGL context current");
        }
    }
    // The context is released first, because EGL puts off destroying one that is still current.
    // The display is not terminated: it is shared with the pictures that follow.
    ~CurrentContext() {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
        eglReleaseThread();
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    EGLDisplay m_display;
    EGLContext m_context = EGL_NO_CONTEXT;
};

// A framebuffer of 8-bit RGBA and 24-bit depth, bound while it lives.
class Framebuffer {
public:
    // Needs a current context. When the completeness check throws, the destructor does not run;
    // the objects then go with the context, which shares them with no other.
    Framebuffer(const FramebufferCalls& gl, int width, int height) : m_gl(gl) {
        gl.genFramebuffers(1, &m_framebuffer);
        gl.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        gl.genRenderbuffers(2, m_renderbuffers);
        gl.bindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        gl.bindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        // Depth and stencil share one packed buffer, so a single attachment serves both.
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw PictureError("OpenGL refused a framebuffer of " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels");
    }
    ~Framebuffer() {
        m_gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        m_gl.deleteRenderbuffers(2, m_renderbuffers);
        m_gl.deleteFramebuffers(1, &m_framebuffer);
    }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

private:
    // Held by reference: the loaded calls must outlive the framebuffer, as they do in
    // RenderOffscreen, where they are declared before it.
    const FramebufferCalls& m_gl;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffers[2] = {0, 0};
};

std::mutex pictureLock;

}  // namespace

OffscreenPicture RenderOffscreen(const TModel& model, const TViewState& state, int width, int height) {
    // Checked before the lock and any EGL call, so a bad size fails at once. The limit also bounds
    // the pixel buffer: 16384 x 16384 x 4 bytes is 1 GiB.
    if (width <= 0 || height <= 0 || width > kLargestPictureSide || height > kLargestPictureSide)
        throw PictureError("a picture is 1 to " + std::to_string(kLargestPictureSide) + " pixels a side");
    const std::lock_guard<std::mutex> one_at_a_time(pictureLock);
    const EGLDisplay display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY) throw PictureError("no OpenGL without a display: Mesa's EGL is missing");
    const CurrentContext context(display);
    FramebufferCalls gl;
    if (!gl.load()) throw PictureError("OpenGL offers no framebuffer objects");
    const Framebuffer framebuffer(gl, width, height);

    // Every picture has a fresh context with OpenGL's default state, so this runs each time.
    InitGL();
    // The caches are local to their branch: they start empty and are gone while the context is
    // still current.
    if (state.WholeModel) {
        const float background[3] = {0.7f, 0.7f, 0.7f};
        TModelCache cache;
        DrawModel(model, std::numeric_limits<size_t>::max(), state, width, height, background, cache);
    } else if (NamesPart(model, state.ShownDetail)) {
        TTriangleCache cache;
        DrawPart(model, static_cast<size_t>(state.ShownDetail), state, width, height, cache);
    } else {
        SetupView(state, width, height);
    }
    glFinish();

    OffscreenPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
    // Rows are read without padding, which the row offsets below rely on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    // OpenGL's rows run from the bottom.
    const size_t row = static_cast<size_t>(width) * 4u;
    std::vector<uint8_t> swap(row);
    // Swaps rows from the outside in. With height 5 it swaps 0 with 4 and 1 with 3, and row 2
    // stays; with height 1 nothing moves. The height is at least 1 here, so the subtraction cannot
    // wrap.
    for (size_t top = 0, bottom = static_cast<size_t>(height) - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = picture.rgba.data() + top * row;
        uint8_t* b = picture.rgba.data() + bottom * row;
        std::copy(a, a + row, swap.data());
        std::copy(b, b + row, a);
        std::copy(swap.data(), swap.data() + row, b);
    }
    return picture;
}

}  // namespace mesharo
