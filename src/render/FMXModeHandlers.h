#pragma once

#include "UnitFMX_Form.h"

// One mode of the drawing surface: its painter and its mouse handling. The
// surface dispatches to the handler of its current mode; a mode without
// mouse handling keeps the defaults, which do nothing.
class TFMXModeHandler
{
public:
    virtual ~TFMXModeHandler() = default;

    virtual void Paint(TFMXForm& Form, TSurfaceCanvas& Canvas, const QRectF& ARect) const = 0;
    virtual void MouseDown(TFMXForm& Form, float X, float Y, TShiftState Shift) const {}
    virtual void MouseMove(TFMXForm& Form, float X, float Y, TShiftState Shift) const {}
    virtual void MouseUp(TFMXForm& Form, float X, float Y, TShiftState Shift) const {}
};

// The handler of a mode. A mode's painter plugs in here; a value outside
// the enumeration is handled as fptNone.
const TFMXModeHandler& FMXModeHandler(TFMXFormPaintType Mode);
