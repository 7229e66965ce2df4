/*
 * Paints a picture fitted to the surface and turns mouse drags into a selection rectangle, once as
 * a free selection and once as a 16:9 frame. Both handlers paint through paintPicture and share
 * one drag cycle: the handle found by followHandle stays in the form as cursor state, the moves
 * read it to choose which edges follow, and endDrag finishes. The handlers hold no data; the state
 * lives in the form and in shared variables. Painting must come before a cut, because it records
 * the area and picture size from which the selection is clipped.
 */
#include "AppCursors.h"
#include "GuardedCall.h"
#include "ImageSelection.h"
#include "PagePicker.h"
#include "SurfaceModeHandlers.h"

using namespace ImageSelection;

namespace {

// Height is width times this ratio: a frame 320 wide is 180 high.
constexpr double AdvertHeightPerWidth = 9.0 / 16.0;

// Center is left out because paintSelection draws it separately, as the round handle.
const SurfaceCursorState Handles[] = {SurfaceCursorState::LeftTop,  SurfaceCursorState::LeftBottom,
                                      SurfaceCursorState::RightTop, SurfaceCursorState::RightBottom,
                                      SurfaceCursorState::Top,      SurfaceCursorState::Bottom,
                                      SurfaceCursorState::Left,     SurfaceCursorState::Right};

QRectF square(const QPointF& centre, double halfSize)
{
    return QRectF(centre - QPointF(halfSize, halfSize), centre + QPointF(halfSize, halfSize));
}

// The white outline lies one unit outside the black body, so a handle stands out on dark and light
// pictures alike. The body is 6 units wide, while selectionHitTest accepts a square of 10.
void drawHandle(SurfaceCanvas& canvas, const QPointF& at, bool round)
{
    const QRectF inner = square(at, HandleDrawHalfSize);
    const QRectF outer = square(at, HandleDrawHalfSize + 1);
    canvas.fillColor = claBlack;
    canvas.strokeColor = claWhite;
    if (round) {
        canvas.fillEllipse(inner, 1.0f);
        canvas.drawEllipse(outer, 1.0f);
    } else {
        canvas.fillRect(inner, 1.0f);
        canvas.drawRect(outer, 1.0f);
    }
}

// The frame around the shown picture and, while there is one, the
// selection; its handles once it is finished.
void paintSelection(const DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& shown)
{
    canvas.strokeThickness = 2.0f;
    canvas.strokeColor = claBlack;
    // The offsets of 2 and 4 differ by the stroke thickness, so the black and white frames lie
    // side by side instead of covering each other.
    canvas.drawRect(shown.adjusted(-2, -2, 2, 2), 1.0f);
    canvas.strokeColor = claWhite;
    canvas.drawRect(shown.adjusted(-4, -4, 4, 4), 1.0f);
    const ImageSelectionState state = form.singleImagePaintState();
    if (state == ImageSelectionState::None)
        return;
    const QRectF selection = form.singleImageSelectionRect();
    canvas.strokeThickness = 1.0f;
    canvas.strokeColor = claBlack;
    // A drag can leave the edges crossed in the form, so only the drawn copy is put in order here.
    canvas.drawRect(selection.normalized(), 1.0f);
    canvas.strokeColor = claWhite;
    canvas.drawRect(selection.normalized().adjusted(1, 1, -1, -1), 1.0f);
    // The cut piece follows the mouse.
    if (form.cursorState() == SurfaceCursorState::Center && leftButtonDown && moveBitmap &&
        !moveBitmap->isNull())
        canvas.drawBitmap(*moveBitmap, QRectF(moveBitmap->rect()), selection, 1.0f, true);
    if (state != ImageSelectionState::SelectRectFinish)
        return;
    for (SurfaceCursorState handle : Handles)
        drawHandle(canvas, handlePoint(selection, handle), false);
    drawHandle(canvas, handlePoint(selection, SurfaceCursorState::Center), true);
}

void paintPicture(DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& rect, bool advert)
{
    // Stored before the early returns; normalizeSelectionRect later fits the picture into the size
    // of this area.
    shownAreaRect = rect;
    CanvasScene scene(canvas);
    if (!scene)
        return;
    form.applyDrawScale(canvas);
    canvas.clear(claWhite);
    const ImageItem* item = form.paintObject().as<ImageItem>();
    if (!item || item->itemType() != ItemType::Image)
        return;
    // Content that is no picture shows white: raising from every paint
    // would show the error again at every repaint.
    const QImage& picture = decodedPicture(*item);
    if (picture.isNull())
        return;
    canvas.setMatrix(toTransform(item->matrix()));
    // normalizeSelectionRect works out the shown rectangle again from this size, so it has to
    // describe the picture painted last.
    imageBoundsRect = picture.rect();
    const QRectF shown = shownRect(QSizeF(picture.size()), rect.size());
    if (item->itemMode() == ItemMode::Single)
        canvas.drawBitmap(picture, QRectF(picture.rect()), shown, item->opacity(), true);
    // The first frame can be placed only here, where the shown size is known. It takes the full
    // shown width: 800 wide gives 450 high, even if the picture is lower. The flag is cleared at
    // once, otherwise each repaint would undo the user's dragging.
    if (advert && form.doNormalizeForAdvert()) {
        form.setSingleImageSelectionRect(
            QRectF(shown.left(), shown.top(), shown.width(), shown.width() * AdvertHeightPerWidth));
        form.setDoNormalizeForAdvert(false);
    }
    if (form.organizerMode())
        paintSelection(form, canvas, shown);
}

// The handle under the mouse becomes the cursor state and shows its cursor.
SurfaceCursorState followHandle(DrawingSurface& form, float x, float y)
{
    // Called on a press and on moves without the left button, but not during a drag. The handle
    // that was grabbed therefore stays in charge even when the mouse passes over another one.
    const SurfaceCursorState state = selectionHitTest(form.singleImageSelectionRect(), x, y);
    form.setCursorState(state);
    form.setCursor(appCursor(DrawingSurface::cursorForState(state)));
    return state;
}

// Keeps the size and puts the centre under the mouse: a 40 by 20 rectangle moved to (100, 100)
// spans (80, 90) to (120, 110).
QRectF movedTo(const QRectF& s, float x, float y)
{
    const double w = s.width() / 2;
    const double h = s.height() / 2;
    return QRectF(QPointF(x - w, y - h), QPointF(x + w, y + h));
}

void endDrag(DrawingSurface& form, ShiftState shift)
{
    // The move callback runs only for a drag of the centre, and before the state changes to
    // finished.
    if (shift.left() && form.cursorState() == SurfaceCursorState::Center &&
        form.onCallBackImageMoveEvent())
        form.onCallBackImageMoveEvent()(&form);
    form.setSingleImagePaintState(ImageSelectionState::SelectRectFinish);
}

class SingleImageMode : public SurfaceModeHandler
{
public:
    void paint(DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& rect) const override
    {
        paintPicture(form, canvas, rect, false);
    }

