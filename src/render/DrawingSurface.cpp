/*
 * Implements the widget that passes painting and mouse input to the handler of its current paint
 * type, and defines the state those handlers share. Screen painting comes through paintEvent,
 * which notes the area being renewed and calls paintOn; a painter on another device can enter at
 * paintOn directly. Press and move events reset the shared press or hover value before calling the
 * handler, which may set it anew.
 */
#include "DrawingSurface.h"

#include "SurfaceModeHandlers.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>

// A QPointer turns null when its widget is destroyed, so a freed surface is not left dangling
// here.
QPointer<DrawingSurface> mainSurface;
QPointer<DrawingSurface> headerSurface;
QPointer<DrawingSurface> footerSurface;
bool leftButtonDown = false;
std::unique_ptr<QImage> copyBitmap;
std::unique_ptr<QImage> moveBitmap;
Question* clickedResultQuestion = nullptr;
QList<QRectF> answerHitRects;
int answerHover = 0;
int answerPressed = 0;
QList<QRectF> pageHitRects;
int pageHover = 0;
int pagePressed = 0;
bool pagePicked = false;
QRectF shownAreaRect;
QRect imageBoundsRect;
QPointF resultPointer;
bool resultPressPending = false;
quint8 playButtonState = 0;
QRectF playButtonRect;
SurfaceMainWindowCalls surfaceMainWindowCalls;

ShiftState shiftOfMouseEvent(const QMouseEvent& event)
{
    // Qt leaves the button just released out of buttons(), so it is added back for a release.
    Qt::MouseButtons buttons = event.buttons();
    if (event.type() == QEvent::MouseButtonRelease)
        buttons |= event.button();
    return {buttons, event.modifiers()};
}

DrawingSurface::DrawingSurface(QWidget* parent) : QWidget(parent)
{
    resize(632, 585);
    // What the platform shows where a mode paints nothing.
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    setAutoFillBackground(true);
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Lets a click or the Tab key give the widget the focus it needs to receive key presses.
    setFocusPolicy(Qt::StrongFocus);
    loadImages();
}

DrawingSurface::~DrawingSurface() = default;

// The resource lives in a static library: it must be pulled in by name.
static void initLegendResource()
{
    Q_INIT_RESOURCE(Legend);
}

void DrawingSurface::loadImages()
{
    // Must come before the loads: the ":/legend" paths cannot be opened until the resource is
    // registered.
    initLegendResource();
    static const char* const names[] = {":/legend/N.png", ":/legend/key32.png",
                                        ":/legend/answer32.png", ":/legend/result32.png"};
    // The names stand in the index order of legendImage, one for each slot of the array.
    for (int i = 0; i < int(m_imageArray.size()); ++i)
        m_imageArray[i] = QImage(QString::fromLatin1(names[i]))
                              .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void DrawingSurface::paintOn(QPainter& painter, const QRectF& rect)
{
    SurfaceCanvas canvas(painter);
    surfaceModeHandler(m_paintType).paint(*this, canvas, rect);
}

void DrawingSurface::paintEvent(QPaintEvent* event)
{
    m_paintUpdateArea = QRectF(event->rect());
    // Runs on an exception too, so a later paintOn for another device finds the area empty and
    // paints everything.
    const auto paintedAll = qScopeGuard([this] { m_paintUpdateArea = QRectF(); });
    QPainter painter(this);
    // The layout gets the whole widget, not just the renewed part, so positions stay the same in a
    // partial repaint.
    paintOn(painter, QRectF(rect()));
}

void DrawingSurface::mousePressEvent(QMouseEvent* event)
{
    const ShiftState shift = shiftOfMouseEvent(*event);
    // Reset before the handler runs, because the handler may store the newly pressed cell here.
    answerPressed = 0;
    leftButtonDown = shift.left();
    const QPointF at = event->position();
    surfaceModeHandler(m_paintType).mouseDown(*this, float(at.x()), float(at.y()), shift);
}

void DrawingSurface::mouseMoveEvent(QMouseEvent* event)
{
    answerHover = 0;
    const QPointF at = event->position();
    surfaceModeHandler(m_paintType)
        .mouseMove(*this, float(at.x()), float(at.y()), shiftOfMouseEvent(*event));
}

void DrawingSurface::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    surfaceModeHandler(m_paintType)
        .mouseUp(*this, float(at.x()), float(at.y()), shiftOfMouseEvent(*event));
}

void DrawingSurface::keyPressEvent(QKeyEvent* event)
{
    // Without a callback the base class gets the key and, by ignoring it, lets it travel on to the
    // parent widget.
    if (!m_onCallBackKeyEvent) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The callback takes key and character by reference, but what it writes to these locals is
    // dropped afterwards.
    int key = event->key();
    QChar keyChar = event->text().isEmpty() ? QChar() : event->text().front();
    m_onCallBackKeyEvent(this, key, keyChar, {QGuiApplication::mouseButtons(), event->modifiers()});
}

void DrawingSurface::applyDrawScale(SurfaceCanvas& canvas) const
{
    canvas.setMatrix(QTransform::fromScale(m_drawScaleCoefX, m_drawScaleCoefY));
}

void DrawingSurface::paintEmpty(SurfaceCanvas& canvas)
{
    // Opens a scene of its own, whereas prepareCanvas and drawCell leave that to the caller.
    CanvasScene scene(canvas);
    if (scene)
        canvas.clear(claWhite);
}

void DrawingSurface::prepareCanvas(SurfaceCanvas& canvas, const QRectF& frameRect)
{
    canvas.strokeColor = claBlack;
    canvas.strokeThickness = 2.0f;
    canvas.fillColor = claBlack;
    canvas.font.family = QStringLiteral("Arial");
    // Clearing comes before the frame, which it would otherwise wipe out.
    canvas.clear(claWhite);
    canvas.drawRect(frameRect, 1.0f);
}

void DrawingSurface::drawCell(SurfaceCanvas& canvas, const QRectF& rect, QChar character,
                              bool isEllipse, float fontSize, AlphaColor textColor,
                              AlphaColor fillColor)
{
    // The fill colour serves both shape and text, so it is switched between them. The outline
    // comes last, on top of the fill's edge.
    canvas.fillColor = fillColor;
    if (isEllipse)
        canvas.fillEllipse(rect, 1.0f);
    else
        canvas.fillRect(rect, 1.0f);
    canvas.fillColor = textColor;
    canvas.font.size = fontSize;
    canvas.fillText(rect, QString(character), false, 1.0f, TextAlign::Center, TextAlign::Center);
    canvas.fillColor = claBlack;
    if (isEllipse)
        canvas.drawEllipse(rect, 1.0f);
    else
        canvas.drawRect(rect, 1.0f);
}

int DrawingSurface::cursorForState(SurfaceCursorState state)
{
    // Opposite handles share a number because they resize along the same line; None falls through
    // to 6.
    switch (state) {
    case SurfaceCursorState::LeftTop:
    case SurfaceCursorState::RightBottom:
        return 1;
    case SurfaceCursorState::LeftBottom:
    case SurfaceCursorState::RightTop:
        return 2;
    case SurfaceCursorState::Left:
    case SurfaceCursorState::Right:
        return 3;
    case SurfaceCursorState::Top:
    case SurfaceCursorState::Bottom:
        return 4;
    case SurfaceCursorState::Center:
        return 5;
    case SurfaceCursorState::None:
        break;
    }
    return 6;
}

float DrawingSurface::screenScale()
{
    // Works before the application object exists as well: the scale is then 1.0.
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? float(screen->devicePixelRatio()) : 1.0f;
}
