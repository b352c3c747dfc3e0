#pragma once
// The program's pictures, drawn here rather than loaded, so that they look
// the same on every desktop and need no image files at run time: the tool
// bar's opening folder, diskette, green arrow to the right, three blocks for
// the whole model and a framed landscape for the picture, and the
// program's own icon (a faceted solid with its mesh edges, the same design as
// ui/icons/mesharo.svg that the desktop entry uses).

#include <QIcon>
#include <QImage>

namespace mesharo {

enum class Pictogram {
    OpenFolder,  // Open
    Diskette,    // Save
    NextArrow,   // Next part
    WholeModel,  // every part at once: three blocks, one of them lit
    Picture,     // save the picture: a framed landscape
    Program,     // the window and the desktop entry
};

// One picture at side x side pixels, transparent around the drawing.
QImage DrawPicture(Pictogram picture, int side);

// The picture at the sizes a tool bar or a window manager asks for.
QIcon PictureIcon(Pictogram picture);

}  // namespace mesharo
