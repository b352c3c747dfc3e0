/* ogl-viewer: shows the parts of an OGL file written by Mesharo.

       ogl-viewer FILE.ogl [--part K] [--angle-x DEG] [--angle-y DEG] [--zoom Z]
                           [--view-shading] [--frames N] [--snapshot OUT.ppm]

   Up and Down turn the model about X, Left and Right about Y (5 degrees a
   press), the wheel zooms (100 model units a notch, as in Mesharo), N shows
   the next part, Escape or Q quits.

   The picture is Mesharo's: a 380 x 380 orthographic view of +-zoom model
   units, turned by angle-y - 110 degrees about Y and then angle-x - 150 about
   X, lit by OpenGL's default light from the viewer. By default each part is
   drawn with its own material (glMaterialfv, the diffuse alpha
   1 - transparency). --view-shading draws it as Mesharo's view does instead:
   one display colour per part, made from the diffuse colour, lit through
   GL_COLOR_MATERIAL, which gives the very pixels of Mesharo's view.

   --frames N draws N frames and exits; --snapshot writes the last of them
   as a binary PPM. The triangles go to OpenGL 1.1 as vertex arrays, in the
   interleaved floats the reader makes (mesharo/ogl_reader.h).

   Mesharo's view draws into an offscreen framebuffer that Qt then copies to
   the screen, and a renderer may place the pixels on a triangle's edge
   differently there than in a window (Mesa's software renderer keeps window
   buffers upside down inside, so its tie rule for pixel centres that lie
   exactly on an edge picks the other side). Where the framebuffer
   extensions exist, the viewer therefore draws offscreen too and copies the
   frame to the window, pixel for pixel. */
#define MESHARO_OGL_IMPLEMENTATION
#include "mesharo/ogl_reader.h"

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SIDE 380
#define TURN_STEP 5
#define ZOOM_STEP 100
/* Triangles per glDrawArrays, so that no count passes what a GLsizei holds. */
#define TRIANGLES_PER_CALL 1000000u

/* The offscreen framebuffer, through GL_EXT_framebuffer_object and _blit. */
typedef struct offscreen {
    GLuint frame;
    int width, height;
    PFNGLBINDFRAMEBUFFEREXTPROC bind;
    PFNGLBLITFRAMEBUFFEREXTPROC blit;
} offscreen;

typedef struct viewer {
    mesharo_ogl_model model;
    const char* path;
    size_t part;
    long angle_x, angle_y, zoom;
    int view_shading;
} viewer;

/* A whole decimal number, sign allowed; no locale, nothing after it. */
static int parse_long(const char* text, long* value) {
    long result = 0;
    int negative = 0, digits = 0;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
        if (result > 100000000L) return 0;
        result = result * 10 + (*text - '0');
    }
    if (digits == 0 || *text != 0) return 0;
    *value = negative ? -result : result;
    return 1;
}

static unsigned char* read_file(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    unsigned char* bytes = NULL;
    size_t used = 0, room = 0;
    if (!file) return NULL;
    for (;;) {
        size_t got;
        if (used == room) {
            unsigned char* more;
            room = room ? 2 * room : 65536;
            more = (unsigned char*)realloc(bytes, room);
            if (!more) {
                free(bytes);
                fclose(file);
                return NULL;
            }
            bytes = more;
        }
        got = fread(bytes + used, 1, room - used, file);
        used += got;
        if (got == 0) break;
    }
    if (ferror(file)) {
        free(bytes);
        bytes = NULL;
    }
    fclose(file);
    *size = used;
    return bytes;
}

/* Colour and depth (24 bits, as Mesharo's view asks) of the window's size;
   0 where the renderer lacks the extensions: then the window is drawn into. */
