#pragma once

#include "SurfaceCanvas.h"
#include "UnitTessarinUtils.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <type_traits>

class QMouseEvent;
class QPagedPaintDevice;
class TExamDocument;
class TExamNode;
class TPageItem;

enum TFMXFormPaintType : quint8
{
    fptNone,
    fptTextItem,
    fptSingleImage,
    fptDocumentAnswerViewMode,
    fptDocumentAnswerEditMode,
    fptShowResult,
    fptViewQuestion,
    fptViewAdvert,
    fptSingleFile,
    fptSelectPage
};

enum TFMXCursorState : quint8
{
    csNone,
    csLeftTop,
    csLeftBottom,
    csRightTop,
    csRightBottom,
    csTop,
    csBottom,
    csLeft,
    csRight,
    csCenter
};

enum TFMXSingleImagePaintState : quint8
{
    spsNone,
    spsSelectRectMove,
    spsSelectRectFinish
};

// The mouse buttons and modifier keys of an input event. On a mouse up the
// released button counts as pressed, so Left() there means the left button
// was released (or is still held).
struct TShiftState
{
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Modifiers;

    bool Left() const { return Buttons.testFlag(Qt::LeftButton); }
};

TShiftState ShiftOfMouseEvent(const QMouseEvent& Event);

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TKeyEvent = std::function<void(QObject* Sender, int& Key, QChar& KeyChar, TShiftState Shift)>;

// The object a surface shows: a page item or a node of the exam tree,
// which class depends on the mode. Not owned.
class TPaintObject
{
public:
    TPaintObject() = default;
    TPaintObject(std::nullptr_t) {}
    TPaintObject(TPageItem* Item) : fItem(Item) {}
    TPaintObject(TExamNode* Node) : fNode(Node) {}

    bool IsNull() const { return !fItem && !fNode; }
    // The object as the class a mode expects; null when it is another one.
    template <class T> T* As() const
    {
        if constexpr (std::is_base_of_v<TPageItem, T>)
            return dynamic_cast<T*>(fItem);
        else
            return dynamic_cast<T*>(fNode);
    }
    bool operator==(const TPaintObject&) const = default;

private:
    TPageItem* fItem = nullptr;
    TExamNode* fNode = nullptr;
};

// The drawing surface: shows one object (PaintObject) in one of ten modes
// (FormPaintType). Painting and mouse input go to the mode's handler; one
// paint path serves the widget, pictures and printer pages.
class TFMXForm : public QWidget, public TEmbeddableForm
{
    Q_OBJECT
public:
    explicit TFMXForm(QWidget* parent = nullptr);
    ~TFMXForm() override;

    bool DatabaseMode() const { return fDatabaseMode; }
    void SetDatabaseMode(bool value) { fDatabaseMode = value; }
    bool OrganizerMode() const { return fOrganizerMode; }
    void SetOrganizerMode(bool value) override { fOrganizerMode = value; }
    TFMXFormPaintType FormPaintType() const { return fFormPaintType; }
    void SetFormPaintType(TFMXFormPaintType value) { fFormPaintType = value; }
    const TPaintObject& PaintObject() const { return fPaintObject; }
    void SetPaintObject(TPaintObject value) { fPaintObject = value; }
    TFMXCursorState CursorState() const { return fCursorState; }
    void SetCursorState(TFMXCursorState value) { fCursorState = value; }
    float DrawScaleCoefX() const { return fDrawScaleCoefX; }
    void SetDrawScaleCoefX(float value) { fDrawScaleCoefX = value; }
    float DrawScaleCoefY() const { return fDrawScaleCoefY; }
    void SetDrawScaleCoefY(float value) { fDrawScaleCoefY = value; }
    bool DoNormalizeForAdvert() const { return fDoNormalizeForAdvert; }
    void SetDoNormalizeForAdvert(bool value) { fDoNormalizeForAdvert = value; }
    bool AdvertJustLoading() const { return fAdvertJustLoading; }
    void SetAdvertJustLoading(bool value) { fAdvertJustLoading = value; }
    const TNotifyEvent& OnCallBackAnswerEvent() const { return fOnCallBackAnswerEvent; }
    void SetOnCallBackAnswerEvent(TNotifyEvent value) { fOnCallBackAnswerEvent = std::move(value); }
    const TKeyEvent& OnCallBackKeyEvent() const { return fOnCallBackKeyEvent; }
    void SetOnCallBackKeyEvent(TKeyEvent value) { fOnCallBackKeyEvent = std::move(value); }
    const TNotifyEvent& OnCallBackImageMoveEvent() const { return fOnCallBackImageMoveEvent; }
    void SetOnCallBackImageMoveEvent(TNotifyEvent value)
    {
        fOnCallBackImageMoveEvent = std::move(value);
    }

    // The picture selection of the single-image and advert modes.
    TFMXSingleImagePaintState SingleImagePaintState() const { return fSingleImagePaintState; }
    void SetSingleImagePaintState(TFMXSingleImagePaintState value)
    {
        fSingleImagePaintState = value;
    }
    const QRectF& SingleImageSelectionRect() const { return fSingleImageSelectionRect; }
    void SetSingleImageSelectionRect(const QRectF& value) { fSingleImageSelectionRect = value; }

    // The four legend pictures at 32 × 32: 0 question number, 1 answer key,
    // 2 examinee answer, 3 result.
    const QImage& LegendImage(int Index) const { return FImageArray.at(Index); }

