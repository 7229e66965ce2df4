/*
 * Shows a play symbol for a media item and a row of numbered cells for choosing a page of a
 * question, and handles the mouse for both. Painting stores the rectangles that the mouse handlers
 * test, so hits follow the layout painted last. Picking a page makes its first item the paint
 * object and switches the surface to that item's mode. returnToPagePicker leads back on a later
 * release, and the shared flag pagePicked keeps the release of the picking press from doing so.
 */
#include "PagePicker.h"

#include "ExamTree.h"
#include "ResultTranslate.h"
#include "SurfaceModeHandlers.h"

namespace {

constexpr AlphaColor Grey = 0xFF808080u;

// Indexed by the result language, so the order has to match that index. The first entry is also
// the fallback of pagePickerCaption.
constexpr const char* PagePickerCaptions[ResultLanguageCount] = {
    "Select to view", "Baxmaq üçün seçin", "Выберите для просмотра", "Görüntülemek için seçin"};

// Play symbol states.
constexpr quint8 NoContent = 0;
// The mouse handlers switch between this state and the two below; NoContent is set and lifted by
// paint.
constexpr quint8 Normal = 1;
constexpr quint8 Hovered = 2;
constexpr quint8 Pressed = 3;

// Right and bottom edges are outside, so a point on the border of two adjacent cells belongs to
// one of them, and an empty rectangle holds nothing.
bool holds(const QRectF& r, float x, float y)
{
    return r.left() <= x && x < r.right() && r.top() <= y && y < r.bottom();
}

// The margin around the symbol, by its state: a hovered symbol grows, a
// pressed one shrinks.
double symbolMargin(quint8 state)
{
    // The fraction is taken off each side. Of a width of 800, the normal 0.4 leaves 160, hovered
    // leaves 200 and pressed leaves 120.
    switch (state) {
    case Hovered:
        return 0.375;
    case Pressed:
        return 0.425;
    default:
        return 0.4;
    }
}

class SingleFileMode : public SurfaceModeHandler
{
public:
    void paint(DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& rect) const override
    {
        CanvasScene scene(canvas);
        if (!scene)
            return;
        form.applyDrawScale(canvas);
        canvas.clear(claWhite);
        // A text or any other item that is no medium has nothing to play:
        // a white page.
        const MediaItem* item = form.paintObject().as<MediaItem>();
        if (!item) {
            // In this state presses and moves are ignored, so a rectangle left from an earlier
            // item cannot react.
            playButtonState = NoContent;
            return;
        }
        QString symbol = QStringLiteral("▶");
        if (item->content().isEmpty()) {
            playButtonState = NoContent;
            symbol = QStringLiteral("∅");
        } else if (playButtonState == NoContent) {
            // Only NoContent is replaced; Hovered and Pressed have to survive the repaint that
            // they asked for.
            playButtonState = Normal;
        }
        const double q = symbolMargin(playButtonState);
        // An 800 by 600 area at the origin gives (320, 240) to (480, 360) in the normal state. The
        // area that reacts to the mouse grows and shrinks with the symbol.
        playButtonRect = rect.adjusted(rect.width() * q, rect.height() * q, -rect.width() * q,
                                       -rect.height() * q);
        canvas.fillColor = claBlack;
        canvas.font.size = float(playButtonRect.height());
        canvas.fillText(playButtonRect, symbol, false, 1.0f, TextAlign::Center, TextAlign::Center);
    }

    void mouseDown(DrawingSurface& form, float x, float y, ShiftState) const override
    {
        if (playButtonState == NoContent)
            return;
        playButtonState = holds(playButtonRect, x, y) ? Pressed : Normal;
        form.update();
    }

    void mouseMove(DrawingSurface& form, float x, float y, ShiftState) const override
    {
        if (playButtonState == NoContent)
            return;
        // The buttons are not looked at, so a move after the press replaces Pressed, and the
        // release then no longer plays.
        playButtonState = holds(playButtonRect, x, y) ? Hovered : Normal;
        form.update();
    }

