#pragma once

#include <QImage>
#include <QRect>
#include <vector>

// Water over a picture: a height field one cell larger than the picture in
// each direction, in which ripples spread and fade, and which refracts and
// lights the picture it lies on. Each step moves the water once and paints
// the picture anew where the water moves; the field and both pictures are
// allocated once. Still water costs nothing: a step outside the stirred area
// would only add zeros, and water that has calmed below what the picture
// can show is laid flat.
class RippleField
{
public:
    // The picture the water lies on, at the size it is shown.
    explicit RippleField(const QImage& picture);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // The picture as the water shows it now (24 bits per pixel).
    const QImage& display() const { return m_display; }

    // A round dent centred on (cx, cy), four deep at the centre; cells
    // outside the field are left out.
    void addRipple(int cx, int cy);
    // Moves the water one step and paints the display picture; the pixels
    // painted anew, empty when the water is still.
    QRect step();
    // Paints the display picture from the water as it stands: every pixel
    // shows the source pixel its slope refracts to, lit by the slope.
    void paint();

    // One cell's height, x from 0 to width(), y from 0 to height().
    double heightAt(int x, int y) const { return cell(x, y).height; }
    void setHeightAt(int x, int y, double value);
    // Whether any cell may be off the flat: the next step has work to do.
    bool isMoving() const { return !m_moving.isEmpty(); }

private:
    struct Wave
    {
        double height = 0;
        double speed = 0;
    };

    Wave& cell(int x, int y) { return m_field[std::size_t(x) * (m_height + 1) + y]; }
    const Wave& cell(int x, int y) const { return m_field[std::size_t(x) * (m_height + 1) + y]; }

    void copyEdges();
    void moveWater(const QRect& cells);
    // Lays the cells flat when none of them moves the picture by a pixel.
    bool settle(const QRect& cells);
    void paint(const QRect& pixels);
    // The pixels whose picture depends on the given cells.
    QRect pixelsOf(const QRect& cells) const;

    int m_width;
    int m_height;
    QImage m_source;
    QImage m_display;
    // Indexed by column, then row.
    std::vector<Wave> m_field;
    // The cells that may be off the flat; every other cell has no height and
    // no speed.
    QRect m_moving;
};