    // Paints the current mode within ARect on the painter's device.
    void PaintOn(QPainter& Painter, const QRectF& ARect);
    // The part of the widget its current paint event renews; empty while
    // painting on any other device, where everything is painted.
    const QRectF& PaintUpdateArea() const { return fPaintUpdateArea; }

    // The result sheet of PaintObject, a scored project -------------------

    // The height the sheet needs for the width of ARect, measured with the
    // fonts of Canvas; 0 when Canvas has no area.
    float GetResultHeight(const QPaintDevice& Canvas, const QRectF& ARect);
    // Writes "<FileName>.png", or "<FileName>.jpg" at the JPEG Quality,
    // ImageWidth pixels wide. Raises Exception when the picture cannot be
    // encoded or written.
    void ExportResultImage(const QString& FileName, float ImageWidth, bool IsPNG, int Quality);
    // Paints the sheet within ARect at the draw scale the caller set.
    void PaintResultOnTheCanvas(QPainter& Canvas, const QRectF& ARect);
    // A print job of its own: the sheet page by page, ARect being the page.
    void PaintResultOnThePrinter(QPagedPaintDevice& Printer, const QRectF& ARect);
    // One more sheet, page by page, into the job that Canvas has open; the
    // painter's state is left as the sheet leaves it.
    void PaintResultOnThePrinterAll(QPainter& Canvas, const QRectF& ARect);

    QWidget* FormWidget() override { return this; }

    // Routines shared by the modes' painters ------------------------------

    // The canvas transformation becomes the draw scale (replacing any other).
    void ApplyDrawScale(TSurfaceCanvas& Canvas) const;
    // Clears the canvas white.
    static void PaintEmpty(TSurfaceCanvas& Canvas);
    // Black stroke 2.0 and fill, font "Arial", the canvas cleared white and
    // FrameRect outlined.
    static void PrepareCanvas(TSurfaceCanvas& Canvas, const QRectF& FrameRect);
    // One cell of a grid: the ellipse in Rect (or Rect itself) filled with
    // FillColor, Character centred in TextColor at FontSize, outlined with the
    // canvas's stroke. The fill is black afterwards.
    static void DrawCell(TSurfaceCanvas& Canvas, const QRectF& Rect, QChar Character,
                         bool IsEllipse, float FontSize, TAlphaColor TextColor,
                         TAlphaColor FillColor);
    // The application cursor number for a selection handle.
    static int CursorForState(TFMXCursorState State);
    // The screen's scale factor; 1.0 without a screen.
    static float ScreenScale();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadImages();

    bool fDatabaseMode = false;
    float fDrawScaleCoefX = 1.0f;
    float fDrawScaleCoefY = 1.0f;
    bool fOrganizerMode = false;
    TFMXCursorState fCursorState = csNone;
    TFMXFormPaintType fFormPaintType = fptNone;
    TFMXSingleImagePaintState fSingleImagePaintState = spsNone;
    QRectF fSingleImageSelectionRect;
    bool fAdvertJustLoading = false;
    TPaintObject fPaintObject;
    bool fDoNormalizeForAdvert = false;
    TNotifyEvent fOnCallBackAnswerEvent;
    TKeyEvent fOnCallBackKeyEvent;
    TNotifyEvent fOnCallBackImageMoveEvent;
    std::array<QImage, 4> FImageArray;
    QRectF fPaintUpdateArea;
};

// Process-wide state shared by all surfaces (only one is interactive at a
// time). ---------------------------------------------------------------------

// The three long-lived surfaces; the main window creates and frees them.
extern QPointer<TFMXForm> FMXForm;
extern QPointer<TFMXForm> FMXFormHeader;
extern QPointer<TFMXForm> FMXFormFooter;

// The left button was in the shift state of the last mouse down.
extern bool LeftButtonDown;
// Picture clipboard of copy, cut and paste, and the piece cut when a
// selection is dragged.
extern std::unique_ptr<QImage> CopyBitmap;
extern std::unique_ptr<QImage> MoveBitmap;
// The question whose column the last screen paint of a result sheet found
// under the pointer; not owned. Every press on the sheet clears it, and so
// does clearing or freeing its project.
extern TExamDocument* ClickedResultDocument;
// Answer-grid cells of the last grid paint; hovered and pressed cell
// (1-based, 0 none).
extern QList<QRectF> AnswerHitRects;
extern int AnswerHover;
extern int AnswerPressed;
// Page-picker cells; hovered and pressed page; a page was just picked.
extern QList<QRectF> PageHitRects;
extern int PageHover;
extern int PagePressed;
extern bool PagePicked;
// Paint area and picture bounds of the last single-image or advert paint.
extern QRectF ShownAreaRect;
extern QRect ImageBoundsRect;
// Pointer position and pending press on the result sheet.
extern QPointF ResultPointer;
extern bool ResultPressPending;
// State and rectangle of the play symbol.
extern quint8 PlayButtonState;
extern QRectF PlayButtonRect;

// The main window's routines that the surface calls: ShowDocument when a
// question of a result sheet is clicked, NextAdvert on an advert mouse up.
struct TFMXMainWindowCalls
{
    std::function<void(TExamDocument*)> ShowDocument;
    std::function<void()> NextAdvert;
};
extern TFMXMainWindowCalls FMXMainWindowCalls;
