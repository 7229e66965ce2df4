#include "AnswerGrid.h"
#include "DrawingSurface.h"
#include "ExamTree.h"
#include "MessageTable.h"
#include "ReportWindow.h"
#include "ResultTranslate.h"
#include "TessarinUtils.h"

#include <QLabel>
#include <QStackedWidget>

// The question card of the report window: a question clicked on a result
// sheet, painted by the main window's three surfaces.

namespace {

constexpr int QuestionSurfaceCursor = 6;

void embed(DrawingSurface& surface, QWidget* panel)
{
    TessarinUtils::embedSurfaceInPanel(&surface, panel, false, QuestionSurfaceCursor, false);
}

// A header or footer line is shown only when it holds more than blanks.
void showLine(DrawingSurface* surface, QWidget* panel, const HeaderFooter* line)
{
    TextItem* text = line ? line->textItem() : nullptr;
    const bool shown = text && !AnswerGrid::isTrimmedEmpty(text->text());
    panel->setVisible(shown);
    if (!shown || !surface)
        return;
    surface->setPaintType(SurfacePaintType::TextItem);
    surface->setPaintObject(text);
    embed(*surface, panel);
}

// One page shows its first item, a picture or a file to play (a page
// without items shows an empty panel); several pages show the picker.
void showPages(DrawingSurface& surface, QWidget* panel, Question& question)
{
    const Body& body = *question.body();
    if (body.pages.isEmpty())
        return;
    if (body.pages.count() > 1) {
        surface.setPaintType(SurfacePaintType::SelectPage);
        surface.setPaintObject(&question);
    } else if (const Page& page = *body.pages.first(); page.items.isEmpty()) {
        surface.setPaintType(SurfacePaintType::None);
        surface.setPaintObject(nullptr);
    } else {
        PageItem* item = page.items.first();
        surface.setPaintType(item->itemType() == ItemType::Image ? SurfacePaintType::SingleImage
                                                                 : SurfacePaintType::SingleFile);
        surface.setPaintObject(item);
    }
    embed(surface, panel);
}

} // namespace

void ReportWindow::showQuestion(Question& question)
{
    m_questionShown = true;
    cardPanel->setCurrentWidget(cardQuestion);
    const QString subject = question.parent() ? question.parent()->name() : QString();
    panelQuestionTool->setText(
        formatText(resultLabel(rl::SubjectQuestionCaption), {subject, question.name()}));
    if (mainSurface)
        mainSurface->setPaintObject(&question);
    showLine(headerSurface, panelHeaderViewQuestion, question.header());
    showLine(footerSurface, panelFooterViewQuestion, question.footer());
    if (mainSurface)
        showPages(*mainSurface, panelPageViewQuestion, question);
}
