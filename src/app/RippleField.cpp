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
    for (int x = std::max(cx - RippleRadius, 0); x <= std::min(cx + RippleRadius - 1, m_width);
         ++x) {
        const double across =
            std::cos(double(x - cx + RippleRadius) / (2 * RippleRadius) * 2 * M_PI - M_PI) + 1;
        for (int y = std::max(cy - RippleRadius, 0); y <= std::min(cy + RippleRadius - 1, m_height);
             ++y) {
            const double down =
                std::cos(double(y - cy + RippleRadius) / (2 * RippleRadius) * 2 * M_PI - M_PI) + 1;
            cell(x, y).height += across * down * RippleHeight;
        }
    }
}

void RippleField::step()
{
    if (m_width < 1 || m_height < 1)
        return;
    copyEdges();
    moveWater();
    paint();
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

void RippleField::moveWater()
{
    for (int x = 1; x <= m_width - 1; ++x) {
        for (int y = 1; y <= m_height - 1; ++y) {
            const double h = heightAt(x, y);
            cell(x, y).speed +=
                ((heightAt(x + 1, y) - h) - (h - heightAt(x - 1, y))) / NeighbourDivider +
                ((heightAt(x, y + 1) - h) - (h - heightAt(x, y - 1))) / NeighbourDivider;
        }
    }
    for (int x = 1; x <= m_width - 1; ++x) {
        for (int y = 1; y <= m_height - 1; ++y) {
            Wave& wave = cell(x, y);
            wave.height = (1 - Damping) * (wave.height + wave.speed);
        }
    }
}

void RippleField::paint()
{
    for (int y = 0; y < m_height; ++y) {
        uchar* target = m_display.scanLine(y);
        for (int x = 0; x < m_width; ++x) {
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
