/*
 * Paints flags and icons in plain pixel coordinates through painted(), which supplies a
 * transparent antialiased pixmap. The flag painters share one 24 by 16 area and are chosen by
 * index in languageFlag, which adds the outline afterwards. They set pen and brush without
 * restoring them, so a later shape depends on what the previous one left.
 */
#include "DialogImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace {

constexpr int FlagWidth = 24;
constexpr int FlagHeight = 16;

void horizontalStripes(QPainter& painter, std::initializer_list<QColor> colours)
{
    // Three colours give stripes 16 / 3, about 5.33 pixels high, so their edges fall between whole
    // pixels.
    const qreal stripe = qreal(FlagHeight) / qreal(colours.size());
    qreal top = 0;
    for (const QColor& colour : colours) {
        painter.fillRect(QRectF(0, top, FlagWidth, stripe), colour);
        top += stripe;
    }
}

// A star of the given number of points around centre, its first point at angle turn.
QPolygonF star(QPointF centre, qreal outer, qreal inner, int points, qreal turn)
{
    QPolygonF star;
    // Even vertices lie on the outer radius and odd ones on the inner; five points make ten
    // vertices 36 degrees apart.
    for (int i = 0; i < 2 * points; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = turn + M_PI * i / points;
        star << centre + QPointF(radius * qCos(angle), radius * qSin(angle));
    }
    return star;
}

// A white crescent opening to the right on a field of the given colour.
void crescent(QPainter& painter, QPointF centre, qreal radius, const QColor& field)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(field);
    // The second disc hides part of the first. For radius 4.5 it has radius 3.6 and is shifted by
    // 1.125, so it reaches 4.725 on the right, past the white edge, and leaves about 2 pixels on
    // the left.
    painter.drawEllipse(centre + QPointF(radius * 0.25, 0), radius * 0.8, radius * 0.8);
}

void paintEnglish(QPainter& painter)
{
    const QColor blue(0x01, 0x21, 0x69);
    const QColor red(0xC8, 0x10, 0x2E);
    painter.fillRect(QRect(0, 0, FlagWidth, FlagHeight), blue);
    painter.setPen(QPen(Qt::white, 3.5));
    painter.drawLine(QPointF(0, 0), QPointF(FlagWidth, FlagHeight));
    painter.drawLine(QPointF(FlagWidth, 0), QPointF(0, FlagHeight));
    painter.setPen(QPen(red, 1.2));
    painter.drawLine(QPointF(0, 0), QPointF(FlagWidth, FlagHeight));
    painter.drawLine(QPointF(FlagWidth, 0), QPointF(0, FlagHeight));
    // The upright cross comes after the diagonals to cover their meeting point; 5 wide in white
    // under 3 wide in red leaves a border of 1.
    painter.fillRect(QRectF(FlagWidth / 2.0 - 2.5, 0, 5, FlagHeight), Qt::white);
    painter.fillRect(QRectF(0, FlagHeight / 2.0 - 2.5, FlagWidth, 5), Qt::white);
    painter.fillRect(QRectF(FlagWidth / 2.0 - 1.5, 0, 3, FlagHeight), red);
    painter.fillRect(QRectF(0, FlagHeight / 2.0 - 1.5, FlagWidth, 3), red);
}

void paintAzerbaijani(QPainter& painter)
{
    const QColor red(0xEF, 0x33, 0x40);
    horizontalStripes(painter, {QColor(0x00, 0xB5, 0xE2), red, QColor(0x50, 0x9E, 0x2F)});
    crescent(painter, QPointF(10.5, 8), 3.0, red);
    painter.setBrush(Qt::white);
    painter.drawPolygon(star(QPointF(14.2, 8), 1.6, 0.8, 8, 0));
}

void paintRussian(QPainter& painter)
{
    horizontalStripes(painter, {Qt::white, QColor(0x00, 0x39, 0xA6), QColor(0xD5, 0x2B, 0x1E)});
}

void paintTurkish(QPainter& painter)
{
    const QColor red(0xE3, 0x0A, 0x17);
    painter.fillRect(QRect(0, 0, FlagWidth, FlagHeight), red);
    crescent(painter, QPointF(9, 8), 4.5, red);
    painter.setBrush(Qt::white);
    painter.drawPolygon(star(QPointF(14.5, 8), 2.4, 1.0, 5, M_PI));
}

} // namespace

QIcon languageFlag(int languageIndex)
{
    using PaintFlag = void (*)(QPainter&);
    static constexpr PaintFlag flags[] = {paintEnglish, paintAzerbaijani, paintRussian,
                                          paintTurkish};
    if (languageIndex < 0 || languageIndex >= int(std::size(flags)))
        return {};
    return QIcon(painted(FlagWidth, FlagHeight, [&](QPainter& painter) {
        flags[languageIndex](painter);
        // Without this the brush left by a flag painter would fill the rectangle and cover the
        // flag.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, 80), 1));
        // Half a pixel of inset keeps the 1 wide line wholly inside the pixmap: its right side is
        // centred on 23.5 and covers 23 to 24.
        painter.drawRect(QRectF(0.5, 0.5, FlagWidth - 1, FlagHeight - 1));
    }));
}

QPixmap programLogo()
{
    return painted(64, 64, [](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1F, 0x5F, 0xA8));
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        // An answer sheet's ticked box.
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(14, 14, 36, 36), 5, 5);
        painter.setPen(
            QPen(QColor(0x2E, 0xA0, 0x44), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{{21, 33}, {29, 41}, {44, 23}});
    });
}

QIcon eyeIcon()
{
    return QIcon(painted(20, 20, [](QPainter& painter) {
        QPainterPath eye;
        eye.moveTo(2, 10);
        // A quadratic curve gets halfway to its control point, so the lids reach y = 5.5 and 14.5
        // and leave room for the pupil from 7 to 13.
        eye.quadTo(10, 1, 18, 10);
        eye.quadTo(10, 19, 2, 10);
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
        painter.setBrush(Qt::white);
        painter.drawPath(eye);
        painter.setBrush(QColor(0x30, 0x30, 0x30));
        painter.drawEllipse(QPointF(10, 10), 3, 3);
    }));
}

QIcon letterIcon(const QColor& color, QChar letter)
{
    return QIcon(painted(16, 16, [&](QPainter& painter) {
        painter.setPen(color.darker(150));
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        // A pixel size keeps the letter fitted to the 16 pixel square whatever the screen's
        // resolution.
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    }));
}
