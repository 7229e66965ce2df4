/*
 * Maps between surface coordinates and picture pixels, finds the handle under the mouse, and cuts,
 * pastes and crops the picture of the shown item. An edit takes a copy of the decoded picture,
 * changes the pixels under the selection, stores the result as PNG in the item and puts it in a
 * cache of one picture. Clipping the selection relies on the area and picture size recorded by the
 * last paint.
 */
#include "ImageSelection.h"

#include "Errors.h"
#include "PageContent.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace ImageSelection {

double fitScale(const QSizeF& picture, const QSizeF& area)
{
    // A picture that fails this test reaches the area's size in at least one direction, so its
    // smaller ratio is at most 1. An 800 by 600 area shows a 1600 by 900 picture at min(0.5,
    // 0.667) = 0.5.
    if (picture.width() < area.width() && picture.height() < area.height())
        return 1.0;
    // Guards the divisions below, for example for a picture with no width but a large height.
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1.0;
    return std::min(area.width() / picture.width(), area.height() / picture.height());
}

// With the same 1600 by 900 picture in 800 by 600, the shown size is 800 by 450, from (0, 75) to
// (800, 525).
QRectF shownRect(const QSizeF& picture, const QSizeF& area)
{
    const double f = fitScale(picture, area);
    const double w = picture.width() * f;
    const double h = picture.height() * f;
    return QRectF(QPointF((area.width() - w) / 2, (area.height() - h) / 2),
                  QPointF((area.width() + w) / 2, (area.height() + h) / 2));
}

// The reverse of shownRect: takes off the centring margin, then divides by the scale. In that
// example (400, 300) becomes (800, 450). Points beside the picture give coordinates outside it, so
// callers have to clip.
QPointF screenPointToImagePoint(const QPointF& point, const QSizeF& area, const QSizeF& picture)
{
    const double f = fitScale(picture, area);
    return {(point.x() - (area.width() - picture.width() * f) / 2) / f,
            (point.y() - (area.height() - picture.height() * f) / 2) / f};
}

QRectF screenRectToImageRect(const QRectF& rect, const QSizeF& area, const QSizeF& picture)
{
    return QRectF(screenPointToImagePoint(rect.topLeft(), area, picture),
                  screenPointToImagePoint(rect.bottomRight(), area, picture));
}

// Works on the edges as stored, so with crossed edges LeftTop still lies at the stored left and
// top. Center and None both give the middle.
QPointF handlePoint(const QRectF& s, SurfaceCursorState handle)
{
    const double cx = (s.left() + s.right()) / 2;
    const double cy = (s.top() + s.bottom()) / 2;
    switch (handle) {
    case SurfaceCursorState::LeftTop:
        return {s.left(), s.top()};
    case SurfaceCursorState::LeftBottom:
        return {s.left(), s.bottom()};
    case SurfaceCursorState::RightTop:
        return {s.right(), s.top()};
    case SurfaceCursorState::RightBottom:
        return {s.right(), s.bottom()};
    case SurfaceCursorState::Top:
        return {cx, s.top()};
    case SurfaceCursorState::Bottom:
        return {cx, s.bottom()};
    case SurfaceCursorState::Left:
        return {s.left(), cy};
    case SurfaceCursorState::Right:
        return {s.right(), cy};
    case SurfaceCursorState::Center:
    case SurfaceCursorState::None:
        break;
    }
    return {cx, cy};
}

SurfaceCursorState selectionHitTest(const QRectF& selection, float x, float y)
{
    // The order decides where squares overlap. In an 8 by 8 selection the centre square covers the
    // corners as well, so a press there moves the selection instead of resizing it.
    static constexpr SurfaceCursorState Order[] = {
        SurfaceCursorState::Center,      SurfaceCursorState::LeftTop,
        SurfaceCursorState::LeftBottom,  SurfaceCursorState::RightTop,
        SurfaceCursorState::RightBottom, SurfaceCursorState::Top,
        SurfaceCursorState::Bottom,      SurfaceCursorState::Left,
        SurfaceCursorState::Right};
    for (SurfaceCursorState handle : Order) {
        const QPointF h = handlePoint(selection, handle);
        if (h.x() - HandleHitHalfSize <= x && x < h.x() + HandleHitHalfSize &&
            h.y() - HandleHitHalfSize <= y && y < h.y() + HandleHitHalfSize)
            return handle;
    }
    return SurfaceCursorState::None;
}

namespace {

// The content the cached picture was decoded from. Holding the bytes keeps
// their buffer alive, so the same buffer address means the same bytes.
struct DecodedPicture
{
    // QByteArray shares its buffer, and a writer detaches from a shared one, so changed content
    // gets another address while this copy is held.
    QByteArray content;
    QImage picture;
};

DecodedPicture& decoded()
{
    static DecodedPicture cache;
    return cache;
}

// Called after an edit too, so that the next paint need not decode the PNG just written.
void remember(const QByteArray& content, const QImage& picture)
{
    decoded() = {content, picture};
}

} // namespace

// The reference points into the single cache entry, so a call for other content replaces what it
// shows; take a copy to keep the picture.
const QImage& decodedPicture(const MediaItem& item)
{
    DecodedPicture& cache = decoded();
    const QByteArray& content = item.content();
    // Comparing address and size costs the same for any content length. Unreadable content is
    // remembered with its null picture, so it is not decoded again at every paint.
    if (cache.content.constData() != content.constData() ||
        cache.content.size() != content.size()) {
        QImage picture = QImage::fromData(content);
        // QPainter cannot paint on indexed formats, and the edits below paint on copies of this
        // picture.
        if (!picture.isNull())
            picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        remember(content, picture);
    }
    return cache.picture;
}

} // namespace ImageSelection

using namespace ImageSelection;

