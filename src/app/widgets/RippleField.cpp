#include "RippleField.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Added to a cell's height for the depth that refraction sees through.
constexpr double RefractionDepth = 40.0;
// How strongly a slope lights or darkens the picture.
constexpr double LightFactor = 150.0;
// Divides the differences to the neighbours that accelerate a cell.
constexpr double NeighbourDivider = 2.0;
// Share of a cell's height lost at every step.
constexpr double Damping = 0.01;
constexpr int RippleRadius = 15;
constexpr double RippleHeight = -1.0;
// Water whose heights and speeds all stay below this shows the picture
// exactly as it is (every slope under 2 × StillLevel, which shifts no pixel
// and lights none), so it is laid flat.
constexpr double StillLevel = 1e-4;

// Nearest whole number, a half going to the even neighbour.
qint64 roundHalfEven(double value)
{
    return std::llrint(value);
}

// Folds a coordinate into 0..size-1; negative ones count back from the far
// edge, one short of a true modulo.
int wrap(qint64 c, int size)
{
    if (c >= 0)
        return int(c % size);
    return size - int((-c) % size) - 1;
}

} // namespace

RippleField::RippleField(const QImage& picture)
    : m_width(picture.width()), m_height(picture.height()),
      m_source(picture.convertToFormat(QImage::Format_RGB888)), m_display(m_source.copy()),
      m_field(std::size_t(m_width + 1) * (m_height + 1))
{}

void RippleField::addRipple(int cx, int cy)
{
    const QRect cells = QRect(QPoint(cx - RippleRadius, cy - RippleRadius),
                              QPoint(cx + RippleRadius - 1, cy + RippleRadius - 1)) &
                        QRect(0, 0, m_width + 1, m_height + 1);
    for (int x = cells.left(); x <= cells.right(); ++x) {
        const double across =
            std::cos(double(x - cx + RippleRadius) / (2 * RippleRadius) * 2 * M_PI - M_PI) + 1;
        for (int y = cells.top(); y <= cells.bottom(); ++y) {
            const double down =
                std::cos(double(y - cy + RippleRadius) / (2 * RippleRadius) * 2 * M_PI - M_PI) + 1;
            cell(x, y).height += across * down * RippleHeight;
        }
    }
    m_moving |= cells;
}

void RippleField::setHeightAt(int x, int y, double value)
{
    cell(x, y).height = value;
    m_moving |= QRect(x, y, 1, 1);
}

QRect RippleField::step()
{
    if (m_width < 1 || m_height < 1 || m_moving.isEmpty())
        return {};
    copyEdges();
    // The edges took over their inner neighbours; and a wave moves at most
    // one cell a step, so beyond one cell around the moving area every cell
    // stays flat.
    QRect moving = m_moving;
    if (moving.left() <= 1)
        moving.setLeft(0);
    if (moving.top() <= 1)
        moving.setTop(0);
    if (moving.right() >= m_width - 1)
        moving.setRight(m_width);
    if (moving.bottom() >= m_height - 1)
        moving.setBottom(m_height);
    moving = moving.adjusted(-1, -1, 1, 1) & QRect(0, 0, m_width + 1, m_height + 1);
    moveWater(moving);
    m_moving = settle(moving) ? QRect() : moving;
    // Where the water was laid flat the picture returns to the source.
    const QRect pixels = pixelsOf(moving);
    paint(pixels);
    return pixels;
}

// The border cells follow their inner neighbours, so that waves leave the
// picture instead of bouncing off a fixed rim.
void RippleField::copyEdges()
{
    for (int x = 1; x <= m_width - 1; ++x) {
        cell(x, 0) = cell(x, 1);
        cell(x, m_height) = cell(x, m_height - 1);
    }
    for (int y = 0; y <= m_height; ++y) {
        cell(0, y) = cell(1, y);
        cell(m_width, y) = cell(m_width - 1, y);
    }
}

void RippleField::moveWater(const QRect& cells)
{
    const int left = std::max(cells.left(), 1);
    const int right = std::min(cells.right(), m_width - 1);
    const int top = std::max(cells.top(), 1);
    const int bottom = std::min(cells.bottom(), m_height - 1);
    for (int x = left; x <= right; ++x) {
        for (int y = top; y <= bottom; ++y) {
            const double h = heightAt(x, y);
            cell(x, y).speed +=
                ((heightAt(x + 1, y) - h) - (h - heightAt(x - 1, y))) / NeighbourDivider +
                ((heightAt(x, y + 1) - h) - (h - heightAt(x, y - 1))) / NeighbourDivider;
        }
    }
    for (int x = left; x <= right; ++x) {
        for (int y = top; y <= bottom; ++y) {
            Wave& wave = cell(x, y);
            wave.height = (1 - Damping) * (wave.height + wave.speed);
        }
    }
}

bool RippleField::settle(const QRect& cells)
{
    for (int x = cells.left(); x <= cells.right(); ++x) {
        for (int y = cells.top(); y <= cells.bottom(); ++y) {
            const Wave& wave = cell(x, y);
            if (std::abs(wave.height) >= StillLevel || std::abs(wave.speed) >= StillLevel)
                return false;
        }
    }
    for (int x = cells.left(); x <= cells.right(); ++x)
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            cell(x, y) = Wave();
    return true;
}

QRect RippleField::pixelsOf(const QRect& cells) const
{
    // Pixel (x, y) reads the cells (x, y), (x + 1, y) and (x, y + 1).
    return cells.adjusted(-1, -1, 0, 0) & QRect(0, 0, m_width, m_height);
}

void RippleField::paint()
{
    paint(QRect(0, 0, m_width, m_height));
}

void RippleField::paint(const QRect& pixels)
{
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        uchar* target = m_display.scanLine(y);
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const double h = heightAt(x, y);
            const double dx = heightAt(x + 1, y) - h;
            const double dy = heightAt(x, y + 1) - h;
            const int sx = wrap(roundHalfEven((h + RefractionDepth) * dx) + x, m_width);
            const int sy = wrap(roundHalfEven((h + RefractionDepth) * dy) + y, m_height);
            const qint64 light = roundHalfEven(dx * LightFactor + dy * LightFactor);
            const uchar* source = m_source.constScanLine(sy) + 3 * sx;
            for (int channel = 0; channel < 3; ++channel)
                target[3 * x + channel] =
                    uchar(std::clamp<qint64>(source[channel] + light, 0, 255));
        }
    }
}
