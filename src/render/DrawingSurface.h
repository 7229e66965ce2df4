#pragma once

#include "SurfaceCanvas.h"
#include "TessarinUtils.h"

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
class Question;
class ExamNode;
class PageItem;

enum class SurfacePaintType : quint8
{
    None,
    TextItem,
    SingleImage,
    AnswerViewMode,
    AnswerEditMode,
    ShowResult,
    ViewQuestion,
    ViewAdvert,
    SingleFile,
    SelectPage
};

enum class SurfaceCursorState : quint8
{
    None,
    LeftTop,
    LeftBottom,
    RightTop,
    RightBottom,
    Top,
    Bottom,
    Left,
    Right,
    Center
};

enum class ImageSelectionState : quint8
{
    None,
    SelectRectMove,
    SelectRectFinish
};

// The mouse buttons and modifier keys of an input event. On a mouse up the
// released button counts as pressed, so Left() there means the left button
// was released (or is still held).
struct ShiftState
{
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;

    bool left() const { return buttons.testFlag(Qt::LeftButton); }
};

ShiftState shiftOfMouseEvent(const QMouseEvent& event);

using NotifyHandler = std::function<void(QObject* sender)>;
using KeyHandler = std::function<void(QObject* sender, int& key, QChar& keyChar, ShiftState shift)>;

// The object a surface shows: a page item or a node of the exam tree,
// which class depends on the mode. Not owned.
class PaintObject
{
public:
    PaintObject() = default;
    PaintObject(std::nullptr_t) {}
    PaintObject(PageItem* item) : m_item(item) {}
    PaintObject(ExamNode* node) : m_node(node) {}

    bool isNull() const { return !m_item && !m_node; }
    // The object as the class a mode expects; null when it is another one.
    template <class T> T* as() const
    {
        if constexpr (std::is_base_of_v<PageItem, T>)
            return dynamic_cast<T*>(m_item);
        else
            return dynamic_cast<T*>(m_node);
    }
    bool operator==(const PaintObject&) const = default;

private:
    PageItem* m_item = nullptr;
    ExamNode* m_node = nullptr;
};

// The drawing surface: shows one object (paintObject) in one of ten modes
// (paintType). Painting and mouse input go to the mode's handler; one
// paint path serves the widget, pictures and printer pages.
class DrawingSurface : public QWidget, public EmbeddableWidget
{
    Q_OBJECT
public:
    explicit DrawingSurface(QWidget* parent = nullptr);
    ~DrawingSurface() override;

    bool questionBaseMode() const { return m_questionBaseMode; }
    void setQuestionBaseMode(bool value) { m_questionBaseMode = value; }
    bool organizerMode() const { return m_organizerMode; }
    void setOrganizerMode(bool value) override { m_organizerMode = value; }
    SurfacePaintType paintType() const { return m_paintType; }
    void setPaintType(SurfacePaintType value) { m_paintType = value; }
    const PaintObject& paintObject() const { return m_paintObject; }
    void setPaintObject(PaintObject value) { m_paintObject = value; }
    SurfaceCursorState cursorState() const { return m_cursorState; }
    void setCursorState(SurfaceCursorState value) { m_cursorState = value; }
    float drawScaleCoefX() const { return m_drawScaleCoefX; }
    void setDrawScaleCoefX(float value) { m_drawScaleCoefX = value; }
    float drawScaleCoefY() const { return m_drawScaleCoefY; }
    void setDrawScaleCoefY(float value) { m_drawScaleCoefY = value; }
    bool doNormalizeForAdvert() const { return m_doNormalizeForAdvert; }
    void setDoNormalizeForAdvert(bool value) { m_doNormalizeForAdvert = value; }
    bool advertJustLoading() const { return m_advertJustLoading; }
    void setAdvertJustLoading(bool value) { m_advertJustLoading = value; }
    const NotifyHandler& onCallBackAnswerEvent() const { return m_onCallBackAnswerEvent; }
    void setOnCallBackAnswerEvent(NotifyHandler value)
    {
        m_onCallBackAnswerEvent = std::move(value);
    }
    const KeyHandler& onCallBackKeyEvent() const { return m_onCallBackKeyEvent; }
    void setOnCallBackKeyEvent(KeyHandler value) { m_onCallBackKeyEvent = std::move(value); }
    const NotifyHandler& onCallBackImageMoveEvent() const { return m_onCallBackImageMoveEvent; }
    void setOnCallBackImageMoveEvent(NotifyHandler value)
    {
        m_onCallBackImageMoveEvent = std::move(value);
    }

    // The picture selection of the single-image and advert modes.
    ImageSelectionState singleImagePaintState() const { return m_singleImagePaintState; }
    void setSingleImagePaintState(ImageSelectionState value) { m_singleImagePaintState = value; }
    const QRectF& singleImageSelectionRect() const { return m_singleImageSelectionRect; }
    void setSingleImageSelectionRect(const QRectF& value) { m_singleImageSelectionRect = value; }

    // The four legend pictures at 32 × 32: 0 question number, 1 answer key,
    // 2 examinee answer, 3 result.
    const QImage& legendImage(int index) const { return m_imageArray.at(index); }

    // Paints the current mode within rect on the painter's device.
    void paintOn(QPainter& painter, const QRectF& rect);
    // The part of the widget its current paint event renews; empty while
    // painting on any other device, where everything is painted.
    const QRectF& paintUpdateArea() const { return m_paintUpdateArea; }

    // The result sheet of paintObject, a scored project -------------------

