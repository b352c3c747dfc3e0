#pragma once
// What the view shows and how.

#include <cstdint>

namespace mesharo {

// The defaults are the state of a freshly created main window: Zoom 200,
// both angles 0, no part shown, no drawing yet.
struct TViewState {
    double Zoom = 200.0;       // half the width and height of the visible box, model units; any value
    double AngleX = 0.0;       // degrees about X, the horizontal scroll bar (0..360)
    double AngleY = 0.0;       // degrees about Y, the vertical scroll bar (0..360)
    int32_t ShownDetail = -1;  // index into Details of the shown part; -1 while none was shown
    bool ViewReady = false;    // true once Open or Next has run; RefreshView draws only then
};

}  // namespace mesharo
