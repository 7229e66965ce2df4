#include "FMXModeHandlers.h"

#include "ResultSheet.h"

namespace {

// fptNone: a white surface that ignores the mouse.
class TEmptyMode : public TFMXModeHandler
{
public:
    void Paint(TFMXForm&, TSurfaceCanvas& Canvas, const QRectF&) const override
    {
        TFMXForm::PaintEmpty(Canvas);
    }
};

// fptViewQuestion: the surface paints nothing of its own.
class TViewQuestionMode : public TFMXModeHandler
{
public:
    void Paint(TFMXForm&, TSurfaceCanvas&, const QRectF&) const override {}
};

} // namespace

const TFMXModeHandler& FMXModeHandler(TFMXFormPaintType Mode)
{
    static const TEmptyMode empty;
    static const TViewQuestionMode viewQuestion;
    // Modes whose painters have not landed yet show the white surface.
    static const TEmptyMode notYetPainted;
    switch (Mode) {
    case fptNone:
        return empty;
    case fptViewQuestion:
        return viewQuestion;
    case fptShowResult:
        return ResultModeHandler();
    case fptTextItem:
    case fptSingleImage:
    case fptDocumentAnswerViewMode:
    case fptDocumentAnswerEditMode:
    case fptViewAdvert:
    case fptSingleFile:
    case fptSelectPage:
        return notYetPainted;
    }
    return empty;
}