    // The height the sheet needs for the width of rect, measured with the
    // fonts of Canvas; 0 when Canvas has no area.
    float getResultHeight(const QPaintDevice& canvas, const QRectF& rect);
    // Writes "<fileName>.png", or "<fileName>.jpg" at the JPEG Quality,
    // imageWidth pixels wide. Raises Exception when the picture cannot be
    // encoded or written.
    void exportResultImage(const QString& fileName, float imageWidth, bool isPng, int quality);
    // Paints the sheet within rect at the draw scale the caller set.
    void paintResultOnTheCanvas(QPainter& canvas, const QRectF& rect);
    // A print job of its own: the sheet page by page, rect being the page.
    void paintResultOnThePrinter(QPagedPaintDevice& printer, const QRectF& rect);
    // One more sheet, page by page, into the job that Canvas has open; the
    // painter's state is left as the sheet leaves it.
    void paintResultOnThePrinterAll(QPainter& canvas, const QRectF& rect);

    // Picture selection, clipboard and advert framing ----------------------
    // Each acts on paintObject, a picture item, and on the selection; an
    // edit stores the picture as PNG and raises ConvertError for content
    // that is no picture.

    // Creates the empty clipboard pictures copyBitmap and moveBitmap.
    static void createCopyBitmap();
    static void destroyCopyBitmap();
    // Clips the selection to the picture as the last paint showed it;
    // (0, 0, 0, 0) when they do not overlap.
    void normalizeSelectionRect();
    // The pixels under the (normalised) selection; empty when none.
    void copySelection(QImage& bitmap);
    // Paints the pixels under the (normalised) selection white.
    void deleteSelection();
    // Draws bitmap at its own size with its top-left corner at the
    // selection's; what falls outside the picture is lost.
    void pasteImage(const QImage& bitmap);
    // The PNG of the part of the picture under the selection. Raises
    // Exception when the selection covers no part of it (off the picture or
    // with crossed edges): such a frame would make an empty advert.
    QByteArray generateAdvertNormalize();

    QWidget* asWidget() override { return this; }

    // Routines shared by the modes' painters ------------------------------

    // The canvas transformation becomes the draw scale (replacing any other).
    void applyDrawScale(SurfaceCanvas& canvas) const;
    // Clears the canvas white.
    static void paintEmpty(SurfaceCanvas& canvas);
    // Black stroke 2.0 and fill, font "Arial", the canvas cleared white and
    // frameRect outlined.
    static void prepareCanvas(SurfaceCanvas& canvas, const QRectF& frameRect);
    // One cell of a grid: the ellipse in Rect (or Rect itself) filled with
    // fillColor, Character centred in textColor at FontSize, outlined with the
    // canvas's stroke. The fill is black afterwards.
    static void drawCell(SurfaceCanvas& canvas, const QRectF& rect, QChar character, bool isEllipse,
                         float fontSize, AlphaColor textColor, AlphaColor fillColor);
    // The application cursor number for a selection handle.
    static int cursorForState(SurfaceCursorState state);
    // The screen's scale factor; 1.0 without a screen.
    static float screenScale();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadImages();

    bool m_questionBaseMode = false;
    float m_drawScaleCoefX = 1.0f;
    float m_drawScaleCoefY = 1.0f;
    bool m_organizerMode = false;
    SurfaceCursorState m_cursorState = SurfaceCursorState::None;
    SurfacePaintType m_paintType = SurfacePaintType::None;
    ImageSelectionState m_singleImagePaintState = ImageSelectionState::None;
    QRectF m_singleImageSelectionRect;
    bool m_advertJustLoading = false;
    PaintObject m_paintObject;
    bool m_doNormalizeForAdvert = false;
    NotifyHandler m_onCallBackAnswerEvent;
    KeyHandler m_onCallBackKeyEvent;
    NotifyHandler m_onCallBackImageMoveEvent;
    std::array<QImage, 4> m_imageArray;
    QRectF m_paintUpdateArea;
};

// Process-wide state shared by all surfaces (only one is interactive at a
// time). ---------------------------------------------------------------------

// The three long-lived surfaces; the main window creates and frees them.
extern QPointer<DrawingSurface> mainSurface;
extern QPointer<DrawingSurface> headerSurface;
extern QPointer<DrawingSurface> footerSurface;

// The left button was in the shift state of the last mouse down.
extern bool leftButtonDown;
// Picture clipboard of copy, cut and paste, and the piece cut when a
// selection is dragged.
extern std::unique_ptr<QImage> copyBitmap;
extern std::unique_ptr<QImage> moveBitmap;
// The question whose column the last screen paint of a result sheet found
// under the pointer; not owned. Every press on the sheet clears it, and so
// does clearing or freeing its project.
extern Question* clickedResultQuestion;
// Answer-grid cells of the last grid paint; hovered and pressed cell
// (1-based, 0 none).
extern QList<QRectF> answerHitRects;
extern int answerHover;
extern int answerPressed;
// Page-picker cells; hovered and pressed page; a page was just picked.
extern QList<QRectF> pageHitRects;
extern int pageHover;
extern int pagePressed;
extern bool pagePicked;
// Paint area and picture bounds of the last single-image or advert paint.
extern QRectF shownAreaRect;
extern QRect imageBoundsRect;
// Pointer position and pending press on the result sheet.
extern QPointF resultPointer;
extern bool resultPressPending;
// State and rectangle of the play symbol.
extern quint8 playButtonState;
extern QRectF playButtonRect;

// The main window's routines that the surface calls: showQuestion when a
// question of a result sheet is clicked, nextAdvert on an advert mouse up.
struct SurfaceMainWindowCalls
{
    std::function<void(Question*)> showQuestion;
    std::function<void()> nextAdvert;
};
extern SurfaceMainWindowCalls surfaceMainWindowCalls;
