// The main window's five modes and the layout that follows the window size.
#include "MainWindow.h"

#include "AppCursors.h"
#include "CloudClient.h"
#include "DrawingSurface.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "StartCard.h"
#include "designer/DesignerCard.h"
#include "manager/ExamManagerCard.h"
#include "questionbase/QuestionBaseCard.h"

#include "ExamTree.h"

#include <QStackedWidget>

// Mode changes pass through setMode, which hides the start buttons, records the mode, sets the
// question base flag on the surfaces and then brings up the card. That flag is also the state
// questionBaseMode reads back, and it decides which card receives the surfaces' keys and the
// resize notice. The menu handlers check what their mode needs before they call setMode.
void MainWindow::setMode(Mode value)
{
    if (buttonGroupStart->isVisible())
        buttonGroupStart->hide();
    m_mode = value;
    switch (value) {
    case Mode::Start:
        setQuestionBaseModes(false);
        showCard(cardStart);
        centerStartButtons();
        buttonGroupStart->show();
        break;
    case Mode::Designer:
        setQuestionBaseModes(false);
        showCard(cardDesigner);
        break;
    case Mode::QuestionBases:
        setQuestionBaseModes(true);
        showCard(cardQuestionBases);
        break;
    case Mode::Groups:
        setQuestionBaseModes(false);
        showCard(cardGroups);
        break;
    case Mode::ExamManager:
        setQuestionBaseModes(false);
        showCard(cardExamManager);
        break;
    }
}

// A mode's card is refreshed under the busy cursor before it is shown; when
// the refresh fails the card stays hidden.
void MainWindow::showCard(ModeCard* card)
{
    if (card == cardGroups || card == cardExamManager) {
        ScreenCursorGuard busy(crBusy);
        card->refresh();
    }
    cardPanel->setCurrentWidget(card);
}

void MainWindow::centerStartButtons()
{
    // Half the spare room goes on each side: a group 400 wide on a card 1280 wide is placed at
    // 440.
    buttonGroupStart->move((cardStart->width() - buttonGroupStart->width()) / 2,
                           (cardPanel->height() - buttonGroupStart->height()) / 2);
}

void MainWindow::setQuestionBaseModes(bool value)
{
    // Surfaces that do not exist are skipped; without the main surface questionBaseMode answers
    // false.
    for (DrawingSurface* surface :
         {mainSurface.data(), headerSurface.data(), footerSurface.data()}) {
        if (surface)
            surface->setQuestionBaseMode(value);
    }
}

bool MainWindow::questionBaseMode() const
{
    return mainSurface && mainSurface->questionBaseMode();
}

void MainWindow::showDesigner()
{
    // Without an open project there is nothing to design, so the start card is shown instead.
    setMode(currentProject ? Mode::Designer : Mode::Start);
}

void MainWindow::showQuestionBases()
{
    if (isOpenedBase())
        setMode(Mode::QuestionBases);
    else
        prompts().showMessage(messageText(msg::NoCurrentQuestionBase));
}

void MainWindow::showGroups()
{
    setMode(Mode::Groups);
}

void MainWindow::showExamManager()
{
    if (CloudClient::isGoServiceAvailable())
        setMode(Mode::ExamManager);
}

void MainWindow::newQuestionBase()
{
    cardQuestionBases->createQuestionBase();
}

void MainWindow::openQuestionBaseFromDialog()
{
    cardQuestionBases->openQuestionBaseFromDialog();
}

void MainWindow::followResize()
{
    // Entering the start mode again recentres its buttons for the new size. The designer card is
    // told of the resize in every mode but the question base one, even while another card is
    // shown.
    if (cardPanel->currentWidget() == cardStart)
        setMode(Mode::Start);
    (questionBaseMode() ? static_cast<ModeCard*>(cardQuestionBases) : cardDesigner)
        ->windowResized();
}
