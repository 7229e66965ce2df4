#include "SurfaceCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace {

constexpr QFont::Weight Weights[] = {QFont::Thin,        QFont::ExtraLight, QFont::Light,
                                     QFont::Weight(350), QFont::Normal,     QFont::Medium,
                                     QFont::DemiBold,    QFont::Bold,       QFont::ExtraBold,
                                     QFont::Black,       QFont::Weight(950)};
constexpr int Stretches[] = {QFont::UltraCondensed, QFont::ExtraCondensed, QFont::Condensed,
                             QFont::SemiCondensed,  QFont::Unstretched,    QFont::SemiExpanded,
                             QFont::Expanded,       QFont::ExtraExpanded,  QFont::UltraExpanded};

int Alignment(TTextAlign horz, TTextAlign vert)
{
    auto pick = [](TTextAlign align, int leading, int center, int trailing) {
        switch (align) {
        case TTextAlign::Leading:
            return leading;
        case TTextAlign::Trailing:
            return trailing;
        case TTextAlign::Center:
            break;
        }
        return center;
    };
    return pick(horz, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight) |
           pick(vert, Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom);
}

QColor Colour(TAlphaColor c)
{
    return QColor::fromRgba(c);
}

} // namespace

TSurfaceCanvas::TSurfaceCanvas(QPainter& Painter) : fPainter(Painter)
{
    Font.Size = 12.0f;
}

bool TSurfaceCanvas::BeginScene()
{
    if (!fPainter.isActive())
        return false;
    if (fSceneDepth++ == 0)
        fPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                QPainter::SmoothPixmapTransform);
    return true;
}

void TSurfaceCanvas::EndScene()
{
    if (fSceneDepth > 0)
        --fSceneDepth;
}

void TSurfaceCanvas::SaveState()
{
    fPainter.save();
    fSaved.push_back({FillColor, StrokeColor, StrokeThickness, Font});
}

void TSurfaceCanvas::RestoreState()
{
    if (fSaved.empty())
        return;
    fPainter.restore();
    const TState& state = fSaved.back();
    FillColor = state.FillColor;
    StrokeColor = state.StrokeColor;
    StrokeThickness = state.StrokeThickness;
    Font = state.Font;
    fSaved.pop_back();
}

void TSurfaceCanvas::SetMatrix(const QTransform& Matrix)
{
    fPainter.setWorldTransform(Matrix, false);
}

QTransform TSurfaceCanvas::Matrix() const
{
    return fPainter.worldTransform();
}

void TSurfaceCanvas::Clear(TAlphaColor Color)
{
    fPainter.save();
    fPainter.resetTransform();
    fPainter.setClipping(false);
    fPainter.setOpacity(1.0);
    fPainter.fillRect(fPainter.window(), Colour(Color));
    fPainter.restore();
}

void TSurfaceCanvas::UseFill(float Opacity)
{
    fPainter.setOpacity(Opacity);
    fPainter.setPen(Qt::NoPen);
    fPainter.setBrush(Colour(FillColor));
}

void TSurfaceCanvas::UseStroke(float Opacity)
{
    fPainter.setOpacity(Opacity);
    fPainter.setPen(QPen(Colour(StrokeColor), StrokeThickness));
    fPainter.setBrush(Qt::NoBrush);
}

void TSurfaceCanvas::FillRect(const QRectF& Rect, float Opacity)
{
    UseFill(Opacity);
    fPainter.drawRect(Rect);
}

void TSurfaceCanvas::DrawRect(const QRectF& Rect, float Opacity)
{
    UseStroke(Opacity);
    fPainter.drawRect(Rect);
}

void TSurfaceCanvas::FillEllipse(const QRectF& Rect, float Opacity)
{
    UseFill(Opacity);
    fPainter.drawEllipse(Rect);
}

void TSurfaceCanvas::DrawEllipse(const QRectF& Rect, float Opacity)
{
    UseStroke(Opacity);
    fPainter.drawEllipse(Rect);
}

void TSurfaceCanvas::DrawLine(const QPointF& From, const QPointF& To, float Opacity)
{
    UseStroke(Opacity);
    fPainter.drawLine(From, To);
}

// Qt sizes fonts in points and turns them into pixels with the device's
// resolution; the point size is chosen so that the font is Font.Size canvas
// units high on every device.
QFont TSurfaceCanvas::DeviceFont() const
{
    QFont font(Font.Family);
    const int dpi = fPainter.device() ? fPainter.device()->logicalDpiY() : 96;
    font.setPointSizeF(qMax(0.01, double(Font.Size) * 72.0 / dpi));
    font.setWeight(Weights[qBound(0, int(Font.Weight), int(std::size(Weights)) - 1)]);
    font.setStretch(Stretches[qBound(0, int(Font.Stretch), int(std::size(Stretches)) - 1)]);
    font.setStyle(Font.Slant == TFontSlant::Italic    ? QFont::StyleItalic
                  : Font.Slant == TFontSlant::Oblique ? QFont::StyleOblique
                                                      : QFont::StyleNormal);
    font.setUnderline(Font.Underline);
    font.setStrikeOut(Font.StrikeOut);
    return font;
}

void TSurfaceCanvas::FillText(const QRectF& Rect, const QString& Text, bool WordWrap, float Opacity,
                              TTextAlign HorzAlign, TTextAlign VertAlign)
{
    fPainter.setOpacity(Opacity);
    fPainter.setFont(DeviceFont());
    fPainter.setPen(Colour(FillColor));
    const int flags = Alignment(HorzAlign, VertAlign) | Qt::TextDontClip |
                      (WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    fPainter.drawText(Rect, flags, Text);
}

float TSurfaceCanvas::TextWidth(const QString& Text) const
{
    return float(QFontMetricsF(DeviceFont(), fPainter.device()).horizontalAdvance(Text));
}

float TSurfaceCanvas::TextHeight(const QString& Text) const
{
    const QFontMetricsF metrics(DeviceFont(), fPainter.device());
    if (Text.isEmpty())
        return float(metrics.height());
    return float(metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, Text).height());
}

void TSurfaceCanvas::DrawBitmap(const QImage& Bitmap, const QRectF& Source, const QRectF& Target,
                                float Opacity, bool HighSpeed)
{
    fPainter.setOpacity(Opacity);
    fPainter.setRenderHint(QPainter::SmoothPixmapTransform, !HighSpeed);
    fPainter.drawImage(Target, Bitmap, Source);
}

TCanvasScene::TCanvasScene(TSurfaceCanvas& Canvas, bool SaveState)
    : fCanvas(Canvas), fStarted(Canvas.BeginScene()), fSaved(fStarted && SaveState)
{
    if (fSaved)
        fCanvas.SaveState();
}

TCanvasScene::~TCanvasScene()
{
    if (fSaved)
        fCanvas.RestoreState();
    if (fStarted)
        fCanvas.EndScene();
}

QTransform ToTransform(const TMatrix& Matrix)
{
    return QTransform(Matrix.m11, Matrix.m12, Matrix.m13, Matrix.m21, Matrix.m22, Matrix.m23,
                      Matrix.m31, Matrix.m32, Matrix.m33);
}
