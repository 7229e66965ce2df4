/*
 * Passes the widget's paint and mouse events to the handler of the current paint type, together
 * with the form itself, from which the handler reads the object and settings. All painting runs
 * through PaintOn; only a paint event of the widget also publishes the area being renewed. Keys
 * take another way, to a callback. The globals are shared by all forms, so an event on one form
 * changes what the others read.
 */
#include "UnitFMX_Form.h"

#include "FMXModeHandlers.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>

// A QPointer turns null by itself when its form is destroyed.
QPointer<TFMXForm> FMXForm;
QPointer<TFMXForm> FMXFormHeader;
QPointer<TFMXForm> FMXFormFooter;
bool LeftButtonDown = false;
std::unique_ptr<QImage> CopyBitmap;
std::unique_ptr<QImage> MoveBitmap;
TExamDocument* ClickedResultDocument = nullptr;
QList<QRectF> AnswerHitRects;
int AnswerHover = 0;
int AnswerPressed = 0;
QList<QRectF> PageHitRects;
int PageHover = 0;
int PagePressed = 0;
bool PagePicked = false;
QRectF ShownAreaRect;
QRect ImageBoundsRect;
QPointF ResultPointer;
bool ResultPressPending = false;
quint8 PlayButtonState = 0;
QRectF PlayButtonRect;
TFMXMainWindowCalls FMXMainWindowCalls;

TShiftState ShiftOfMouseEvent(const QMouseEvent& Event)
{
    // On a release Qt leaves the released button out of buttons(). With the right button still
    // held, letting go of the left reports only Right; adding button() gives both.
    Qt::MouseButtons buttons = Event.buttons();
    if (Event.type() == QEvent::MouseButtonRelease)
        buttons |= Event.button();
    return {buttons, Event.modifiers()};
}

TFMXForm::TFMXForm(QWidget* parent) : QWidget(parent)
{
    resize(632, 585);
    // What the platform shows where a mode paints nothing.
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
    setMouseTracking(true);
    // Lets the form take the keyboard focus by click or Tab, which keyPressEvent depends on.
    setFocusPolicy(Qt::StrongFocus);
    LoadImages();
}

TFMXForm::~TFMXForm() = default;

// The resource lives in a static library: it must be pulled in by name.
static void InitLegendResource()
{
    Q_INIT_RESOURCE(Legend);
}

