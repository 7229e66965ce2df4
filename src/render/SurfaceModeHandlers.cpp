#include "SurfaceModeHandlers.h"

#include "ResultSheet.h"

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
    void paint(DrawingSurface&, SurfaceCanvas&, const QRectF&) const override {}
};

} // namespace

const SurfaceModeHandler& surfaceModeHandler(SurfacePaintType mode)
{
    static const EmptyMode empty;
    static const ViewQuestionMode viewQuestion;
    // Modes whose painters have not landed yet show the white surface.
    static const EmptyMode notYetPainted;
    switch (mode) {
    case SurfacePaintType::None:
        return empty;
    case SurfacePaintType::ViewQuestion:
        return viewQuestion;
    case SurfacePaintType::ShowResult:
        return resultModeHandler();
    case SurfacePaintType::TextItem:
    case SurfacePaintType::SingleImage:
    case SurfacePaintType::AnswerViewMode:
    case SurfacePaintType::AnswerEditMode:
    case SurfacePaintType::ViewAdvert:
    case SurfacePaintType::SingleFile:
    case SurfacePaintType::SelectPage:
        return notYetPainted;
    }
    return empty;
}
