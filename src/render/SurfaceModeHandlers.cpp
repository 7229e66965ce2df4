/*
 * Maps each mode of the drawing surface to the one handler object that serves it. The two simplest
 * handlers are defined here and hold no data, since the surface to work on arrives with every
 * call; the others are fetched from functions declared in the included headers.
 */
#include "SurfaceModeHandlers.h"

#include "AnswerGridMode.h"
#include "ImageSelection.h"
#include "PagePicker.h"
#include "ResultSheet.h"
#include "TextItemMode.h"

namespace {

// SurfacePaintType::None: a white surface that ignores the mouse.
class EmptyMode : public SurfaceModeHandler
{
public:
    void paint(DrawingSurface&, SurfaceCanvas& canvas, const QRectF&) const override
    {
        DrawingSurface::paintEmpty(canvas);
    }
};

// SurfacePaintType::ViewQuestion: the surface paints nothing of its own.
class ViewQuestionMode : public SurfaceModeHandler
{
public:
    // The base declares paint as pure virtual, so even a mode that draws nothing must define it.
    void paint(DrawingSurface&, SurfaceCanvas&, const QRectF&) const override {}
};

} // namespace

const SurfaceModeHandler& surfaceModeHandler(SurfacePaintType mode)
{
    // Built on the first call and kept until the program ends, so returned references stay valid.
    static const EmptyMode empty;
    static const ViewQuestionMode viewQuestion;
    // Without a default case, a compiler that checks enumeration switches can report a mode that
    // was added but not handled here.
    switch (mode) {
    case SurfacePaintType::None:
        return empty;
    case SurfacePaintType::ViewQuestion:
        return viewQuestion;
    case SurfacePaintType::ShowResult:
        return resultModeHandler();
    case SurfacePaintType::AnswerViewMode:
        return answerViewModeHandler();
    case SurfacePaintType::AnswerEditMode:
        return answerEditModeHandler();
    case SurfacePaintType::SingleImage:
        return singleImageModeHandler();
    case SurfacePaintType::ViewAdvert:
        return advertModeHandler();
    case SurfacePaintType::TextItem:
        return textItemModeHandler();
    case SurfacePaintType::SingleFile:
        return singleFileModeHandler();
    case SurfacePaintType::SelectPage:
        return pagePickerModeHandler();
    }
    return empty;
}
