/*
 * Keeps a rating and draws it as stars; a click becomes a value, setValue limits it and, if it
 * changed, repaints and emits the signal.
 */
#include "RatingControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

RatingControl::RatingControl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ratingControl"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RatingControl::setValue(int value)
{
    value = qBound(0, value, StarCount);
    if (value == m_value)
        return;
    m_value = value;
    update();
    // Sent last, so that a slot calling value() reads the new rating.
    emit valueChanged(value);
}

void RatingControl::paintEvent(QPaintEvent*)
{
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        // The outline starts at the top tip with radius 10, and inner points use about 4.9; each
        // step turns 36 degrees.
        const qreal radius = i % 2 == 0 ? StarSize / 2.0 - 1 : StarSize / 4.5;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(StarSize / 2.0 + radius * qCos(angle),
                            StarSize / 2.0 + radius * qSin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xB0, 0x80, 0x00));
    for (int i = 0; i < StarCount; ++i) {
        painter.setBrush(i < m_value ? QColor(0xFF, 0xC1, 0x07) : QColor(Qt::transparent));
        painter.drawPath(star.translated(i * StarSize, 0));
    }
}

void RatingControl::mousePressEvent(QMouseEvent* event)
{
    // A click at x = 50 gives 50 / 22 + 1 = 3; past the last star the bound keeps 5.
    setValue(qBound(0, int(event->position().x()) / StarSize + 1, StarCount));
}
