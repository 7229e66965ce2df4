/*
 * Draws an on/off button by hand: a rounded track, a round thumb and the caption of the current
 * state to the right. The base class holds the checked state, and sizeHint() and paintEvent() read
 * it afresh through caption(). A toggle or new captions therefore request both a new layout and a
 * repaint. The track colour is kept apart from the state and changes only through setColor().
 */
#include "ToggleSwitch.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {

constexpr int TrackWidth = 44;
constexpr int TrackHeight = 20;
constexpr int Spacing = 8;
const QColor OffColor(0xB4, 0xB4, 0xB4);

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus); // Space toggles it, like a check box
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The caption follows the state.
    connect(this, &QAbstractButton::toggled, this, [this] {
        // The two captions can differ in width, so a repaint alone would leave the new one in the
        // old one's space.
        updateGeometry();
        update();
    });
}

void ToggleSwitch::setCaptions(const QString& off, const QString& on)
{
    m_captionOff = off;
    m_captionOn = on;
    updateGeometry();
    update();
}

void ToggleSwitch::setColor(const QColor& value)
{
    m_color = value;
    update();
}

void ToggleSwitch::showStateColor()
{
    // Reads the state once: a later toggle keeps this colour until the next call.
    setColor(isChecked() ? QColor(Qt::white) : OffColor);
}

QSize ToggleSwitch::sizeHint() const
{
    const int captionWidth = fontMetrics().horizontalAdvance(caption());
    return {TrackWidth + Spacing + captionWidth, qMax(TrackHeight, fontMetrics().height()) + 4};
}

QRect ToggleSwitch::trackRect() const
{
    return {1, (height() - TrackHeight) / 2, TrackWidth, TrackHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect track = trackRect();
    const qreal radius = track.height() / 2.0;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(m_color);
    painter.drawRoundedRect(track, radius, radius);

    // The thumb's side and colour both tell the state: on, the highlight
    // colour at the right; off, the dark text colour at the left, so the off
    // state stands out from a grey track too.
    const int thumbSize = track.height() - 6;
    // QRect::right() is the last pixel inside, hence 2 here against 3 on the left. The track
    // covers x 1 to 44 and the thumb is 14 wide: on, it starts at 28, off, at 4, with 3 pixels
    // free either way.
    const int thumbX = isChecked() ? track.right() - 2 - thumbSize : track.left() + 3;
    painter.setBrush(isChecked() ? palette().color(QPalette::Highlight)
                                 : palette().color(QPalette::WindowText));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(thumbX, track.top() + 3, thumbSize, thumbSize));

    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // Starts at 44 + 8 = 52, the same 52 that sizeHint() adds to the caption's width.
    const QRect text(track.right() + Spacing, 0, width() - track.right() - Spacing, height());
    QRect drawn;
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, caption(), &drawn);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = drawn.adjusted(-2, -1, 2, 1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
