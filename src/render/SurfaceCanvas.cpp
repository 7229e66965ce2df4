/*
 * Draws shapes, text and pictures through a borrowed QPainter. The public fill, stroke and font
 * fields are turned into painter settings at the moment of each draw, so a changed field takes
 * effect with the next call and needs no applying. Scenes nest by a counter, and saved states form
 * a stack that moves in step with the painter's own. CanvasScene ties both to a scope: it begins
 * before it saves and restores before it ends.
 */
#include "SurfaceCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace {

// Indexed by the number behind font.weight, so the order of the entries matters. 350 and 950 are
// casts because QFont has no names for them.
constexpr QFont::Weight Weights[] = {QFont::Thin,        QFont::ExtraLight, QFont::Light,
                                     QFont::Weight(350), QFont::Normal,     QFont::Medium,
                                     QFont::DemiBold,    QFont::Bold,       QFont::ExtraBold,
                                     QFont::Black,       QFont::Weight(950)};
constexpr int Stretches[] = {QFont::UltraCondensed, QFont::ExtraCondensed, QFont::Condensed,
                             QFont::SemiCondensed,  QFont::Unstretched,    QFont::SemiExpanded,
                             QFont::Expanded,       QFont::ExtraExpanded,  QFont::UltraExpanded};

int alignment(TextAlign horz, TextAlign vert)
{
    // Picks the flag of one axis; the horizontal and vertical results are then combined into one
    // set of flags.
    auto pick = [](TextAlign align, int leading, int center, int trailing) {
        switch (align) {
        case TextAlign::Leading:
            return leading;
        case TextAlign::Trailing:
            return trailing;
        case TextAlign::Center:
            break;
        }
        // Center arrives here, and so does a value outside the enumeration.
        return center;
    };
    return pick(horz, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight) |
           pick(vert, Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom);
}

QColor colour(AlphaColor c)
{
    // fromRgba keeps the alpha byte, which the QColor(QRgb) constructor would ignore.
    return QColor::fromRgba(c);
}

} // namespace

SurfaceCanvas::SurfaceCanvas(QPainter& painter) : m_painter(painter)
{
    font.size = 12.0f;
}

bool SurfaceCanvas::beginScene()
{
    // A refused scene leaves the depth alone, so it must not be matched by an endScene.
    if (!m_painter.isActive())
        return false;
    // Only the outermost scene sets the hints; a nested one keeps what is in force.
    if (m_sceneDepth++ == 0)
        m_painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                 QPainter::SmoothPixmapTransform);
    return true;
}

void SurfaceCanvas::endScene()
{
    if (m_sceneDepth > 0)
        --m_sceneDepth;
}

void SurfaceCanvas::saveState()
{
    // The painter's state and the canvas fields are pushed together, so one restoreState takes
    // back both.
    m_painter.save();
    m_saved.push_back({fillColor, strokeColor, strokeThickness, font});
}

void SurfaceCanvas::restoreState()
{
    // A restore without a matching save does nothing and does not reach the painter's own stack.
    if (m_saved.empty())
        return;
    m_painter.restore();
    // A reference into the stack: the entry may be popped only after its last field is copied.
    const State& state = m_saved.back();
    fillColor = state.fillColor;
    strokeColor = state.strokeColor;
    strokeThickness = state.strokeThickness;
    font = state.font;
    m_saved.pop_back();
}

void SurfaceCanvas::setMatrix(const QTransform& matrix)
{
    m_painter.setWorldTransform(matrix, false);
}

QTransform SurfaceCanvas::matrix() const
{
    return m_painter.worldTransform();
}

void SurfaceCanvas::clear(AlphaColor color)
{
    m_painter.save();
    // This drops the world matrix and any window or viewport setting, so window() below spans the
    // whole device. Clip and opacity are neutralised next, and the surrounding save and restore
    // give the caller everything back.
    m_painter.resetTransform();
    m_painter.setClipping(false);
    m_painter.setOpacity(1.0);
    m_painter.fillRect(m_painter.window(), colour(color));
    m_painter.restore();
}

void SurfaceCanvas::useFill(float opacity)
{
    // Opacity multiplies with the colour's own alpha: alpha 128 at opacity 0.5 covers about a
    // quarter. Without NoPen the shape would also get an outline from the last pen.
    m_painter.setOpacity(opacity);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(colour(fillColor));
}

void SurfaceCanvas::useStroke(float opacity)
{
    m_painter.setOpacity(opacity);
    // The pen width follows the transformation: thickness 2 at scale 3 is 6 device units. The line
    // is centred on the shape's edge, so half of it lies outside.
    m_painter.setPen(QPen(colour(strokeColor), strokeThickness));
    m_painter.setBrush(Qt::NoBrush);
}

