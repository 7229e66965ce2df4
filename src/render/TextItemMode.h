#pragma once

class SurfaceModeHandler;

// The painter of the mode TextItem: one text item, a single line shrunk
// uniformly until it fits the surface.
const SurfaceModeHandler& textItemModeHandler();