static int make_offscreen(GLFWwindow* window, offscreen* o) {
    PFNGLGENFRAMEBUFFERSEXTPROC gen_frames;
    PFNGLGENRENDERBUFFERSEXTPROC gen_buffers;
    PFNGLBINDRENDERBUFFEREXTPROC bind_buffer;
    PFNGLRENDERBUFFERSTORAGEEXTPROC storage;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC attach;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC status;
    GLuint buffers[2];
    memset(o, 0, sizeof *o);
    if (!glfwExtensionSupported("GL_EXT_framebuffer_object") || !glfwExtensionSupported("GL_EXT_framebuffer_blit")) {
        return 0;
    }
    gen_frames = (PFNGLGENFRAMEBUFFERSEXTPROC)glfwGetProcAddress("glGenFramebuffersEXT");
    gen_buffers = (PFNGLGENRENDERBUFFERSEXTPROC)glfwGetProcAddress("glGenRenderbuffersEXT");
    bind_buffer = (PFNGLBINDRENDERBUFFEREXTPROC)glfwGetProcAddress("glBindRenderbufferEXT");
    storage = (PFNGLRENDERBUFFERSTORAGEEXTPROC)glfwGetProcAddress("glRenderbufferStorageEXT");
    attach = (PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC)glfwGetProcAddress("glFramebufferRenderbufferEXT");
    status = (PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC)glfwGetProcAddress("glCheckFramebufferStatusEXT");
    o->bind = (PFNGLBINDFRAMEBUFFEREXTPROC)glfwGetProcAddress("glBindFramebufferEXT");
    o->blit = (PFNGLBLITFRAMEBUFFEREXTPROC)glfwGetProcAddress("glBlitFramebufferEXT");
    if (!gen_frames || !gen_buffers || !bind_buffer || !storage || !attach || !status || !o->bind || !o->blit) {
        return 0;
    }
    glfwGetFramebufferSize(window, &o->width, &o->height);
    gen_frames(1, &o->frame);
    o->bind(GL_FRAMEBUFFER_EXT, o->frame);
    gen_buffers(2, buffers);
    bind_buffer(GL_RENDERBUFFER_EXT, buffers[0]);
    storage(GL_RENDERBUFFER_EXT, GL_RGBA8, o->width, o->height);
    attach(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, buffers[0]);
    bind_buffer(GL_RENDERBUFFER_EXT, buffers[1]);
    storage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, o->width, o->height);
    attach(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, buffers[1]);
    if (status(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        o->bind(GL_FRAMEBUFFER_EXT, 0);
        o->frame = 0;
        return 0;
    }
    return 1;
}

/* The finished offscreen frame into the window's back buffer. */
static void copy_to_window(const offscreen* o) {
    if (!o->frame) return;
    o->bind(GL_READ_FRAMEBUFFER_EXT, o->frame);
    o->bind(GL_DRAW_FRAMEBUFFER_EXT, 0);
    o->blit(0, 0, o->width, o->height, 0, 0, o->width, o->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    o->bind(GL_FRAMEBUFFER_EXT, o->frame);
}

static void set_title(GLFWwindow* window, const viewer* v) {
    char title[512];
    char name[256];
    const mesharo_ogl_part* part = &v->model.parts[v->part];
    mesharo_ogl_name_utf8(part->name, part->name_length, name, sizeof name);
    snprintf(title, sizeof title, "%s - part %lu of %lu: %s (%lu triangles)", v->path, (unsigned long)v->part + 1,
             (unsigned long)v->model.part_count, name, (unsigned long)part->triangle_count);
    glfwSetWindowTitle(window, title);
}

/* The state Mesharo's view sets once: grey 0.7 behind, normalised normals, light 0 at
   OpenGL's defaults, the depth test; the display colour through colour material. */
static void init_gl(int view_shading) {
    glClearColor(0.7f, 0.7f, 0.7f, 1.0f);
    if (view_shading) glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
}

static void set_material(const mesharo_ogl_part* part) {
    const mesharo_ogl_material* m = &part->material;
    GLfloat diffuse[4], specular[4], emission[4], ambient[4];
    int c;
    for (c = 0; c < 3; ++c) {
        diffuse[c] = (GLfloat)m->diffuse[c];
        specular[c] = (GLfloat)m->specular[c];
        emission[c] = (GLfloat)m->emission[c];
        ambient[c] = (GLfloat)m->ambient[c];
    }
    diffuse[3] = 1.0f - m->transparency; /* OpenGL has no transparency: the diffuse alpha */
    specular[3] = emission[3] = ambient[3] = 1.0f;
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_SHININESS, &m->shininess);
}

