/*
 * Paints the report window's button pictures in code, layer by layer on a transparent square. Both
 * icons start from blankPicture() and share paintSheet(); what is drawn later covers what lies
 * beneath.
 */
#include "ReportIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int IconSize = 32;

QPixmap blankPicture()
{
    QPixmap picture(IconSize, IconSize);
    // A new pixmap's content is undefined until it is filled.
    picture.fill(Qt::transparent);
    return picture;
}

// A sheet with a folded corner.
void paintSheet(QPainter& painter, const QRectF& rect)
{
    const qreal fold = 7;
    const QPointF corners[] = {rect.topLeft(),
                               {rect.right() - fold, rect.top()},
                               {rect.right(), rect.top() + fold},
                               rect.bottomRight(),
                               rect.bottomLeft()};
    // The painter keeps this pen and brush afterwards, so callers set their own before drawing on.
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(Qt::white);
    painter.drawPolygon(corners, int(std::size(corners)));
}

} // namespace

QIcon fileKindIcon(const QString& label, const QColor& colour)
{
    QPixmap picture = blankPicture();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // With a pen one pixel wide, edges at half coordinates cover whole pixels and stay sharp.
    paintSheet(painter, QRectF(5.5, 1.5, 21, 29));
    const QRectF band(1, 16, 30, 11);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(band, 2, 2);
    QFont font(QStringLiteral("Arial"));
    // Four letters such as "JSON" need the smaller size to fit the band; "PNG" gets 9.
    font.setPixelSize(label.size() > 3 ? 8 : 9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, label);
    return QIcon(picture);
}

QIcon printerIcon(bool allRows)
{
    QPixmap picture = blankPicture();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The second sheet is painted first, 3 pixels right of and above the front one, so only its
    // top and right edges show.
    if (allRows)
        paintSheet(painter, QRectF(12.5, 1.5, 14, 12));
    paintSheet(painter, QRectF(9.5, 4.5, 14, 12));
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(QColor(0x60, 0x60, 0x60));
    painter.drawRoundedRect(QRectF(3, 13, 26, 11), 2, 2);
    painter.setBrush(Qt::white);
    // The body ends at 24 and this sheet at 29, so it sticks out 5 pixels below.
    painter.drawRect(QRectF(9, 21, 14, 8));
    return QIcon(picture);
}
