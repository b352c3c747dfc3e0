/*
 * Paints the program's pictograms as vector shapes and packs them into icons. PictureIcon calls
 * DrawPicture once for each size it wants; DrawPicture prepares a transparent image, scales the
 * painter to the 16 x 16 grid and hands it to one draw function. These functions share no state
 * but the painter, and each sets the pen and brush it needs. Shapes are painted back to front, so
 * the order of the calls decides what covers what.
 */
#include "ui/icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace mesharo {

namespace {

// Every picture is designed on a 16 x 16 grid and scaled to the size asked for.
constexpr double kGrid = 16.0;

// Lets the draw functions write their points as a plain braced list; drawPolygon closes the
// outline from the last point to the first.
QPolygonF polygon(std::initializer_list<QPointF> points) { return QPolygonF(QList<QPointF>(points)); }

void drawOpenFolder(QPainter& p) {
    const QColor edge(0x7a, 0x5a, 0x10);
    p.setPen(QPen(edge, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The back of the folder with its tab.
    p.setBrush(QColor(0xd9, 0xa5, 0x21));
    p.drawPolygon(polygon({{1, 3}, {5.5, 3}, {7, 4.5}, {13, 4.5}, {13, 13}, {1, 13}}));
    // A sheet sticking out of it.
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 0.6));
    // The sheet reaches from y 5.5 to 10.5, but the flap painted next starts at 7.5, so only its
    // top 2 units stay visible.
    p.drawRect(QRectF(3.5, 5.5, 8, 5));
    // The front flap, swung open toward the viewer.
    QLinearGradient front(QPointF(0, 7), QPointF(0, 13));
    front.setColorAt(0, QColor(0xff, 0xe4, 0x7a));
    front.setColorAt(1, QColor(0xf0, 0xbe, 0x32));
    p.setBrush(front);
    p.setPen(QPen(edge, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(polygon({{3.2, 7.5}, {15.4, 7.5}, {13, 13}, {1, 13}}));
}

void drawDiskette(QPainter& p) {
    const QColor edge(0x1d, 0x2f, 0x55);
    p.setPen(QPen(edge, 0.8, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    // Gradient points are in grid units like the shapes, so the shading runs over exactly the
    // body's height, 1.5 to 14.5, at every icon size.
    QLinearGradient body(QPointF(0, 1.5), QPointF(0, 14.5));
    body.setColorAt(0, QColor(0x5a, 0x80, 0xcc));
    body.setColorAt(1, QColor(0x2c, 0x4c, 0x90));
    p.setBrush(body);
    // The body with its cut corner at the top right.
    p.drawPolygon(polygon({{1.5, 1.5}, {13, 1.5}, {14.5, 3}, {14.5, 14.5}, {1.5, 14.5}}));
    // The metal shutter and its window.
    p.setBrush(QColor(0xd0, 0xd4, 0xda));
    p.setPen(QPen(QColor(0x6a, 0x70, 0x78), 0.6));
    p.drawRect(QRectF(4, 1.5, 7.5, 4.5));
    p.setBrush(edge);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(8.5, 2.3, 1.6, 2.9));
    // The label with two written lines.
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0x6a, 0x70, 0x78), 0.6));
    p.drawRect(QRectF(3.5, 8.5, 9, 6));
    p.setPen(QPen(QColor(0xc0, 0x40, 0x40), 0.7));
    p.drawLine(QPointF(4.8, 10.3), QPointF(11.2, 10.3));
    p.setPen(QPen(QColor(0x90, 0x90, 0xa0), 0.7));
    p.drawLine(QPointF(4.8, 12.4), QPointF(11.2, 12.4));
}

void drawNextArrow(QPainter& p) {
    QLinearGradient fill(QPointF(0, 2.5), QPointF(0, 13.5));
    fill.setColorAt(0, QColor(0x6c, 0xd6, 0x5e));
    fill.setColorAt(1, QColor(0x1e, 0x8c, 0x24));
    p.setBrush(fill);
    p.setPen(QPen(QColor(0x13, 0x56, 0x1a), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The outline mirrors about y = 8, the row of the tip: shaft 6 and 10, head 2.5 and 13.5.
    p.drawPolygon(polygon({{1.5, 6}, {8, 6}, {8, 2.5}, {14.8, 8}, {8, 13.5}, {8, 10}, {1.5, 10}}));
}

void drawWholeModel(QPainter& p) {
    // Three blocks side by side; the middle one, the chosen part, in colour.
    p.setPen(QPen(QColor(0x40, 0x48, 0x58), 0.7, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(QColor(0xb8, 0xc0, 0xcc));
    p.drawRect(QRectF(1.5, 6.5, 4, 7));
    p.drawRect(QRectF(10.5, 4.5, 4, 9));
    p.setBrush(QColor(0x2f, 0x7c, 0xe0));
    // Painted last because it shares the edges x = 5.5 and x = 10.5 with its neighbours; its
    // outline and fill must lie on top there.
    p.drawRect(QRectF(5.5, 2.5, 5, 11));
}

void drawPicture(QPainter& p) {
    p.setPen(QPen(QColor(0x50, 0x50, 0x58), 0.8));
    p.setBrush(QColor(0xc8, 0xe4, 0xfa));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    // Hills and a sun.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3c, 0x9a, 0x3c));
    // The frame's pen is 0.8 wide and centred on the rectangle, so it reaches 0.4 inward: the
    // hills start at 1.5 + 0.4 = 1.9 and end at 14.1 to leave the frame uncovered.
    p.drawPolygon(polygon({{1.9, 13.1}, {1.9, 10}, {6, 6.5}, {9, 9.5}, {11, 8}, {14.1, 11}, {14.1, 13.1}}));
    p.setBrush(QColor(0xf4, 0xc0, 0x20));
    p.drawEllipse(QPointF(11, 5.3), 1.5, 1.5);
}

void drawProgram(QPainter& p) {
    // A dark tile ...
    QLinearGradient tile(QPointF(0, 0), QPointF(0, kGrid));
    tile.setColorAt(0, QColor(0x3c, 0x4a, 0x60));
    tile.setColorAt(1, QColor(0x22, 0x2b, 0x38));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2.5, 2.5);
    // ... with a lit pyramid made of triangles: two faces and their edges.
    const QPointF apex(8, 2.2), left(2.3, 12), front(9.2, 14), right(13.8, 11);
    p.setBrush(QColor(0xf6, 0xa3, 0x3b));
    p.drawPolygon(polygon({apex, left, front}));
    p.setBrush(QColor(0xc0, 0x62, 0x1c));
    p.drawPolygon(polygon({apex, front, right}));
    p.setPen(QPen(QColor(0xff, 0xf1, 0xd8), 0.55, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The edges come after both fills, which have no pen, so that neither face covers half of a
    // line.
    p.drawPolygon(polygon({apex, left, front, right}));
    p.drawLine(apex, front);
    // The mid lines that make each face a small mesh.
    const QPointF mid_left((apex.x() + left.x()) / 2, (apex.y() + left.y()) / 2);
    const QPointF mid_front((apex.x() + front.x()) / 2, (apex.y() + front.y()) / 2);
    const QPointF mid_right((apex.x() + right.x()) / 2, (apex.y() + right.y()) / 2);
    p.drawLine(mid_left, mid_front);
    p.drawLine(mid_front, mid_right);
}

}  // namespace

QImage DrawPicture(Pictogram picture, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without this fill, whatever was in memory would show
    // around the drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // kGrid is a double, so the division keeps fractions: side 24 gives a factor of 1.5, and grid
    // x = 8 lands on pixel 12.
    p.scale(side / kGrid, side / kGrid);
    switch (picture) {
        case Pictogram::OpenFolder:
            drawOpenFolder(p);
            break;
        case Pictogram::Diskette:
            drawDiskette(p);
            break;
        case Pictogram::NextArrow:
            drawNextArrow(p);
            break;
        case Pictogram::WholeModel:
            drawWholeModel(p);
            break;
        case Pictogram::Picture:
            drawPicture(p);
            break;
        case Pictogram::Program:
            drawProgram(p);
            break;
    }
    return image;
}

QIcon PictureIcon(Pictogram picture) {
    QIcon icon;
    const bool program = picture == Pictogram::Program;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // The sizes ascend, so the first one above 64 ends the loop; only the program's icon also
        // gets 128 and 256.
        if (!program && side > 64) break;
        icon.addPixmap(QPixmap::fromImage(DrawPicture(picture, side)));
    }
    return icon;
}

}  // namespace mesharo