    void mouseDown(DrawingSurface& form, float x, float y, ShiftState shift) const override
    {
        if (!form.organizerMode())
            return;
        const SurfaceCursorState handle = followHandle(form, x, y);
        // A press off the handles drops the old selection. With the left button a new one starts
        // with zero size at the mouse, and the cursor state None makes mouseMove pull its right
        // bottom corner.
        if (handle == SurfaceCursorState::None) {
            form.setSingleImagePaintState(ImageSelectionState::None);
            if (shift.left())
                form.setSingleImageSelectionRect(QRectF(QPointF(x, y), QPointF(x, y)));
            form.update();
        } else if (handle == SurfaceCursorState::Center && shift.left()) {
            // The piece under the selection is cut out to follow the mouse.
            runGuarded([&] {
                if (!moveBitmap)
                    moveBitmap = std::make_unique<QImage>();
                // Copying comes first because deleteSelection paints these pixels white. If the
                // copy throws, the deletion is skipped and the picture stays as it was.
                form.copySelection(*moveBitmap);
                form.deleteSelection();
            });
        }
    }

    void mouseMove(DrawingSurface& form, float x, float y, ShiftState shift) const override
    {
        if (!form.organizerMode())
            return;
        if (!shift.left()) {
            followHandle(form, x, y);
            return;
        }
        // The edges are not put in order while dragging.
        QRectF s = form.singleImageSelectionRect();
        // Setting one edge of a QRectF leaves the opposite edge in place, so that edge is the
        // anchor. A drag from (10, 10) to (50, 40) spans those points; going on to (5, 5) leaves
        // left at 10 and right at 5.
        switch (form.cursorState()) {
        case SurfaceCursorState::None:
        case SurfaceCursorState::RightBottom:
            s.setRight(x);
            s.setBottom(y);
            break;
        case SurfaceCursorState::LeftTop:
            s.setLeft(x);
            s.setTop(y);
            break;
        case SurfaceCursorState::LeftBottom:
            s.setLeft(x);
            s.setBottom(y);
            break;
        case SurfaceCursorState::RightTop:
            s.setRight(x);
            s.setTop(y);
            break;
        case SurfaceCursorState::Top:
            s.setTop(y);
            break;
        case SurfaceCursorState::Bottom:
            s.setBottom(y);
            break;
        case SurfaceCursorState::Left:
            s.setLeft(x);
            break;
        case SurfaceCursorState::Right:
            s.setRight(x);
            break;
        case SurfaceCursorState::Center:
            s = movedTo(s, x, y);
            break;
        }
        form.setSingleImageSelectionRect(s);
        // This state keeps the selection visible but hides its handles until endDrag.
        form.setSingleImagePaintState(ImageSelectionState::SelectRectMove);
        form.update();
    }