static void draw(GLFWwindow* window, const viewer* v) {
    const mesharo_ogl_part* part = &v->model.parts[v->part];
    int width, height;
    size_t first;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-(double)v->zoom, (double)v->zoom, -(double)v->zoom, (double)v->zoom, -10000.0, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(0.0f, 0.0f, -8.0f);
    glRotatef((float)((double)v->angle_x + (double)-150.0f), 1.0f, 0.0f, 0.0f);
    glRotatef((float)((double)v->angle_y + (double)-110.0f), 0.0f, 1.0f, 0.0f);
    if (v->view_shading) {
        unsigned long color = part->color;
        glColor3f((float)((double)(color & 0xFF) / 255.0), (float)((double)((color >> 8) & 0xFF) / 255.0),
                  (float)((double)((color >> 16) & 0xFF) / 255.0));
    } else {
        set_material(part);
    }
    if (part->triangle_count == 0) return;
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (first = 0; first < part->triangle_count; first += TRIANGLES_PER_CALL) {
        const float* floats = part->vertices + first * MESHARO_OGL_FLOATS_PER_TRIANGLE;
        size_t count = part->triangle_count - first;
        if (count > TRIANGLES_PER_CALL) count = TRIANGLES_PER_CALL;
        glNormalPointer(GL_FLOAT, (GLsizei)(6 * sizeof(float)), floats);
        glVertexPointer(3, GL_FLOAT, (GLsizei)(6 * sizeof(float)), floats + 3);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(3 * count));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

/* The frame in the back buffer as a binary PPM, top row first. */
static int write_snapshot(GLFWwindow* window, const char* path) {
    int width, height, row, ok;
    unsigned char* pixels;
    FILE* file;
    glfwGetFramebufferSize(window, &width, &height);
    pixels = (unsigned char*)malloc((size_t)width * (size_t)height * 3);
    if (!pixels) return 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    file = fopen(path, "wb");
    ok = file != NULL;
    if (file) {
        fprintf(file, "P6\n%d %d\n255\n", width, height);
        for (row = height - 1; row >= 0 && ok; --row) {
            ok = fwrite(pixels + (size_t)row * (size_t)width * 3, 3, (size_t)width, file) == (size_t)width;
        }
        ok = fclose(file) == 0 && ok;
    }
    free(pixels);
    return ok;
}

static long wrap_angle(long angle) { return ((angle % 360) + 360) % 360; }

static void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    viewer* v = (viewer*)glfwGetWindowUserPointer(window);
    (void)scancode;
    (void)mods;
    if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
    switch (key) {
        case GLFW_KEY_UP:
            v->angle_x = wrap_angle(v->angle_x + TURN_STEP);
            break;
        case GLFW_KEY_DOWN:
            v->angle_x = wrap_angle(v->angle_x - TURN_STEP);
            break;
        case GLFW_KEY_RIGHT:
            v->angle_y = wrap_angle(v->angle_y + TURN_STEP);
            break;
        case GLFW_KEY_LEFT:
            v->angle_y = wrap_angle(v->angle_y - TURN_STEP);
            break;
        case GLFW_KEY_N:
            v->part = (v->part + 1) % v->model.part_count;
            set_title(window, v);
            break;
        case GLFW_KEY_ESCAPE:
        case GLFW_KEY_Q:
            glfwSetWindowShouldClose(window, GLFW_TRUE);
            break;
        default:
            break;
    }
}

static void on_scroll(GLFWwindow* window, double x, double y) {
    viewer* v = (viewer*)glfwGetWindowUserPointer(window);
    (void)x;
    /* Away from the user zooms in, as in Mesharo. */
    if (y > 0) v->zoom -= ZOOM_STEP;
    if (y < 0) v->zoom += ZOOM_STEP;
}