    void mouseUp(DrawingSurface& form, float, float, ShiftState) const override
    {
        // Playing starts on release and only from Pressed. The item is looked up again because the
        // paint object is not kept between the events.
        if (playButtonState == Pressed) {
            playButtonState = Normal;
            form.update();
            if (const MediaItem* item = form.paintObject().as<MediaItem>())
                item->playMediaStream();
        } else if (!form.organizerMode()) {
            // Reached for a release that does not play, including one on an item without content.
            returnToPagePicker(form);
        }
    }
};

// The cells of the picker: adjacent squares of half the smaller of the
// strip's height and its width per page, centred across the strip.
QList<QRectF> pageCells(const QRectF& strip, int pages)
{
    QList<QRectF> cells;
    if (pages <= 0)
        return cells;
    // A strip of 800 by 300 with 4 pages gives s = 0.5 * min(200, 300) = 100, and the row starts
    // at x = 200. The check above keeps zero pages from being a divisor.
    const double s = 0.5 * std::min(strip.width() / pages, strip.height());
    double x = (strip.width() - pages * s) / 2 + strip.left();
    for (int p = 0; p < pages; ++p, x += s)
        cells.append(QRectF(x, strip.top(), s, s));
    return cells;
}

// Pages count from 1, so 0 can stand for no page.
int pageAt(float x, float y)
{
    for (qsizetype i = 0; i < pageHitRects.size(); ++i)
        if (holds(pageHitRects.at(i), x, y))
            return int(i + 1);
    return 0;
}

// Types without a mode of their own here get None.
SurfacePaintType modeForItem(const PageItem& item)
{
    switch (item.itemType()) {
    case ItemType::Image:
        return SurfacePaintType::SingleImage;
    case ItemType::File:
        return SurfacePaintType::SingleFile;
    default:
        return SurfacePaintType::None;
    }
}

class PagePickerMode : public SurfaceModeHandler
{
public:
    void paint(DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& rect) const override
    {
        CanvasScene scene(canvas);
        if (!scene)
            return;
        form.applyDrawScale(canvas);
        DrawingSurface::prepareCanvas(canvas, rect);
        const Question* question = form.paintObject().as<Question>();
        // Without a question there are no pages: the caption is still painted and the hit
        // rectangles become empty.
        const int pages = question ? int(question->body()->pages.count()) : 0;
        const double h = rect.height();
        // The caption takes the top quarter and the strip the middle half. At a height of 600 that
        // is 0 to 150 and 150 to 450, with a font size of 37.5.
        const QRectF captionArea(rect.left(), rect.top(), rect.width(), h / 4);
        const QRectF strip(rect.left(), rect.top() + h / 4, rect.width(), h / 2);
        // The frame of prepareCanvas goes again.
        canvas.clear(claWhite);
        canvas.fillColor = claBlack;
        canvas.font.size = float(captionArea.height() * 0.25);
        canvas.fillText(captionArea, pagePickerCaption(), false, 1.0f, TextAlign::Center,
                        TextAlign::Center);
        pageHitRects = pageCells(strip, pages);
        for (int p = 1; p <= pages; ++p) {
            const QRectF& cell = pageHitRects.at(p - 1);
            const bool hovered = p == pageHover;
            // The pressed page loses its grey while the button is down, but keeps the full size of
            // a hovered one.
            const AlphaColor fill = hovered && p != pagePressed ? Grey : claWhite;
            const double size = hovered ? cell.width() : 0.9 * cell.width();
            DrawingSurface::drawCell(canvas, cell, QString::number(p).front(), false, float(size),
                                     claBlack, fill);
        }
    }

    void mouseDown(DrawingSurface& form, float x, float y, ShiftState) const override
    {
        // Cleared first, so that a press beside the cells does not leave the flag of an earlier
        // pick.
        pagePicked = false;
        const int page = pageAt(x, y);
        Question* question = form.paintObject().as<Question>();
        if (!page || !question)
            return;
        pagePressed = page;
        // Picking can change the mode during the press, and the release then goes to the new
        // mode's handler. The flag tells returnToPagePicker to ignore that release.
        pagePicked = true;
        Body& body = *question->body();
        // The cells date from the last paint, so the page is checked against the present count
        // before it is used as an index.
        if (page > body.pages.count())
            return;
        // Cells count pages from 1, the body from 0.
        body.currentPageIndex = page - 1;
        const Page& picked = *body.pages.at(page - 1);
        // A page without items changes only the current page.
        if (!picked.items.isEmpty()) {
            PageItem* item = picked.items.at(0);
            form.setPaintObject(item);
            form.setPaintType(modeForItem(*item));
        }
        form.update();
    }

    void mouseMove(DrawingSurface& form, float x, float y, ShiftState) const override
    {
        // Off the cells the last hovered page keeps its highlight.
        if (const int page = pageAt(x, y))
            pageHover = page;
        form.update();
    }

    void mouseUp(DrawingSurface& form, float, float, ShiftState) const override
    {
        pagePressed = 0;
        form.update();
    }
};

} // namespace

QString pagePickerCaption()
{
    // An index outside the table falls back to the first caption.
    const int language = resultLanguageIndex >= 0 && resultLanguageIndex < ResultLanguageCount
                             ? resultLanguageIndex
                             : 0;
    return QString::fromUtf8(PagePickerCaptions[language]);
}

void returnToPagePicker(DrawingSurface& form)
{
    // A question with a single page has nothing to choose, so its item stays on the surface.
    if (clickedResultQuestion && clickedResultQuestion->body()->pages.count() > 1 && !pagePicked) {
        form.setPaintType(SurfacePaintType::SelectPage);
        form.setPaintObject(clickedResultQuestion);
        form.update();
    }
    // The flag holds for one release: the release of the picking press clears it here, and the
    // next click returns to the picker.
    pagePicked = false;
}

const SurfaceModeHandler& singleFileModeHandler()
{
    static const SingleFileMode handler;
    return handler;
}

// The handler has no fields; hover, press and cell positions are shared variables, so one object
// is enough.
const SurfaceModeHandler& pagePickerModeHandler()
{
    static const PagePickerMode handler;
    return handler;
}