    void mouseUp(DrawingSurface& form, float, float, ShiftState shift) const override
    {
        if (!form.organizerMode()) {
            returnToPagePicker(form);
            return;
        }
        endDrag(form, shift);
        // After a crossed drag, left and top become the smaller edges again, so that each handle
        // name matches its side at the next press.
        form.setSingleImageSelectionRect(form.singleImageSelectionRect().normalized());
        form.update();
    }
};

// The advert frame keeps 16:9; it is never cut out nor put in order.
class AdvertMode : public SurfaceModeHandler
{
public:
    void paint(DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& rect) const override
    {
        paintPicture(form, canvas, rect, true);
    }

    void mouseDown(DrawingSurface& form, float x, float y, ShiftState) const override
    {
        // A press off the handles hides the frame but keeps its rectangle; the next drag shows it
        // again.
        if (followHandle(form, x, y) == SurfaceCursorState::None) {
            form.setSingleImagePaintState(ImageSelectionState::None);
            form.update();
        }
    }

    void mouseMove(DrawingSurface& form, float x, float y, ShiftState shift) const override
    {
        if (!shift.left()) {
            followHandle(form, x, y);
            return;
        }
        form.setSingleImagePaintState(ImageSelectionState::SelectRectMove);
        QRectF s = form.singleImageSelectionRect();
        // Keeps the top left corner and moves the bottom: a width of 160 gives a height of 90.
        // widthFromHeight is the reverse and moves the right edge.
        const auto heightFromWidth = [&s] {
            s.setBottom(s.top() + s.width() * AdvertHeightPerWidth);
        };
        const auto widthFromHeight = [&s] {
            s.setRight(s.left() + s.height() / AdvertHeightPerWidth);
        };
        switch (form.cursorState()) {
        // No edge follows the mouse here; only the height is derived again from the width.
        case SurfaceCursorState::None:
            heightFromWidth();
            break;
        case SurfaceCursorState::LeftTop:
        case SurfaceCursorState::LeftBottom:
        case SurfaceCursorState::Left:
            // Corner handles act like the side handle: x sets the width and y is ignored, since
            // the ratio leaves one free dimension.
            s.setLeft(x);
            heightFromWidth();
            break;
        case SurfaceCursorState::RightTop:
        case SurfaceCursorState::RightBottom:
        case SurfaceCursorState::Right:
            s.setRight(x);
            heightFromWidth();
            break;
        case SurfaceCursorState::Top:
            s.setTop(y);
            widthFromHeight();
            break;
        case SurfaceCursorState::Bottom:
            s.setBottom(y);
            widthFromHeight();
            break;
        case SurfaceCursorState::Center:
            s = movedTo(s, x, y);
            break;
        }
        form.setSingleImageSelectionRect(s);
        form.update();
    }

    void mouseUp(DrawingSurface& form, float, float, ShiftState shift) const override
    {
        endDrag(form, shift);
        // The callback is optional, and it runs after endDrag has marked the frame as finished.
        if (surfaceMainWindowCalls.nextAdvert)
            surfaceMainWindowCalls.nextAdvert();
        form.update();
    }
};

} // namespace

// One handler serves all surfaces, which works because it has no fields of its own.
const SurfaceModeHandler& singleImageModeHandler()
{
    static const SingleImageMode handler;
    return handler;
}

const SurfaceModeHandler& advertModeHandler()
{
    static const AdvertMode handler;
    return handler;
}
