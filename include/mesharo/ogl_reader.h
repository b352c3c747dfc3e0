/* mesharo/ogl_reader.h: reads an OGL file written by Mesharo. C99, no dependencies.

   Use it as a single-header library: in exactly one C or C++ file write

       #define MESHARO_OGL_IMPLEMENTATION
       #include "mesharo/ogl_reader.h"

   and include it without the define everywhere else. The layout it reads is
   described in docs/ogl-format.md.

       mesharo_ogl_model model;
       size_t where;
       int rc = mesharo_ogl_read(bytes, size, 0, &model, &where);
       if (rc != MESHARO_OGL_OK) {
           fprintf(stderr, "byte %lu: %s\n", (unsigned long)where, mesharo_ogl_error_text(rc));
       } else {
           ... model.parts[k].vertices, model.parts[k].triangle_count ...
           mesharo_ogl_free(&model);
       }

   The whole file is checked before anything is allocated: every count and
   length against the bytes that are left, so a file that lies about its
   counts is refused at the count that lies, and the memory asked for is a
   fixed multiple of the file's own size. Nothing is ever read outside the
   buffer. The reader keeps no state between calls and may be used from
   several threads at once.

   Define MESHARO_OGL_MALLOC(size) and MESHARO_OGL_FREE(pointer) before the
   implementation to use your own allocator, and MESHARO_OGL_STATIC to make
   every function static to the file that holds the implementation. */
#ifndef MESHARO_OGL_READER_H
#define MESHARO_OGL_READER_H

#include <stddef.h>

#if defined(MESHARO_OGL_STATIC) && defined(__GNUC__)
#define MESHARO_OGL_API static __attribute__((unused)) /* a file may use only some of them */
#elif defined(MESHARO_OGL_STATIC)
#define MESHARO_OGL_API static
#else
#define MESHARO_OGL_API extern
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. The offset reported beside an error is the first byte of the
   field at fault. */
enum {
    MESHARO_OGL_OK = 0,
    /* The file ends inside a field: the offset is where that field begins. */
    MESHARO_OGL_TRUNCATED = 1,
    /* The first byte, the format mark, is not 1. */
    MESHARO_OGL_BAD_MARK = 2,
    /* A part count or a triangle count below zero. */
    MESHARO_OGL_NEGATIVE_COUNT = 3,
    /* A part count, name length or triangle count that announces more bytes
       than the file has left: the file is cut short, or the count lies. */
    MESHARO_OGL_COUNT_TOO_BIG = 4,
    /* Bytes follow the last triangle record. */
    MESHARO_OGL_TRAILING_BYTES = 5,
    /* The allocator returned nothing. */
    MESHARO_OGL_OUT_OF_MEMORY = 6,
    /* A null model pointer, or a null buffer with a size above zero. */
    MESHARO_OGL_BAD_ARGUMENT = 7
};

/* Flags for mesharo_ogl_read. */
enum {
    /* Keep the triangles also as the doubles the file stores (part.stored). */
    MESHARO_OGL_KEEP_DOUBLES = 1
};

/* Floats per triangle in part.vertices: three corners, each the triangle's
   normal (x, y, z) then the corner (x, y, z), as OpenGL's GL_N3F_V3F layout
   and glNormalPointer/glVertexPointer with a stride of 24 bytes take them. */
#define MESHARO_OGL_FLOATS_PER_TRIANGLE 18
/* Doubles per triangle in part.stored: the normal, then corners A, B and C,
   each x, y, z, exactly as stored. */
#define MESHARO_OGL_DOUBLES_PER_TRIANGLE 12

typedef struct mesharo_ogl_material {
    double diffuse[3]; /* r, g, b; the file keeps no alpha */
    double specular[3];
    double emission[3];
    double ambient[3];  /* Mesharo writes its one ambient intensity into all three */
    float shininess;    /* stored as a single */
    float transparency; /* stored as a single; OpenGL's diffuse alpha is 1 - transparency */
} mesharo_ogl_material;

