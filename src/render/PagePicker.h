#pragma once

#include <QString>

class DrawingSurface;
class SurfaceModeHandler;

// The page picker of a question with several pages (mode SelectPage), and
// the play symbol of a media page (mode SingleFile).

// The picker's caption in resultLanguageIndex.
QString pagePickerCaption();

const SurfaceModeHandler& singleFileModeHandler();
const SurfaceModeHandler& pagePickerModeHandler();

// A click on a page picked from the picker, in a surface not used for
// editing: back to the picker of clickedResultQuestion, unless this is the
// release of the click that picked the page.
void returnToPagePicker(DrawingSurface& form);