static int usage(void) {
    fprintf(stderr,
            "usage: ogl-viewer FILE.ogl [--part K] [--angle-x DEG] [--angle-y DEG] [--zoom Z]\n"
            "                  [--view-shading] [--frames N] [--snapshot OUT.ppm]\n");
    return 2;
}

int main(int argc, char** argv) {
    viewer v;
    long part = 0, frames = 0, done;
    const char* snapshot = NULL;
    unsigned char* bytes;
    size_t size = 0, where = 0;
    int i, rc, status = 0;
    GLFWwindow* window;
    offscreen frame;

    memset(&v, 0, sizeof v);
    v.zoom = 200;
    for (i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        if (strcmp(arg, "--view-shading") == 0) {
            v.view_shading = 1;
        } else if (strcmp(arg, "--snapshot") == 0 && value) {
            snapshot = value;
            ++i;
        } else if (value && ((strcmp(arg, "--part") == 0 && parse_long(value, &part) && part >= 0) ||
                             (strcmp(arg, "--angle-x") == 0 && parse_long(value, &v.angle_x)) ||
                             (strcmp(arg, "--angle-y") == 0 && parse_long(value, &v.angle_y)) ||
                             (strcmp(arg, "--zoom") == 0 && parse_long(value, &v.zoom)) ||
                             (strcmp(arg, "--frames") == 0 && parse_long(value, &frames) && frames > 0))) {
            ++i;
        } else if (arg[0] != '-' && !v.path) {
            v.path = arg;
        } else {
            return usage();
        }
    }
    if (!v.path) return usage();

    bytes = read_file(v.path, &size);
    if (!bytes) {
        fprintf(stderr, "%s: cannot read the file\n", v.path);
        return 1;
    }
    rc = mesharo_ogl_read(bytes, size, 0, &v.model, &where);
    free(bytes);
    if (rc != MESHARO_OGL_OK) {
        fprintf(stderr, "%s: byte %lu: %s\n", v.path, (unsigned long)where, mesharo_ogl_error_text(rc));
        return 1;
    }
    if (v.model.part_count == 0 || (size_t)part >= v.model.part_count) {
        fprintf(stderr, "%s: no part %ld (the file has %lu)\n", v.path, part, (unsigned long)v.model.part_count);
        mesharo_ogl_free(&v.model);
        return 1;
    }
    v.part = (size_t)part;

    if (!glfwInit()) {
        fprintf(stderr, "ogl-viewer: no display\n");
        mesharo_ogl_free(&v.model);
        return 1;
    }
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_SAMPLES, 0);
    window = glfwCreateWindow(SIDE, SIDE, "ogl-viewer", NULL, NULL);
    if (!window) {
        fprintf(stderr, "ogl-viewer: no OpenGL window\n");
        glfwTerminate();
        mesharo_ogl_free(&v.model);
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSetWindowUserPointer(window, &v);
    glfwSetKeyCallback(window, on_key);
    glfwSetScrollCallback(window, on_scroll);
    set_title(window, &v);
    init_gl(v.view_shading);
    make_offscreen(window, &frame);

    for (done = 0; !glfwWindowShouldClose(window); ++done) {
        draw(window, &v);
        copy_to_window(&frame);
        if (frames > 0 && done + 1 == frames) {
            glFinish();
            if (frame.frame) frame.bind(GL_READ_FRAMEBUFFER_EXT, 0);
            if (snapshot && !write_snapshot(window, snapshot)) {
                fprintf(stderr, "%s: cannot write the snapshot\n", snapshot);
                status = 1;
            }
            glfwSwapBuffers(window);
            break;
        }
        glfwSwapBuffers(window);
        if (frames > 0) {
            glfwPollEvents();
        } else {
            glfwWaitEvents();
        }
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    mesharo_ogl_free(&v.model);
    return status;
}