void TFMXForm::LoadImages()
{
    // Must come before the pictures are read, or their ":/legend" paths may not resolve.
    InitLegendResource();
    // The order here is the index that LegendImage takes, and there must be one name for each
    // element of FImageArray.
    static const char* const names[] = {":/legend/N.png", ":/legend/key32.png",
                                        ":/legend/answer32.png", ":/legend/result32.png"};
    for (int i = 0; i < int(FImageArray.size()); ++i)
        FImageArray[i] = QImage(QString::fromLatin1(names[i]))
                             .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TFMXForm::PaintOn(QPainter& Painter, const QRectF& ARect)
{
    // A new canvas for each paint: fill, stroke and font start from their defaults, and nothing
    // carries over from the last paint.
    TSurfaceCanvas canvas(Painter);
    FMXModeHandler(fFormPaintType).Paint(*this, canvas, ARect);
}

void TFMXForm::paintEvent(QPaintEvent* event)
{
    // Set before the handler runs, so that it can read the area, and emptied on every way out. A
    // stale area would make a later paint on an image or printer look partial.
    fPaintUpdateArea = QRectF(event->rect());
    const auto paintedAll = qScopeGuard([this] { fPaintUpdateArea = QRectF(); });
    QPainter painter(this);
    // The handler gets the whole widget even for a partial repaint, so its geometry does not
    // depend on what is renewed.
    PaintOn(painter, QRectF(rect()));
}

void TFMXForm::mousePressEvent(QMouseEvent* event)
{
    const TShiftState shift = ShiftOfMouseEvent(*event);
    // Cleared before the handler runs, so a press that marks no cell leaves 0. The hover is
    // treated the same way on a move.
    AnswerPressed = 0;
    // Tells whether the left button is held, not which one was pressed: a right press during a
    // left drag still gives true. A release does not reset it here.
    LeftButtonDown = shift.Left();
    const QPointF at = event->position();
    FMXModeHandler(fFormPaintType).MouseDown(*this, float(at.x()), float(at.y()), shift);
}

void TFMXForm::mouseMoveEvent(QMouseEvent* event)
{
    AnswerHover = 0;
    const QPointF at = event->position();
    FMXModeHandler(fFormPaintType)
        .MouseMove(*this, float(at.x()), float(at.y()), ShiftOfMouseEvent(*event));
}

void TFMXForm::mouseReleaseEvent(QMouseEvent* event)
{
    // AnswerPressed is left alone, so the handler can still see which cell the press marked.
    const QPointF at = event->position();
    FMXModeHandler(fFormPaintType)
        .MouseUp(*this, float(at.x()), float(at.y()), ShiftOfMouseEvent(*event));
}

void TFMXForm::keyPressEvent(QKeyEvent* event)
{
    if (!fOnCallBackKeyEvent) {
        // The base class ignores a key it has no use for, which lets it travel on to the parent
        // widget. With a callback set, the key ends here.
        QWidget::keyPressEvent(event);
        return;
    }
    // Copies, because the callback takes both by reference; what it writes into them goes no
    // further.
    int key = event->key();
    // Keys without text, such as the arrows, give a null character.
    QChar keyChar = event->text().isEmpty() ? QChar() : event->text().front();
    // A key event carries no mouse buttons, so the application is asked for them.
    fOnCallBackKeyEvent(this, key, keyChar, {QGuiApplication::mouseButtons(), event->modifiers()});
}

void TFMXForm::ApplyDrawScale(TSurfaceCanvas& Canvas) const
{
    // Scaling is about the canvas origin: at 0.5 the point (100, 40) lands on (50, 20). Repeated
    // calls do not add up.
    Canvas.SetMatrix(QTransform::fromScale(fDrawScaleCoefX, fDrawScaleCoefY));
}

void TFMXForm::PaintEmpty(TSurfaceCanvas& Canvas)
{
    TCanvasScene scene(Canvas);
    if (scene)
        Canvas.Clear(claWhite);
}

void TFMXForm::PrepareCanvas(TSurfaceCanvas& Canvas, const QRectF& FrameRect)
{
    // No scene is opened here, so these settings stay on the canvas for what the caller draws
    // next.
    Canvas.StrokeColor = claBlack;
    Canvas.StrokeThickness = 2.0f;
    Canvas.FillColor = claBlack;
    Canvas.Font.Family = QStringLiteral("Arial");
    // Must precede the outline, which it would otherwise erase.
    Canvas.Clear(claWhite);
    Canvas.DrawRect(FrameRect, 1.0f);
}

void TFMXForm::DrawCell(TSurfaceCanvas& Canvas, const QRectF& Rect, QChar Character, bool IsEllipse,
                        float FontSize, TAlphaColor TextColor, TAlphaColor FillColor)
{
    // Shape and character share the canvas's one fill colour, so it is switched between them. The
    // outline comes last and lies over the edge of the fill. The font size stays at FontSize
    // afterwards.
    Canvas.FillColor = FillColor;
    if (IsEllipse)
        Canvas.FillEllipse(Rect, 1.0f);
    else
        Canvas.FillRect(Rect, 1.0f);
    Canvas.FillColor = TextColor;
    Canvas.Font.Size = FontSize;
    Canvas.FillText(Rect, QString(Character), false, 1.0f, TTextAlign::Center, TTextAlign::Center);
    Canvas.FillColor = claBlack;
    if (IsEllipse)
        Canvas.DrawEllipse(Rect, 1.0f);
    else
        Canvas.DrawRect(Rect, 1.0f);
}

int TFMXForm::CursorForState(TFMXCursorState State)
{
    // Opposite handles share a number because they stretch the rectangle along the same line.
    switch (State) {
    case csLeftTop:
    case csRightBottom:
        return 1;
    case csLeftBottom:
    case csRightTop:
        return 2;
    case csLeft:
    case csRight:
        return 3;
    case csTop:
    case csBottom:
        return 4;
    case csCenter:
        return 5;
    case csNone:
        break;
    }
    // Reached for csNone and for a value outside the enumeration.
    return 6;
}

float TFMXForm::ScreenScale()
{
    // qGuiApp is null until the application object exists, and even then there may be no primary
    // screen.
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? float(screen->devicePixelRatio()) : 1.0f;
}
