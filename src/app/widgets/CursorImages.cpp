/*
 * Paints the program's cursors and installs them. loadApplicationCursors goes through the numbers,
 * and makeAppCursor paints each on a transparent 32 by 32 image, with draw choosing the shape and
 * hotSpot the pixel that points. The number alone ties shape, hot spot and installed cursor
 * together, so renumbering means changing both switches and the antialiasing limit in
 * makeAppCursor.
 */
#include "CursorImages.h"

#include "AppCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace {

constexpr int Size = 32;
const QColor Ink(Qt::black);
const QColor Halo(Qt::white);

// A stroke in black with a white rim, so that it shows on any background.
void stroke(QPainter& p, const QPainterPath& path, qreal width = 2)
{
    // The white goes first and 2 wider, so a black line of width 2 keeps a rim of 1 on each side.
    // In the other order the white would cover the black.
    p.strokePath(path, QPen(Halo, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(path, QPen(Ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// An arrow head at To, pointing away from From.
void addHead(QPainterPath& path, QPointF from, QPointF to)
{
    // Both barbs are found by stepping back from the tip at 0.6 radians to either side of the
    // shaft. For a shaft from (3, 15.5) to (28, 15.5) the angle is 0, and the barbs start near
    // (23.05, 18.89) and (23.05, 12.11).
    const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    constexpr qreal length = 6;
    constexpr qreal spread = 0.6;
    path.moveTo(to.x() - length * std::cos(angle - spread),
                to.y() - length * std::sin(angle - spread));
    path.lineTo(to);
    path.lineTo(to.x() - length * std::cos(angle + spread),
                to.y() - length * std::sin(angle + spread));
}

void doubleArrow(QPainter& p, QPointF a, QPointF b)
{
    // Shaft and both heads share one path, so the whole rim is laid before any black. Stroked one
    // by one, a head's rim would cut into the shaft.
    QPainterPath path(a);
    path.lineTo(b);
    addHead(path, a, b);
    addHead(path, b, a);
    stroke(p, path);
}

void moveArrows(QPainter& p)
{
    doubleArrow(p, {15.5, 4}, {15.5, 27});
    doubleArrow(p, {4, 15.5}, {27, 15.5});
}

void crossHair(QPainter& p)
{
    QPainterPath path;
    // The four arms stop at 12 and resume at 19, which leaves the hot spot at (15, 15) and its
    // surroundings uncovered.
    path.moveTo(15.5, 3);
    path.lineTo(15.5, 12);
    path.moveTo(15.5, 19);
    path.lineTo(15.5, 28);
    path.moveTo(3, 15.5);
    path.lineTo(12, 15.5);
    path.moveTo(19, 15.5);
    path.lineTo(28, 15.5);
    stroke(p, path, 1.5);
}

void magnifier(QPainter& p, bool plus)
{
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 4, Qt::SolidLine, Qt::RoundCap));
    // Drawn before the lens, so that the lens rim lies over the handle's round end.
    p.drawLine(QPointF(21, 21), QPointF(28, 28));
    p.setPen(QPen(Ink, 2));
    p.setBrush(QColor(0xD8, 0xEC, 0xFF));
    p.drawEllipse(QPointF(13, 13), 9, 9);
    p.setPen(QPen(QColor(0x10, 0x50, 0xC0), 2.5));
    p.drawLine(QPointF(8.5, 13), QPointF(17.5, 13));
    if (plus)
        p.drawLine(QPointF(13, 8.5), QPointF(13, 17.5));
}

void hand(QPainter& p, bool closed)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(QColor(0xFF, 0xE0, 0xC0));
    const qreal top = closed ? 6 : 1;
    // Fingers, the first one's tip at the hot spot.
    for (int finger = 0; finger < 4; ++finger) {
        const qreal x = 6 + finger * 4.5;
        // An open hand has fingers of unequal length, longest near 1.2: the tips lie at 2.8, 1.3,
        // 2.2 and 3.7. The height makes up for the tip, so all four end at top + 16, here 17. A
        // closed hand has every tip at 6.
        const qreal tip = top + (closed ? 0 : std::abs(finger - 1.2) * 1.5);
        p.drawRoundedRect(QRectF(x, tip, 4.5, 16 - tip + top), 2.2, 2.2);
    }
    // The palm is painted over the lower ends of the fingers and hides them.
    p.drawRoundedRect(QRectF(5, 12, 20, 13), 5, 5);
    p.drawRoundedRect(QRectF(1, closed ? 13 : 10, 7, 9), 3, 3);
}

// A dashed sheet being carried, centred on the hot spot.
void dragObject(QPainter& p)
{
    p.setPen(QPen(Ink, 1, Qt::DashLine));
    p.setBrush(QColor(0xFF, 0xF4, 0xB0));
    p.drawRect(QRectF(7.5, 9.5, 17, 13));
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.5));
    p.drawLine(QPointF(10, 13), QPointF(22, 13));
    p.drawLine(QPointF(10, 16), QPointF(22, 16));
    p.drawLine(QPointF(10, 19), QPointF(18, 19));
}

