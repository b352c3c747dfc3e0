#pragma once
// The view's picture drawn with no display at all: an OpenGL context from
// Mesa through EGL's surfaceless platform, drawing into a framebuffer object
// of the picture's size with the formats of the window's view (8-bit RGBA, a
// 24-bit depth buffer, one sample a pixel), so the same state gives the same
// pixels as the window. No Qt here.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/detail.h"
#include "view/view_state.h"

namespace mesharo {

// No context could be made (no EGL, no Mesa driver, a size OpenGL refuses).
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest side of a picture.
constexpr int kLargestPictureSide = 16384;

// RGBA rows from the top.
struct OffscreenPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The picture of the model with this state on a width x height view: InitGL,
// then in the whole-model mode every part in its own colour (none blended:
// nothing is chosen), else part ShownDetail as the window draws it; an index
// that names no part gives the cleared background. Pictures are drawn one at
// a time, whatever thread asks. Throws PictureError.
OffscreenPicture RenderOffscreen(const TModel& model, const TViewState& state, int width, int height);

}  // namespace mesharo
