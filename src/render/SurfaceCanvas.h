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
class TSurfaceCanvas
{
public:
    explicit TSurfaceCanvas(QPainter& Painter);

    // A scene starts only on an active painter; the painters skip the whole
    // paint when it does not.
    bool BeginScene();
    void EndScene();
    // Saves and restores the painter and the fill, stroke and font.
    void SaveState();
    void RestoreState();

    // Replaces the transformation from canvas units to the device.
    void SetMatrix(const QTransform& Matrix);
    QTransform Matrix() const;

    TAlphaColor FillColor = claBlack;
    TAlphaColor StrokeColor = claBlack;
    float StrokeThickness = 1.0f;
    TFont Font;

    // Fills the whole device, whatever the transformation.
    void Clear(TAlphaColor Color);
    void FillRect(const QRectF& Rect, float Opacity);
    void DrawRect(const QRectF& Rect, float Opacity);
    void FillEllipse(const QRectF& Rect, float Opacity);
    void DrawEllipse(const QRectF& Rect, float Opacity);
    void DrawLine(const QPointF& From, const QPointF& To, float Opacity);
    // Text in the fill colour, aligned in Rect; without WordWrap it stays on
    // one line and may run outside Rect.
    void FillText(const QRectF& Rect, const QString& Text, bool WordWrap, float Opacity,
                  TTextAlign HorzAlign, TTextAlign VertAlign);
    float TextWidth(const QString& Text) const;
    float TextHeight(const QString& Text) const;
    // HighSpeed draws without smoothing.
    void DrawBitmap(const QImage& Bitmap, const QRectF& Source, const QRectF& Target, float Opacity,
                    bool HighSpeed);

    QPainter& Painter() { return fPainter; }

private:
    struct TState
    {
        TAlphaColor FillColor;
        TAlphaColor StrokeColor;
        float StrokeThickness;
        TFont Font;
    };

    QFont DeviceFont() const;
    void UseFill(float Opacity);
    void UseStroke(float Opacity);

    QPainter& fPainter;
    int fSceneDepth = 0;
    std::vector<TState> fSaved;
};

// Starts a scene and saves the canvas state; restores the state and ends
// the scene on every way out, exceptions included. A painter tests it and
// skips its paint when the scene was refused.
class TCanvasScene
{
public:
    explicit TCanvasScene(TSurfaceCanvas& Canvas, bool SaveState = true);
    ~TCanvasScene();
    TCanvasScene(const TCanvasScene&) = delete;
    TCanvasScene& operator=(const TCanvasScene&) = delete;

    explicit operator bool() const { return fStarted; }

private:
    TSurfaceCanvas& fCanvas;
    bool fStarted;
    bool fSaved;
};

// A model matrix as the painter's transformation.
QTransform ToTransform(const TMatrix& Matrix);