// A green plus in a box, centred on the hot spot.
void dragPlus(QPainter& p)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(0xC8, 0xF0, 0xC8));
    p.drawRoundedRect(QRectF(7.5, 7.5, 17, 17), 3, 3);
    p.setPen(QPen(QColor(0x10, 0x80, 0x10), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 11), QPointF(16, 21));
    p.drawLine(QPointF(11, 16), QPointF(21, 16));
}

void hourglass(QPainter& p)
{
    p.setPen(QPen(Ink, 2));
    p.drawLine(QPointF(8, 3), QPointF(24, 3));
    p.drawLine(QPointF(8, 29), QPointF(24, 29));
    QPainterPath glass(QPointF(10, 4));
    glass.lineTo(22, 4);
    glass.lineTo(17, 16);
    glass.lineTo(22, 28);
    glass.lineTo(10, 28);
    glass.lineTo(15, 16);
    glass.closeSubpath();
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(QColor(0xE8, 0xF4, 0xFF));
    p.drawPath(glass);
    // Two closed triangles in one path: the heap at the bottom, and the rest above, whose point at
    // y 13 stays short of the neck at 16.
    QPainterPath sand(QPointF(12, 27));
    sand.lineTo(20, 27);
    sand.lineTo(16, 21);
    sand.closeSubpath();
    sand.moveTo(13, 7);
    sand.lineTo(19, 7);
    sand.lineTo(16, 13);
    sand.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0xA0, 0x20));
    p.drawPath(sand);
}

void draw(QPainter& p, int number)
{
    switch (number) {
    case 1:
        return doubleArrow(p, {6, 6}, {25, 25});
    case 2:
        return doubleArrow(p, {6, 25}, {25, 6});
    case 3:
        return doubleArrow(p, {3, 15.5}, {28, 15.5});
    case 4:
        return doubleArrow(p, {15.5, 3}, {15.5, 28});
    case 5:
        return moveArrows(p);
    case 6:
        return crossHair(p);
    case 7:
        return magnifier(p, true);
    case 8:
        return magnifier(p, false);
    case 9:
        return hand(p, false);
    case 10:
        return hand(p, true);
    case 11:
        return dragObject(p);
    case 12:
        return dragPlus(p);
    // Number 13 arrives here, as would any number without a case.
    default:
        return hourglass(p);
    }
}

// The first finger spans x 6 to 10.5, hence column 8 for both hands. The other shapes point with
// the middle of the image.
QPoint hotSpot(int number)
{
    switch (number) {
    case 9:
        return {8, 0};
    case 10:
        return {8, 3};
    default:
        return {15, 15};
    }
}

} // namespace

QCursor makeAppCursor(int number)
{
    QPixmap image(Size, Size);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to QCursor.
        QPainter painter(&image);
        // Numbers 1 to 6 stay pure black and white without smoothed edges; 7 and up are smoothed.
        painter.setRenderHint(QPainter::Antialiasing, number > 6);
        draw(painter, number);
    }
    const QPoint spot = hotSpot(number);
    return QCursor(image, spot.x(), spot.y());
}

// Needs the application object to exist already, because QPixmap cannot be used before it.
void loadApplicationCursors()
{
    for (int number = 1; number <= AppCursorCount; ++number)
        setAppCursor(number, makeAppCursor(number));
}
