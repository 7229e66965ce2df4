#pragma once

#include "DrawingSurface.h"

// One mode of the drawing surface: its painter and its mouse handling. The
// surface dispatches to the handler of its current mode; a mode without
// mouse handling keeps the defaults, which do nothing.
class SurfaceModeHandler
{
public:
    virtual ~SurfaceModeHandler() = default;

    virtual void paint(DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& rect) const = 0;
    virtual void mouseDown(DrawingSurface& form, float x, float y, ShiftState shift) const {}
    virtual void mouseMove(DrawingSurface& form, float x, float y, ShiftState shift) const {}
    virtual void mouseUp(DrawingSurface& form, float x, float y, ShiftState shift) const {}
};

// The handler of a mode. A mode's painter plugs in here; a value outside
// the enumeration is handled as SurfacePaintType::None.
const SurfaceModeHandler& surfaceModeHandler(SurfacePaintType mode);
