#pragma once

#include "PageContent.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <vector>

class QFont;
class QPainter;

// The drawing surface's canvas over a QPainter on any device (the widget,
// an image, a printer page). It keeps the fill, stroke and font as state,
// like the surfaces' painters expect: the fill colours shapes and text, the
// stroke outlines and lines. All sizes, font sizes included, are in the
// canvas's own units, so a painter gives the same layout on a 96 dpi image
// and a 1200 dpi printer.
class SurfaceCanvas
{
public:
    explicit SurfaceCanvas(QPainter& painter);

    // A scene starts only on an active painter; the painters skip the whole
    // paint when it does not.
    bool beginScene();
    void endScene();
    // Saves and restores the painter and the fill, stroke and font.
    void saveState();
    void restoreState();

    // Replaces the transformation from canvas units to the device.
    void setMatrix(const QTransform& matrix);
    QTransform matrix() const;

    AlphaColor fillColor = claBlack;
    AlphaColor strokeColor = claBlack;
    float strokeThickness = 1.0f;
    Font font;

    // Fills the whole device, whatever the transformation.
    void clear(AlphaColor color);
    void fillRect(const QRectF& rect, float opacity);
    void drawRect(const QRectF& rect, float opacity);
    void fillEllipse(const QRectF& rect, float opacity);
    void drawEllipse(const QRectF& rect, float opacity);
    void drawLine(const QPointF& from, const QPointF& to, float opacity);
    // Text in the fill colour, aligned in Rect; without wordWrap it stays on
    // one line and may run outside Rect.
    void fillText(const QRectF& rect, const QString& text, bool wordWrap, float opacity,
                  TextAlign horzAlign, TextAlign vertAlign);
    float textWidth(const QString& text) const;
    float textHeight(const QString& text) const;
    // highSpeed draws without smoothing.
    void drawBitmap(const QImage& bitmap, const QRectF& source, const QRectF& target, float opacity,
                    bool highSpeed);

    QPainter& painter() { return m_painter; }

private:
    struct State
    {
        AlphaColor fillColor;
        AlphaColor strokeColor;
        float strokeThickness;
        Font font;
    };

    QFont deviceFont() const;
    void useFill(float opacity);
    void useStroke(float opacity);

    QPainter& m_painter;
    int m_sceneDepth = 0;
    std::vector<State> m_saved;
};

// Starts a scene and saves the canvas state; restores the state and ends
// the scene on every way out, exceptions included. A painter tests it and
// skips its paint when the scene was refused.
class CanvasScene
{
public:
    explicit CanvasScene(SurfaceCanvas& canvas, bool saveState = true);
    ~CanvasScene();
    CanvasScene(const CanvasScene&) = delete;
    CanvasScene& operator=(const CanvasScene&) = delete;

    explicit operator bool() const { return m_started; }

private:
    SurfaceCanvas& m_canvas;
    bool m_started;
    bool m_saved;
};

// A model matrix as the painter's transformation.
QTransform toTransform(const Matrix& matrix);