void SurfaceCanvas::fillRect(const QRectF& rect, float opacity)
{
    useFill(opacity);
    m_painter.drawRect(rect);
}

void SurfaceCanvas::drawRect(const QRectF& rect, float opacity)
{
    useStroke(opacity);
    m_painter.drawRect(rect);
}

void SurfaceCanvas::fillEllipse(const QRectF& rect, float opacity)
{
    useFill(opacity);
    m_painter.drawEllipse(rect);
}

void SurfaceCanvas::drawEllipse(const QRectF& rect, float opacity)
{
    useStroke(opacity);
    m_painter.drawEllipse(rect);
}

void SurfaceCanvas::drawLine(const QPointF& from, const QPointF& to, float opacity)
{
    useStroke(opacity);
    m_painter.drawLine(from, to);
}

// Qt sizes fonts in points and turns them into pixels with the device's
// resolution; the point size is chosen so that the font is font.size canvas
// units high on every device.
QFont SurfaceCanvas::deviceFont() const
{
    QFont result(font.family);
    const int dpi = m_painter.device() ? m_painter.device()->logicalDpiY() : 96;
    // Size 12 becomes 9 points at 96 dpi and 0.72 points at 1200 dpi, both 12 units high. The
    // lower bound is there because Qt refuses a point size of 0 or less.
    result.setPointSizeF(qMax(0.01, double(font.size) * 72.0 / dpi));
    // The bounds keep an enumeration value outside the table from reading past it; the stretch is
    // treated likewise.
    result.setWeight(Weights[qBound(0, int(font.weight), int(std::size(Weights)) - 1)]);
    result.setStretch(Stretches[qBound(0, int(font.stretch), int(std::size(Stretches)) - 1)]);
    result.setStyle(font.slant == FontSlant::Italic    ? QFont::StyleItalic
                    : font.slant == FontSlant::Oblique ? QFont::StyleOblique
                                                       : QFont::StyleNormal);
    result.setUnderline(font.underline);
    result.setStrikeOut(font.strikeOut);
    return result;
}

void SurfaceCanvas::fillText(const QRectF& rect, const QString& text, bool wordWrap, float opacity,
                             TextAlign horzAlign, TextAlign vertAlign)
{
    m_painter.setOpacity(opacity);
    m_painter.setFont(deviceFont());
    // QPainter draws text with the pen, not the brush, so the fill colour goes there.
    m_painter.setPen(colour(fillColor));
    // TextSingleLine also turns line breaks into spaces; TextDontClip lets a long text run past
    // the rectangle.
    const int flags = alignment(horzAlign, vertAlign) | Qt::TextDontClip |
                      (wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    m_painter.drawText(rect, flags, text);
}

float SurfaceCanvas::textWidth(const QString& text) const
{
    // Measured for the painter's own device, because deviceFont chose its point size for that
    // resolution. The current transformation has no part in the result.
    return float(QFontMetricsF(deviceFont(), m_painter.device()).horizontalAdvance(text));
}

float SurfaceCanvas::textHeight(const QString& text) const
{
    const QFontMetricsF metrics(deviceFont(), m_painter.device());
    // An empty text still counts as one line high, where its bounding rectangle would not give
    // that.
    if (text.isEmpty())
        return float(metrics.height());
    // Flags 0 mean no word wrap, but line breaks count: "a\nb" is measured as two lines. The huge
    // rectangle only gives the text room.
    return float(metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, text).height());
}

void SurfaceCanvas::drawBitmap(const QImage& bitmap, const QRectF& source, const QRectF& target,
                               float opacity, bool highSpeed)
{
    m_painter.setOpacity(opacity);
    // The hint stays on the painter after the call, so it is set both ways each time.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
    m_painter.drawImage(target, bitmap, source);
}

// The order of the members matters: m_saved reads m_started, which is declared before it. A
// refused scene therefore saves nothing, and the destructor undoes just what was done here.
CanvasScene::CanvasScene(SurfaceCanvas& canvas, bool saveState)
    : m_canvas(canvas), m_started(canvas.beginScene()), m_saved(m_started && saveState)
{
    if (m_saved)
        m_canvas.saveState();
}

CanvasScene::~CanvasScene()
{
    if (m_saved)
        m_canvas.restoreState();
    if (m_started)
        m_canvas.endScene();
}

// The cells keep their places; m31 and m32 land where QTransform holds the translation.
QTransform toTransform(const Matrix& matrix)
{
    return QTransform(matrix.m11, matrix.m12, matrix.m13, matrix.m21, matrix.m22, matrix.m23,
                      matrix.m31, matrix.m32, matrix.m33);
}