typedef struct mesharo_ogl_part {
    /* The name's bytes as stored (Windows-1251), followed by a zero byte that
       the file does not hold. A name may contain zero bytes of its own, so
       name_length counts. mesharo_ogl_name_utf8 converts it. */
    const char* name;
    size_t name_length;
    mesharo_ogl_material material;
    /* The display colour Mesharo's view draws the part in, made from the
       diffuse colour as Mesharo's importer makes it: red in bits 0-7, green
       8-15, blue 16-23. The view lights it with OpenGL's colour material. */
    unsigned long color;
    size_t triangle_count;
    /* MESHARO_OGL_FLOATS_PER_TRIANGLE floats per triangle, every double
       rounded to the nearest float (past the float range: the largest float
       or infinity, as IEEE rounding gives) - the very floats Mesharo's view
       draws. */
    const float* vertices;
    /* MESHARO_OGL_DOUBLES_PER_TRIANGLE doubles per triangle when the read was
       asked for MESHARO_OGL_KEEP_DOUBLES; NULL otherwise. */
    const double* stored;
} mesharo_ogl_part;

typedef struct mesharo_ogl_model {
    size_t part_count;
    mesharo_ogl_part* parts;
    void* memory; /* the one block that holds everything; mesharo_ogl_free releases it */
} mesharo_ogl_model;

/* Reads a whole OGL file from `size` bytes at `bytes`. On success returns
   MESHARO_OGL_OK and fills *model, which mesharo_ogl_free releases; the
   buffer is not needed afterwards. On failure returns the error code, leaves
   *model empty (nothing to free, freeing is harmless) and, when
   `error_offset` is not NULL, stores the byte offset of the field at fault
   there (0 for errors that have no place in the file). */
MESHARO_OGL_API int mesharo_ogl_read(const void* bytes, size_t size, unsigned flags, mesharo_ogl_model* model,
                                     size_t* error_offset);

/* Releases what mesharo_ogl_read gave and empties *model. */
MESHARO_OGL_API void mesharo_ogl_free(mesharo_ogl_model* model);

/* Converts `length` Windows-1251 bytes to UTF-8 (the one unassigned byte,
   0x98, becomes U+FFFD). Writes at most capacity - 1 bytes, never cutting a
   character, then a zero byte (nothing when capacity is 0). Returns the
   length of the whole UTF-8 text, the zero byte not counted: when that is
   capacity or more, the text was cut, and capacity = result + 1 holds it. */
MESHARO_OGL_API size_t mesharo_ogl_name_utf8(const char* name, size_t length, char* out, size_t capacity);

/* A short English description of a result code. */
MESHARO_OGL_API const char* mesharo_ogl_error_text(int code);

#ifdef __cplusplus
}
#endif

#endif /* MESHARO_OGL_READER_H */

#ifdef MESHARO_OGL_IMPLEMENTATION
#ifndef MESHARO_OGL_IMPLEMENTED
#define MESHARO_OGL_IMPLEMENTED

#include <float.h>
#include <string.h>

#if !defined(MESHARO_OGL_MALLOC) || !defined(MESHARO_OGL_FREE)
#include <stdlib.h>
#define MESHARO_OGL_MALLOC(size) malloc(size)
#define MESHARO_OGL_FREE(pointer) free(pointer)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define MESHARO_OGL__SLOT 10u
#define MESHARO_OGL__MATERIAL (14u * MESHARO_OGL__SLOT)
#define MESHARO_OGL__TRIANGLE (12u * MESHARO_OGL__SLOT)
/* Per part: a name length, a material record and a triangle count. */
#define MESHARO_OGL__PER_PART (2u + MESHARO_OGL__MATERIAL + 4u)

static unsigned long mesharo_ogl__u32(const unsigned char* p) {
    return (unsigned long)p[0] | ((unsigned long)p[1] << 8) | ((unsigned long)p[2] << 16) | ((unsigned long)p[3] << 24);
}

/* A signed 32-bit field: below zero is reported by the callers. */
static int mesharo_ogl__negative32(const unsigned char* p) { return (p[3] & 0x80u) != 0; }

