/* Prints the part count of the model compiled in, and its parts; the OGL
   reader refuses an empty file. */
#include <stdio.h>

#define MESHARO_OGL_IMPLEMENTATION
#include "mesharo/ogl_reader.h"

#include "board.h"

int main(void) {
    const board_part* p;
    mesharo_ogl_model model;
    size_t where = 0;
    printf("parts: %d\n", BOARD_PART_COUNT);
    for (p = board_parts; p->name; ++p) printf("%s %lu\n", p->name, p->triangle_count);
    return mesharo_ogl_read("", 0, 0, &model, &where) == MESHARO_OGL_OK;
}