namespace {

// The intersection of two rectangles given by their edges; crossed edges
// overlap nothing. Empty (0, 0, 0, 0) when they do not overlap.
QRectF overlap(const QRectF& a, const QRectF& b)
{
    const double left = std::max(a.left(), b.left());
    const double top = std::max(a.top(), b.top());
    const double right = std::min(a.right(), b.right());
    const double bottom = std::min(a.bottom(), b.bottom());
    // Rectangles that merely touch count as not overlapping.
    if (left >= right || top >= bottom)
        return {};
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRect roundedRect(const QRectF& r)
{
    // Rounds the edges and derives the size from them: 1.4 to 3.6 becomes 1 to 4, three pixels,
    // where rounding the width of 2.2 would give two. Halves go to the even number in the default
    // rounding mode.
    const int left = int(std::nearbyint(r.left()));
    const int top = int(std::nearbyint(r.top()));
    return QRect(QPoint(left, top), QSize(int(std::nearbyint(r.right())) - left,
                                          int(std::nearbyint(r.bottom())) - top));
}

ImageItem& pictureItem(const DrawingSurface& form)
{
    ImageItem* item = form.paintObject().as<ImageItem>();
    if (!item)
        throw InvalidCastError(QStringLiteral("The surface shows no picture."));
    return *item;
}

// A working copy of the item's picture; raises ConvertError for content
// that is no picture, so that an edit never replaces it with an empty one.
QImage editablePicture(const ImageItem& item)
{
    const QImage& picture = decodedPicture(item);
    if (picture.isNull())
        throw ConvertError(QStringLiteral("The picture cannot be read."));
    // The copy shares its pixels with the cache until a painter writes to it; then it detaches,
    // and the cached picture keeps matching the stored content.
    return picture;
}

// The part of the picture under the selection, in whole picture pixels.
QRect selectedPixels(const DrawingSurface& form, const QImage& picture)
{
    // A 1600 by 900 picture on an 800 by 600 surface maps the selection (100, 175) to (300, 275)
    // onto the pixels (200, 200) to (600, 400). The result is empty if the selection misses the
    // picture or rounds to no pixel.
    const QRectF mapped = screenRectToImageRect(form.singleImageSelectionRect(),
                                                QSizeF(form.size()), QSizeF(picture.size()));
    return roundedRect(overlap(mapped, QRectF(picture.rect()))) & picture.rect();
}

QByteArray pngOf(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        throw ConvertError(QStringLiteral("The picture cannot be saved as PNG."));
    return bytes;
}

// Every edit stores the picture as PNG, replacing the whole content.
void storePicture(DrawingSurface& form, ImageItem& item, const QImage& picture)
{
    // Encoding happens before the content is replaced, so a failure in pngOf leaves the item
    // unchanged.
    item.setContent(pngOf(picture));
    // The item's own content is remembered, not the local bytes, because decodedPicture compares
    // the buffer address.
    remember(item.content(), picture);
    form.update();
}

} // namespace

void DrawingSurface::createCopyBitmap()
{
    // Both start as null images, so a reader has to test isNull as well as the pointer, as
    // paintSelection does.
    copyBitmap = std::make_unique<QImage>();
    moveBitmap = std::make_unique<QImage>();
}

void DrawingSurface::destroyCopyBitmap()
{
    copyBitmap.reset();
    moveBitmap.reset();
}

void DrawingSurface::normalizeSelectionRect()
{
    // Clips to the picture as last painted. A selection beside it, or one with crossed edges,
    // becomes (0, 0, 0, 0).
    const QRectF shown = shownRect(QSizeF(imageBoundsRect.size()), shownAreaRect.size());
    m_singleImageSelectionRect = overlap(m_singleImageSelectionRect, shown);
}

void DrawingSurface::copySelection(QImage& bitmap)
{
    normalizeSelectionRect();
    const QImage picture = editablePicture(pictureItem(*this));
    const QRect pixels = selectedPixels(*this, picture);
    // An empty selection gives a null image, which paintSelection does not draw.
    bitmap = pixels.isEmpty() ? QImage() : picture.copy(pixels);
}

void DrawingSurface::deleteSelection()
{
    normalizeSelectionRect();
    ImageItem& item = pictureItem(*this);
    QImage picture = editablePicture(item);
    const QRect pixels = selectedPixels(*this, picture);
    if (!pixels.isEmpty()) {
        // The inner block ends the painter before the picture is encoded.
        QPainter painter(&picture);
        painter.fillRect(pixels, Qt::white);
    }
    storePicture(*this, item, picture);
}

void DrawingSurface::pasteImage(const QImage& bitmap)
{
    ImageItem& item = pictureItem(*this);
    QImage picture = editablePicture(item);
    // Only the top left corner of the selection counts: the bitmap goes in at its own size in
    // picture pixels, and what reaches past the picture is cut off.
    const QPointF at = screenPointToImagePoint(m_singleImageSelectionRect.topLeft(), QSizeF(size()),
                                               QSizeF(picture.size()));
    if (!bitmap.isNull()) {
        QPainter painter(&picture);
        // Transparent parts of the bitmap let the picture show through.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPoint(int(std::nearbyint(at.x())), int(std::nearbyint(at.y()))), bitmap);
    }
    storePicture(*this, item, picture);
}

// Returns the framed part as PNG and leaves the item as it is. The frame is clipped to the
// picture, so where it reaches past the edge the result is smaller than the frame.
QByteArray DrawingSurface::generateAdvertNormalize()
{
    const QImage picture = editablePicture(pictureItem(*this));
    const QRect pixels = selectedPixels(*this, picture);
    if (pixels.isEmpty())
        throw Exception(QStringLiteral("The frame does not cover any part of the picture."));
    return pngOf(picture.copy(pixels));
}
