/*
 * Draws a turning ring of arcs over the window given to showOn, advancing one arc every 80 ms
 * until takeOff stops the timer.
 */
#include "ActivityIndicator.h"

#include <QPainter>

ActivityIndicator::ActivityIndicator() : QWidget(nullptr)
{
    setFixedSize(48, 48);
    hide();
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % Sectors;
        update();
    });
}

void ActivityIndicator::showOn(QWidget* window, int topPanelHeight, int bottomPanelHeight)
{
    setParent(window);
    const int x = (window->width() - width()) / 2;
    // Centres between the panels: height 600 with panels of 50 and 30 gives 286.
    const int y = (window->height() + topPanelHeight - height() - bottomPanelHeight) / 2;
    move(x, y);
    show();
    m_timer.start();
}

void ActivityIndicator::takeOff()
{
    m_timer.stop();
    hide();
    // Without a parent, the widget is not deleted along with the window.
    setParent(nullptr);
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < Sectors; ++i) {
        const int age = (m_step - i + Sectors) % Sectors;
        painter.setPen(QPen(QColor(0, 0, 0, 255 - age * 20), 5, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree; the 200 leaves a 12.5 degree gap.
        painter.drawArc(QRectF(-18, -18, 36, 36), i * 5760 / Sectors, 5760 / Sectors - 200);
    }
}
