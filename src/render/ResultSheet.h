#pragma once

#include "ResultSheetLayout.h"

class SurfaceModeHandler;

// The painter and mouse handling of the drawing surface's result mode: the
// sheet with the column under the pointer raised, or lowered while pressed;
// a click shows the question through the main window. The surface's public
// result methods (getResultHeight, exportResultImage, PaintResultOn...) use
// the same painter.
const SurfaceModeHandler& resultModeHandler();
