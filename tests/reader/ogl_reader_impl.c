/* The reader's implementation, built as C99 the way a C program builds it. */
#define MESHARO_OGL_IMPLEMENTATION
#include "mesharo/ogl_reader.h"