static double mesharo_ogl__double(const unsigned char* p) {
    unsigned long long bits = 0;
    double value;
    int i;
    for (i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    memcpy(&value, &bits, sizeof value);
    return value;
}

static float mesharo_ogl__single(const unsigned char* p) {
    unsigned long bits = mesharo_ogl__u32(p);
    unsigned int bits32 = (unsigned int)bits;
    float value;
    memcpy(&value, &bits32, sizeof value);
    return value;
}

/* The nearest float, ties to even; a double past the float range gives the
   largest float up to half a step beyond it and infinity from there, which
   is what IEEE rounding gives and what C leaves undefined for a cast. */
static float mesharo_ogl__nearest_float(double v) {
    float result;
    unsigned int infinity_bits = 0x7F800000u;
    if (v != v || (v <= FLT_MAX && v >= -FLT_MAX)) return (float)v;
    if (v < 0x1.ffffffp127 && v > -0x1.ffffffp127) {
        result = FLT_MAX;
    } else {
        memcpy(&result, &infinity_bits, sizeof result);
    }
    return v < 0 ? -result : result;
}

/* One channel of the display colour: round(c * 317.5), ties to even, held
   within 0..255, worked in long double exactly as Mesharo's importer works
   it: 255 from 255.5 / 317.5 on (+infinity included), 0 for a negative value
   or NaN. */
static unsigned long mesharo_ogl__channel(double c) {
    long double scaled = (((long double)c / 8) * 10) * 254;
    long double fraction;
    long whole;
    if (!(scaled > 0.0L)) return 0;
    if (!(scaled < 255.0L)) return 255;
    whole = (long)scaled; /* toward zero: the floor of a positive value */
    fraction = scaled - (long double)whole;
    if (fraction > 0.5L || (fraction == 0.5L && whole % 2 != 0)) whole += 1;
    return (unsigned long)whole;
}

/* a + b into *sum unless it passes SIZE_MAX. */
static int mesharo_ogl__add(size_t a, size_t b, size_t* sum) {
    if (a > (size_t)-1 - b) return 0;
    *sum = a + b;
    return 1;
}

static int mesharo_ogl__mul(size_t a, size_t b, size_t* product) {
    if (b != 0 && a > (size_t)-1 / b) return 0;
    *product = a * b;
    return 1;
}

static size_t mesharo_ogl__align(size_t n) { return (n + 7u) & ~(size_t)7u; }

static int mesharo_ogl__fail(int code, size_t offset, size_t* error_offset) {
    if (error_offset) *error_offset = offset;
    return code;
}

MESHARO_OGL_API int mesharo_ogl_read(const void* bytes, size_t size, unsigned flags, mesharo_ogl_model* model,
                                     size_t* error_offset) {
    const unsigned char* in = (const unsigned char*)bytes;
    size_t parts, k, at, names_at, materials_at, counts_at, records_at;
    size_t name_bytes = 0, triangles = 0, placed = 0, left;
    size_t parts_size, names_size, floats_size, doubles_size = 0, total;
    unsigned char* block;
    mesharo_ogl_part* out;
    char* name_out;
    float* float_out;
    double* double_out = NULL;
    int keep_doubles = (flags & MESHARO_OGL_KEEP_DOUBLES) != 0;

    if (error_offset) *error_offset = 0;
    if (!model || (!bytes && size > 0)) return MESHARO_OGL_BAD_ARGUMENT;
    model->part_count = 0;
    model->parts = NULL;
    model->memory = NULL;

    /* The mark and the part count. */
    if (size < 1) return mesharo_ogl__fail(MESHARO_OGL_TRUNCATED, 0, error_offset);
    if (in[0] != 1) return mesharo_ogl__fail(MESHARO_OGL_BAD_MARK, 0, error_offset);
    if (size < 5) return mesharo_ogl__fail(MESHARO_OGL_TRUNCATED, 1, error_offset);
    if (mesharo_ogl__negative32(in + 1)) return mesharo_ogl__fail(MESHARO_OGL_NEGATIVE_COUNT, 1, error_offset);
    /* Every part takes at least its length, material and count fields. */
    left = size - 5;
    if (mesharo_ogl__u32(in + 1) > left / MESHARO_OGL__PER_PART)
        return mesharo_ogl__fail(MESHARO_OGL_COUNT_TOO_BIG, 1, error_offset);
    parts = (size_t)mesharo_ogl__u32(in + 1);
    left -= parts * MESHARO_OGL__PER_PART; /* what the names and triangles may take */

    /* The name lengths, each checked against what the names may still take. */
    for (k = 0; k < parts; ++k) {
        size_t length = (size_t)in[5 + 2 * k] | ((size_t)in[6 + 2 * k] << 8);
        if (length > left) return mesharo_ogl__fail(MESHARO_OGL_COUNT_TOO_BIG, 5 + 2 * k, error_offset);
        left -= length;
        name_bytes += length;
    }
    names_at = 5 + 2 * parts;
    materials_at = names_at + name_bytes;
    counts_at = materials_at + parts * MESHARO_OGL__MATERIAL;
    records_at = counts_at + 4 * parts;

    /* The triangle counts, each checked against the bytes left for records. */
    for (k = 0; k < parts; ++k) {
        const unsigned char* field = in + counts_at + 4 * k;
        if (mesharo_ogl__negative32(field))
            return mesharo_ogl__fail(MESHARO_OGL_NEGATIVE_COUNT, counts_at + 4 * k, error_offset);
        if (mesharo_ogl__u32(field) > left / MESHARO_OGL__TRIANGLE)
            return mesharo_ogl__fail(MESHARO_OGL_COUNT_TOO_BIG, counts_at + 4 * k, error_offset);
        left -= (size_t)mesharo_ogl__u32(field) * MESHARO_OGL__TRIANGLE;
        triangles += (size_t)mesharo_ogl__u32(field);
    }
    if (left > 0) {
        return mesharo_ogl__fail(MESHARO_OGL_TRAILING_BYTES, records_at + triangles * MESHARO_OGL__TRIANGLE,
                                 error_offset);
    }

    /* One block: the parts, the names with their zero bytes, the floats and
       the doubles. Each piece is bounded by the bytes that describe it, but
       the sum is still checked, for 32-bit size_t. */
    if (!mesharo_ogl__mul(parts, sizeof(mesharo_ogl_part), &parts_size) ||
        !mesharo_ogl__add(name_bytes, parts, &names_size) ||
        !mesharo_ogl__mul(triangles, MESHARO_OGL_FLOATS_PER_TRIANGLE * sizeof(float), &floats_size) ||
        (keep_doubles &&
         !mesharo_ogl__mul(triangles, MESHARO_OGL_DOUBLES_PER_TRIANGLE * sizeof(double), &doubles_size)) ||
        !mesharo_ogl__add(mesharo_ogl__align(parts_size), doubles_size, &total) ||
        !mesharo_ogl__add(total, floats_size, &total) || !mesharo_ogl__add(total, names_size, &total) ||
        total > (size_t)-1 - 8) {
        return mesharo_ogl__fail(MESHARO_OGL_OUT_OF_MEMORY, 0, error_offset);
    }
    if (total == 0) return MESHARO_OGL_OK; /* no parts */
    block = (unsigned char*)MESHARO_OGL_MALLOC(total);
    if (!block) return mesharo_ogl__fail(MESHARO_OGL_OUT_OF_MEMORY, 0, error_offset);
    /* Largest alignment first: parts and doubles (8), floats (4), names (1). */
    out = (mesharo_ogl_part*)(void*)block;
    if (keep_doubles) double_out = (double*)(void*)(block + mesharo_ogl__align(parts_size));
    float_out = (float*)(void*)(block + mesharo_ogl__align(parts_size) + doubles_size);
    name_out = (char*)(block + mesharo_ogl__align(parts_size) + doubles_size + floats_size);

    at = names_at;
    for (k = 0; k < parts; ++k) {
        mesharo_ogl_part* part = &out[k];
        const unsigned char* m = in + materials_at + k * MESHARO_OGL__MATERIAL;
        unsigned c;
        part->name_length = (size_t)in[5 + 2 * k] | ((size_t)in[6 + 2 * k] << 8);
        if (part->name_length > 0) memcpy(name_out, in + at, part->name_length);
        name_out[part->name_length] = 0;
        part->name = name_out;
        name_out += part->name_length + 1;
        at += part->name_length;
        for (c = 0; c < 3; ++c) {
            part->material.diffuse[c] = mesharo_ogl__double(m + (0u + c) * MESHARO_OGL__SLOT);
            part->material.specular[c] = mesharo_ogl__double(m + (3u + c) * MESHARO_OGL__SLOT);
            part->material.emission[c] = mesharo_ogl__double(m + (6u + c) * MESHARO_OGL__SLOT);
            part->material.ambient[c] = mesharo_ogl__double(m + (9u + c) * MESHARO_OGL__SLOT);
        }
        part->material.shininess = mesharo_ogl__single(m + 12 * MESHARO_OGL__SLOT);
        part->material.transparency = mesharo_ogl__single(m + 13 * MESHARO_OGL__SLOT);
        part->color = mesharo_ogl__channel(part->material.diffuse[0]) |
                      (mesharo_ogl__channel(part->material.diffuse[1]) << 8) |
                      (mesharo_ogl__channel(part->material.diffuse[2]) << 16);
        part->triangle_count = (size_t)mesharo_ogl__u32(in + counts_at + 4 * k);
        /* Each part's triangles follow the previous part's in both arrays. */
        part->vertices = part->triangle_count > 0 ? float_out + MESHARO_OGL_FLOATS_PER_TRIANGLE * placed : NULL;
        part->stored =
            keep_doubles && part->triangle_count > 0 ? double_out + MESHARO_OGL_DOUBLES_PER_TRIANGLE * placed : NULL;
        placed += part->triangle_count;
    }

    /* The records, in part order, straight after the counts. */
    at = records_at;
    for (k = 0; k < triangles; ++k, at += MESHARO_OGL__TRIANGLE) {
        double values[MESHARO_OGL_DOUBLES_PER_TRIANGLE];
        float normal[3];
        int v, corner;
        for (v = 0; v < MESHARO_OGL_DOUBLES_PER_TRIANGLE; ++v) {
            values[v] = mesharo_ogl__double(in + at + (size_t)v * MESHARO_OGL__SLOT);
        }
        if (keep_doubles) {
            memcpy(double_out, values, sizeof values);
            double_out += MESHARO_OGL_DOUBLES_PER_TRIANGLE;
        }
        for (v = 0; v < 3; ++v) normal[v] = mesharo_ogl__nearest_float(values[v]);
        for (corner = 1; corner <= 3; ++corner) {
            for (v = 0; v < 3; ++v) *float_out++ = normal[v];
            for (v = 0; v < 3; ++v) *float_out++ = mesharo_ogl__nearest_float(values[3 * corner + v]);
        }
    }

    model->part_count = parts;
    model->parts = out;
    model->memory = block;
    return MESHARO_OGL_OK;
}

MESHARO_OGL_API void mesharo_ogl_free(mesharo_ogl_model* model) {
    if (!model) return;
    if (model->memory) MESHARO_OGL_FREE(model->memory);
    model->part_count = 0;
    model->parts = NULL;
    model->memory = NULL;
}

MESHARO_OGL_API size_t mesharo_ogl_name_utf8(const char* name, size_t length, char* out, size_t capacity) {
    /* Windows-1251 0x80-0xBF; 0xC0-0xFF are U+0410-U+044F in order. */
    static const unsigned short high[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
        0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
        0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
        0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
        0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    size_t i, needed = 0, written = 0;
    for (i = 0; i < length; ++i) {
        unsigned char byte = (unsigned char)name[i];
        unsigned int code = byte < 0x80 ? byte : byte < 0xC0 ? high[byte - 0x80] : 0x0410u + (byte - 0xC0u);
        unsigned char encoded[3];
        size_t n, j;
        if (code < 0x80) {
            encoded[0] = (unsigned char)code;
            n = 1;
        } else if (code < 0x800) {
            encoded[0] = (unsigned char)(0xC0 | (code >> 6));
            encoded[1] = (unsigned char)(0x80 | (code & 0x3F));
            n = 2;
        } else {
            encoded[0] = (unsigned char)(0xE0 | (code >> 12));
            encoded[1] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
            encoded[2] = (unsigned char)(0x80 | (code & 0x3F));
            n = 3;
        }
        /* Once one character did not fit, none after it is written. */
        if (written == needed && capacity > 0 && written + n <= capacity - 1) {
            for (j = 0; j < n; ++j) out[written + j] = (char)encoded[j];
            written += n;
        }
        needed += n;
    }
    if (capacity > 0) out[written] = 0;
    return needed;
}

MESHARO_OGL_API const char* mesharo_ogl_error_text(int code) {
    switch (code) {
        case MESHARO_OGL_OK:
            return "no error";
        case MESHARO_OGL_TRUNCATED:
            return "the file ends inside a field";
        case MESHARO_OGL_BAD_MARK:
            return "the first byte is not 1: not an OGL file";
        case MESHARO_OGL_NEGATIVE_COUNT:
            return "a count is below zero";
        case MESHARO_OGL_COUNT_TOO_BIG:
            return "a count or length needs more bytes than the file has left";
        case MESHARO_OGL_TRAILING_BYTES:
            return "bytes follow the last triangle";
        case MESHARO_OGL_OUT_OF_MEMORY:
            return "out of memory";
        case MESHARO_OGL_BAD_ARGUMENT:
            return "no model to fill, or no bytes to read";
        default:
            return "unknown error";
    }
}

#ifdef __cplusplus
}
#endif

#endif /* MESHARO_OGL_IMPLEMENTED */
#endif /* MESHARO_OGL_IMPLEMENTATION */
