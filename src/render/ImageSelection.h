#pragma once

#include "DrawingSurface.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

class MediaItem;
class SurfaceModeHandler;

// How the single-image and advert modes place a picture and its selection
// on the surface. A picture is shown centred and shrunk to fit, never
// enlarged.
namespace ImageSelection {

inline constexpr float HandleHitHalfSize = 5.0f;
inline constexpr float HandleDrawHalfSize = 3.0f;

// 1.0 for a picture narrower and lower than the area; otherwise the smaller
// of the width and height ratios.
double fitScale(const QSizeF& picture, const QSizeF& area);
// Where the picture stands in an area starting at the origin.
QRectF shownRect(const QSizeF& picture, const QSizeF& area);
QPointF screenPointToImagePoint(const QPointF& point, const QSizeF& area, const QSizeF& picture);
// Both corners mapped; crossed edges stay crossed.
QRectF screenRectToImageRect(const QRectF& rect, const QSizeF& area, const QSizeF& picture);
// The point of a handle of the selection.
QPointF handlePoint(const QRectF& selection, SurfaceCursorState handle);
// The first handle whose square of half-size 5 holds the point, the centre
// first; None when no handle does. The squares are half-open: a point 5
// units left of a handle hits it, 5 units right does not.
SurfaceCursorState selectionHitTest(const QRectF& selection, float x, float y);

// The picture of an item's content, decoded once and kept until the
// content changes: pictures reach 128 MiB and are painted at every step of
// a drag. A null image for content that is no picture.
const QImage& decodedPicture(const MediaItem& item);

} // namespace ImageSelection

// The painters and mouse handling of the modes SingleImage and ViewAdvert.
const SurfaceModeHandler& singleImageModeHandler();
const SurfaceModeHandler& advertModeHandler();
