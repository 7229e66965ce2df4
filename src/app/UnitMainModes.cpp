// The main window's five modes and the layout that follows the window size.
#include "UnitMain.h"

#include "AppCursors.h"
#include "ExamManagerCard.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "StartCard.h"
#include "UnitFMX_Form.h"
#include "UnitTessarinCloud.h"

#include "ExamTree.h"

#include <QStackedWidget>

void TFormMain::SetTQMode(TTQMode value)
{
    if (ButtonGroupStart->isVisible())
        ButtonGroupStart->hide();
    fTQMode = value;
    switch (value) {
    case tqmStart:
        SetDatabaseModes(false);
        ShowCard(CardStart);
        CenterStartButtons();
        ButtonGroupStart->show();
        break;
    case tqmDesigner:
        SetDatabaseModes(false);
        ShowCard(CardDesigner);
        break;
    case tqmQuestionBases:
        SetDatabaseModes(true);
        ShowCard(CardQuestionBases);
        break;
    case tqmGroups:
        SetDatabaseModes(false);
        ShowCard(CardGroups);
        break;
    case tqmExamManager:
        SetDatabaseModes(false);
        ShowCard(CardExamManager);
        break;
    }
}

// A mode's card is refreshed under the busy cursor before it is shown; when
// the refresh fails the card stays hidden.
void TFormMain::ShowCard(TModeCard* Card)
{
    if (Card == CardGroups || Card == CardExamManager) {
        TScreenCursorGuard busy(crBusy);
        Card->Refresh();
    }
    CardPanel->setCurrentWidget(Card);
}

void TFormMain::CenterStartButtons()
{
    ButtonGroupStart->move((CardStart->width() - ButtonGroupStart->width()) / 2,
                           (CardPanel->height() - ButtonGroupStart->height()) / 2);
}

void TFormMain::SetDatabaseModes(bool value)
{
    for (TFMXForm* surface : {FMXForm.data(), FMXFormHeader.data(), FMXFormFooter.data()}) {
        if (surface)
            surface->SetDatabaseMode(value);
    }
}

bool TFormMain::DatabaseMode() const
{
    return FMXForm && FMXForm->DatabaseMode();
}

void TFormMain::ActionDesignerExecute()
{
    SetTQMode(CurrentProject ? tqmDesigner : tqmStart);
}

void TFormMain::ActionQuestionBasesExecute()
{
    if (IsOpenedBase())
        SetTQMode(tqmQuestionBases);
    else
        Prompts().ShowMessage(MessageText(msg::NoCurrentQuestionBase));
}

void TFormMain::ActionGroupsExecute()
{
    SetTQMode(tqmGroups);
}

void TFormMain::ActionExamManagerExecute()
{
    if (TVorvelCloud::IsGoServiceAvailable())
        SetTQMode(tqmExamManager);
}

void TFormMain::FormResize()
{
    if (CardPanel->currentWidget() == CardStart)
        SetTQMode(tqmStart);
    (DatabaseMode() ? CardQuestionBases : CardDesigner)->WindowResized();
}
