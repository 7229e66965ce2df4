/*
 * Shows the uploaded exams as a tree and, beside it, a card for the exam in focus: one for an
 * active exam, another for an inactive one. The tree's current row drives the card, and actions on
 * an exam find it through focusedExam(). Uploading, replacing, removing and switching an exam on
 * or off go through the publisher, while the duration is written through the data module.
 * Refreshing rebuilds the tree and drops the focus, so code that wants to stay on an exam keeps
 * its id and focuses it again afterwards.
 */
#include "ExamManagerCard.h"

#include "AppCursors.h"
#include "DataModule.h"
#include "DurationEdit.h"
#include "MessageTable.h"
#include "ParticipantsPanel.h"
#include "Prompts.h"
#include "TicketsWindow.h"
#include "TranslateWindow.h"
#include "UploadExamManager.h"
#include "UploadExamsModel.h"
#include "widgets/TessarinApplication.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/WidgetParts.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int PanelUploadedExamsWidth = 294;
// An exam shorter than five minutes cannot be activated.
constexpr qint32 MinimumActiveDuration = 300;
// The switch's colour: white when on, the inactive look of a border when off.
const QColor SwitchOnColor(Qt::white);
const QColor SwitchOffColor(0xB4, 0xB4, 0xB4);

DurationEdit* newDurationEditor(QWidget* parent, const QString& objectName)
{
    auto* editor = new DurationEdit(parent);
    editor->setObjectName(objectName);
    return editor;
}

// Read-only editors show the window's background, so that nobody tries to
// type into them.
void showAsReadOnly(QWidget* editor)
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    editor->setPalette(palette);
    // Leaves the editor out of the Tab order, while a click still reaches it, so its text can be
    // selected and copied.
    editor->setFocusPolicy(Qt::ClickFocus);
}

// The editors show whole minutes of a duration in seconds.
int durationMinutes(qint32 duration)
{
    // Leftover seconds are dropped: 5430 seconds give 90 minutes, shown as "01:30".
    return duration / 60;
}

} // namespace

ExamManagerCard::ExamManagerCard(const qint64& userId, QWidget* parent)
    : ModeCard(parent), m_userId(userId)
{
    setObjectName(QStringLiteral("examManagerCard"));
    createPanelUploadedExams();
    cardPanelExamManager = new QStackedWidget(this);
    cardPanelExamManager->setObjectName(QStringLiteral("cardPanelExamManager"));
    createCardActiveExams();
    createCardNonActiveExams();
    cardPanelExamManager->addWidget(cardActiveExams);
    cardPanelExamManager->addWidget(cardNonActiveExams);
    // No exam has the focus yet; showFocusedExam() shows the stack once one does.
    cardPanelExamManager->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panelUploadedExams);
    layout->addWidget(cardPanelExamManager, 1);
    // Takes the free width while the card stack is hidden, which keeps the tree panel at the left
    // edge. With the stack visible, its stretch of 1 wins over this 0.
    layout->addStretch(0);

    // The publisher reaches back into the card through these two callbacks. They are set before
    // the actions are connected, so they are in place when an action first runs.
    m_publisher.refresh = [this] { refreshUploadedExams(); };
    m_publisher.hideExamCard = [this] { cardPanelExamManager->hide(); };
    connectHandlers();
    // Comes last because it writes to widgets from each of the create methods.
    setCaptions();
}

void ExamManagerCard::createPanelUploadedExams()
{
    panelUploadedExams = new QWidget(this);
    panelUploadedExams->setObjectName(QStringLiteral("panelUploadedExams"));
    panelUploadedExams->setFixedWidth(PanelUploadedExamsWidth);

    // The texts given here and below are replaced by setCaptions() at the end of the constructor.
    actionAddExamToUpload = newToolAction(this, QStringLiteral("actionAddExamToUpload"),
                                          QStyle::SP_ArrowUp, QStringLiteral("Upload"));
    actionRemoveExamFromUpload = newToolAction(this, QStringLiteral("actionRemoveExamFromUpload"),
                                               QStyle::SP_TrashIcon, QStringLiteral("Remove"));
    actionReplaceUploadExam = newToolAction(this, QStringLiteral("actionReplaceUploadExam"),
                                            QStyle::SP_FileLinkIcon, QStringLiteral("Replace"));
    actionRefreshUploadExams = newToolAction(this, QStringLiteral("actionRefreshUploadExams"),
                                             QStyle::SP_BrowserReload, QStringLiteral("Refresh"));
    actionTickets = newToolAction(this, QStringLiteral("actionTickets"),
                                  QStyle::SP_FileDialogDetailedView, QStringLiteral("Tickets"));

    actionToolBarExamManager = new QToolBar(panelUploadedExams);
    actionToolBarExamManager->setObjectName(QStringLiteral("actionToolBarExamManager"));
    actionToolBarExamManager->addActions({actionAddExamToUpload, actionRemoveExamFromUpload,
                                          actionReplaceUploadExam, actionRefreshUploadExams,
                                          actionTickets});

    uploadExamsTree = new QTreeView(panelUploadedExams);
    uploadExamsTree->setObjectName(QStringLiteral("uploadExamsTree"));
    uploadExamsTree->setHeaderHidden(true);
    // Several rows can be selected, but focusedExam() looks at the current row alone, so the
    // actions that need an exam work on that one.
    uploadExamsTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    uploadExamsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    uploadExamsModel = new UploadExamsModel(uploadExamsTree);
    uploadExamsTree->setModel(uploadExamsModel);
    uploadExamsTree->expandAll();

    auto* layout = new QVBoxLayout(panelUploadedExams);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(actionToolBarExamManager);
    layout->addWidget(uploadExamsTree, 1);
}

void ExamManagerCard::createCardActiveExams()
{
    cardActiveExams = new QWidget(cardPanelExamManager);
    cardActiveExams->setObjectName(QStringLiteral("cardActiveExams"));

    panelActiveExam = new QWidget(cardActiveExams);
    panelActiveExam->setObjectName(QStringLiteral("panelActiveExam"));
    labelActiveExam = newTitleLabel(panelActiveExam);
    labelNameOfActiveExam = new QLabel(panelActiveExam);
    editNameOfActiveExam = new QLineEdit(panelActiveExam);
    editNameOfActiveExam->setObjectName(QStringLiteral("editNameOfActiveExam"));
    editNameOfActiveExam->setReadOnly(true);
    showAsReadOnly(editNameOfActiveExam);
    labelDurationOfActiveExam = new QLabel(panelActiveExam);
    timeEditDurationOfActiveExam =
        newDurationEditor(panelActiveExam, QStringLiteral("timeEditDurationOfActiveExam"));
    timeEditDurationOfActiveExam->setReadOnly(true);
    showAsReadOnly(timeEditDurationOfActiveExam);
    actionDeactivateExam = new QAction(this);
    actionDeactivateExam->setObjectName(QStringLiteral("actionDeactivateExam"));
    buttonDoNonActive = new QPushButton(panelActiveExam);
    buttonDoNonActive->setObjectName(QStringLiteral("buttonDoNonActive"));
    // The button only triggers the action, so the work is connected once, to the action, in
    // connectHandlers().
    connect(buttonDoNonActive, &QPushButton::clicked, actionDeactivateExam, &QAction::trigger);

    auto* fields = new QFormLayout(panelActiveExam);
    fields->addRow(labelActiveExam);
    fields->addRow(labelNameOfActiveExam, editNameOfActiveExam);
    fields->addRow(labelDurationOfActiveExam, timeEditDurationOfActiveExam);
    fields->addRow(buttonDoNonActive);

    panelExaminers = new ParticipantsPanel(m_userId, cardActiveExams);
    // Evaluated anew at each call, so the panel gets the exam in focus at that moment. The result
    // is 0 when no exam has the focus or the focused one is not active.
    panelExaminers->activeExamId = [this] {
        const UploadExam* exam = focusedExam();
        return exam && exam->active ? exam->id : 0;
    };
    auto* layout = new QVBoxLayout(cardActiveExams);
    layout->addWidget(panelActiveExam);
    layout->addWidget(panelExaminers, 1);
}

void ExamManagerCard::createCardNonActiveExams()
{
    cardNonActiveExams = new QWidget(cardPanelExamManager);
    cardNonActiveExams->setObjectName(QStringLiteral("cardNonActiveExams"));
    labelNonActiveExam = newTitleLabel(cardNonActiveExams);
    labelNameOfNonActiveExam = new QLabel(cardNonActiveExams);
    editNameOfNonActiveExam = new QLineEdit(cardNonActiveExams);
    editNameOfNonActiveExam->setObjectName(QStringLiteral("editNameOfNonActiveExam"));
    editNameOfNonActiveExam->setReadOnly(true);
    showAsReadOnly(editNameOfNonActiveExam);
    actionActivateExam = new QAction(this);
    actionActivateExam->setObjectName(QStringLiteral("actionActivateExam"));
    buttonActivateExam = new QPushButton(cardNonActiveExams);
    buttonActivateExam->setObjectName(QStringLiteral("buttonActivateExam"));
    connect(buttonActivateExam, &QPushButton::clicked, actionActivateExam, &QAction::trigger);
    labelDurationOfNonActiveExam = new QLabel(cardNonActiveExams);
    timeEditDurationOfNonActiveExam =
        newDurationEditor(cardNonActiveExams, QStringLiteral("timeEditDurationOfNonActiveExam"));
    toggleSwitchAutoResult = new ToggleSwitch(cardNonActiveExams);
    toggleSwitchAutoResult->setObjectName(QStringLiteral("toggleSwitchAutoResult"));
    toggleSwitchIsFree = new ToggleSwitch(cardNonActiveExams);
    toggleSwitchIsFree->setObjectName(QStringLiteral("toggleSwitchIsFree"));
    // The later colour changes hang on the toggled signal, so the starting colour has to be set
    // here.
    for (ToggleSwitch* toggle : {toggleSwitchAutoResult, toggleSwitchIsFree})
        toggle->setColor(SwitchOffColor);

    auto* fields = new QFormLayout(cardNonActiveExams);
    fields->addRow(labelNonActiveExam);
    fields->addRow(labelNameOfNonActiveExam, editNameOfNonActiveExam);
    fields->addRow(buttonActivateExam);
    fields->addRow(labelDurationOfNonActiveExam, timeEditDurationOfNonActiveExam);
    fields->addRow(toggleSwitchAutoResult);
    fields->addRow(toggleSwitchIsFree);
}

void ExamManagerCard::connectHandlers()
{
    connectGuarded(actionRefreshUploadExams, &QAction::triggered, this,
                   [this] { refreshUploadedExams(); });
    connectGuarded(actionAddExamToUpload, &QAction::triggered, this, [this] { publishExam(); });
    connectGuarded(actionReplaceUploadExam, &QAction::triggered, this, [this] { replaceExam(); });
    connectGuarded(actionRemoveExamFromUpload, &QAction::triggered, this, [this] { removeExam(); });
    connectGuarded(actionTickets, &QAction::triggered, this, [this] { openTickets(); });
    connectGuarded(actionActivateExam, &QAction::triggered, this, [this] { activateExam(); });
    connectGuarded(actionDeactivateExam, &QAction::triggered, this, [this] { deactivateExam(); });
    // Needs the model to be set already: setModel() gives the tree a new selection model, and a
    // connection made to an earlier one would no longer follow the tree.
    connectGuarded(uploadExamsTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this] { showFocusedExam(); });
    // Written when the editing ends (Enter or the focus leaving), not at
    // every keystroke: a refusing server then answers one edit once.
    connectGuarded(timeEditDurationOfNonActiveExam, &QLineEdit::editingFinished, this,
                   [this] { saveExamDuration(); });
    // The colour follows toggled, while the exam's own fields are written from clicked below.
    // showNonActiveExamCard() sets the switches from the exam, which is a matter of display and
    // not a choice by the user.
    for (ToggleSwitch* toggle : {toggleSwitchAutoResult, toggleSwitchIsFree})
        connect(toggle, &ToggleSwitch::toggled, toggle,
                [toggle](bool on) { toggle->setColor(on ? SwitchOnColor : SwitchOffColor); });
    connect(toggleSwitchAutoResult, &ToggleSwitch::clicked, this,
            &ExamManagerCard::toggleAutoResult);
    connect(toggleSwitchIsFree, &ToggleSwitch::clicked, this, &ExamManagerCard::toggleIsFree);
}

void ExamManagerCard::setCaptions()
{
    actionDeactivateExam->setText(messageText(msg::Deactivate));
    buttonDoNonActive->setText(messageText(msg::Deactivate));
    buttonActivateExam->setText(messageText(msg::ActivateExam));
    actionActivateExam->setText(messageText(msg::ActivateExam));
    for (QLabel* label : {labelActiveExam, labelNonActiveExam})
        label->setText(messageText(msg::ExamProject));
    for (QLabel* label : {labelNameOfActiveExam, labelNameOfNonActiveExam})
        label->setText(messageText(msg::NameLabel));
    for (QLabel* label : {labelDurationOfActiveExam, labelDurationOfNonActiveExam})
        label->setText(messageText(msg::Duration));
    // Each switch gets two captions, one for each of its positions.
    toggleSwitchAutoResult->setCaptions(messageText(msg::HideResultAfterExam),
                                        messageText(msg::ShowResultAfterExam));
    toggleSwitchIsFree->setCaptions(messageText(msg::PaidExam), messageText(msg::FreeExam));
    // The tool bar shows pictures only: each action's text is its tip.
    const std::pair<QAction*, int> tips[] = {
        {actionAddExamToUpload, msg::TipUploadExam},
        {actionRemoveExamFromUpload, msg::TipRemoveUploadedExam},
        {actionReplaceUploadExam, msg::TipReplaceUploadedExam},
        {actionRefreshUploadExams, msg::TipRefreshUploadedExams},
        {actionTickets, msg::TipTickets},
    };
    for (const auto& [action, row] : tips)
        action->setText(messageText(row));
    panelExaminers->setCaptions();
    // The root titles come from the message table when they are painted.
    uploadExamsTree->viewport()->update();
}

ExamManagerCard::~ExamManagerCard()
{
    // The duration editor loses the focus while the card's widgets are
    // destroyed, which ends its editing: nothing of the card may answer that.
    // A typed duration was saved before the window closed (beforeCloseQuery).
    timeEditDurationOfNonActiveExam->disconnect(this);
}

// Has to run while the card and its editor still exist, since the destructor cuts the editor off
// from the card.
void ExamManagerCard::beforeCloseQuery()
{
    saveTypedDuration();
}

// Errors are handled inside runGuarded() and do not reach the caller. After a failed save
// activateExam() therefore carries on with the stored duration, which saveExamDuration() leaves
// untouched.
void ExamManagerCard::saveTypedDuration()
{
    // A duration typed but not yet confirmed counts: its editor still has
    // the focus when the window closes or an action is chosen by its key.
    if (timeEditDurationOfNonActiveExam->hasFocus())
        runGuarded([this] { saveExamDuration(); });
}

// The result points into the manager's exams and must not be used after refreshUploadedExams(),
// which builds that list anew. It can be null, so callers test it first.
UploadExam* ExamManagerCard::focusedExam() const
{
    return uploadExamsModel->exam(uploadExamsTree->currentIndex());
}

void ExamManagerCard::refreshUploadedExams()
{
    ScreenCursorGuard busy(crBusy);
    // The tree refers to the manager's exams, so it is rebuilt even when
    // reading the list fails part way. The old nodes take the focus with them.
    auto rebuild = [this] {
        initUploadExamsTree(*uploadExamManager, *uploadExamsTree);
        // The card would otherwise go on showing an exam that no longer has the focus.
        // focusUploadExam() brings it back by making a row current.
        cardPanelExamManager->hide();
    };
    try {
        uploadExamManager->build(m_userId);
    } catch (...) {
        rebuild();
        // Passing the error on also keeps activateExam() and deactivateExam() from going on to
        // focusUploadExam() after a failed refresh.
        throw;
    }
    rebuild();
}

void ExamManagerCard::publishExam()
{
    m_publisher.addExam(m_userId);
}

void ExamManagerCard::replaceExam()
{
    // Without an exam in focus the action does nothing; removeExam() and openTickets() behave the
    // same way.
    if (const UploadExam* exam = focusedExam())
        m_publisher.replaceExam(m_userId, exam->id);
}

void ExamManagerCard::removeExam()
{
    if (const UploadExam* exam = focusedExam())
        m_publisher.removeExam(m_userId, exam->id);
}

void ExamManagerCard::activateExam()
{
    // Must come first: the limit check and the question below both read exam->duration, which
    // would still hold the old value if the action was chosen by its key while the editor had the
    // focus.
    saveTypedDuration();
    UploadExam* exam = focusedExam();
    if (!exam)
        return;
    // Durations are in seconds, so 4 minutes (240) are refused and 5 minutes (300) pass.
    if (exam->duration < MinimumActiveDuration) {
        prompts().showMessage(messageText(msg::ExamDurationTooShort));
        // The editor can be out of sight, for example when the focused exam is already active and
        // the other card is showing. It gets the focus only where the user can type into it.
        if (timeEditDurationOfNonActiveExam->isVisible() &&
            timeEditDurationOfNonActiveExam->isEnabled())
            timeEditDurationOfNonActiveExam->setFocus();
        return;
    }
    // The question names the duration the exam will run for.
    const QString question = messageText(msg::ConfirmActivateExam) + QStringLiteral("\r\n") +
                             messageText(msg::Duration) + QStringLiteral(": ") +
                             DurationEdit::durationText(durationMinutes(exam->duration));
    if (prompts().question(question, Prompts::Buttons::YesNo) != Prompts::Answer::Yes)
        return;
    // Taken before the refresh, after which the exam pointer no longer holds.
    const qint64 id = exam->id;
    // The switches supply the two settings that go with the activation; toggleAutoResult() and
    // toggleIsFree() keep the exam's fields in step with them.
    if (m_publisher.changeActive(m_userId, id, true, toggleSwitchAutoResult->isChecked(),
                                 toggleSwitchIsFree->isChecked())) {
        refreshUploadedExams();
        // The refresh has hidden the card. Making the exam current again shows it, now as the card
        // that fits its new state.
        focusUploadExam(id);
    }
}

void ExamManagerCard::deactivateExam()
{
    const UploadExam* focused = focusedExam();
    if (!focused)
        return;
    // A copy, so that the steps after the question and the refresh do not depend on the tree's
    // exam still being there.
    const UploadExam exam = *focused;
    if (prompts().question(messageText(msg::ConfirmDeactivateExam), Prompts::Buttons::YesNo) !=
        Prompts::Answer::Yes)
        return;
    const qint64 id = exam.id;
    // The card of an active exam has no switches, so both settings are passed on as the exam holds
    // them.
    if (m_publisher.changeActive(m_userId, id, false, exam.autoResult, exam.isFree)) {
        refreshUploadedExams();
        focusUploadExam(id);
    }
}

void ExamManagerCard::openTickets()
{
    const UploadExam* exam = focusedExam();
    if (!exam)
        return;
    // The window lives on the stack, and exec() returns only once it is closed, so it outlasts its
    // own use. It is translated before it is shown.
    TicketsWindow window(m_userId, *exam);
    translateWindow(window);
    window.exec();
}

void ExamManagerCard::focusUploadExam(qint64 id)
{
    const QModelIndex node = uploadExamsModel->findUploadExamNode(id);
    // An exam that is no longer in the tree leaves the focus alone, and after a refresh the card
    // then stays hidden. Otherwise the change of the current row leads to showFocusedExam().
    if (node.isValid())
        uploadExamsTree->setCurrentIndex(node);
}

// Runs whenever the tree's current row changes. A row that stands for no exam, or no row at all,
// hides the whole stack.
void ExamManagerCard::showFocusedExam()
{
    const UploadExam* exam = focusedExam();
    if (!exam) {
        cardPanelExamManager->hide();
        return;
    }
    cardPanelExamManager->show();
    if (exam->active)
        showActiveExamCard(*exam);
    else
        showNonActiveExamCard(*exam);
}

void ExamManagerCard::showActiveExamCard(const UploadExam& exam)
{
    cardPanelExamManager->setCurrentWidget(cardActiveExams);
    editNameOfActiveExam->setText(exam.exam);
    timeEditDurationOfActiveExam->setMinutes(durationMinutes(exam.duration));
    // Comes last, so the card, name and duration are already in place when the panel is filled.
    panelExaminers->buildExaminers(exam.id);
}

void ExamManagerCard::showNonActiveExamCard(const UploadExam& exam)
{
    cardPanelExamManager->setCurrentWidget(cardNonActiveExams);
    editNameOfNonActiveExam->setText(exam.exam);
    toggleSwitchAutoResult->setChecked(exam.autoResult);
    toggleSwitchIsFree->setChecked(exam.isFree);
    showNonActiveDuration(exam.duration);
}

// Serves two purposes: it fills the card for a newly focused exam, and it puts the stored duration
// back when saving fails.
void ExamManagerCard::showNonActiveDuration(qint32 duration)
{
    timeEditDurationOfNonActiveExam->setMinutes(durationMinutes(duration));
}

// Writes the typed duration to the store first and to the exam in memory only once that has
// worked. Whichever way the write fails, the editor returns to the stored value, so editor and
// exam agree afterwards.
void ExamManagerCard::saveExamDuration()
{
    UploadExam* exam = focusedExam();
    // The duration of an active exam is not changed from here.
    if (!exam || exam->active)
        return;
    // Needed when the call comes from saveTypedDuration(), where editing has not ended and
    // minutes() still holds the old value. After a normal end of editing the text has been read
    // already, and reading it again gives the same result.
    timeEditDurationOfNonActiveExam->acceptTyped();
    // The editor counts minutes and the exam seconds: "1:30" is read as 90 and becomes 5400.
    const qint32 duration = timeEditDurationOfNonActiveExam->minutes() * 60;
    // Ending the editing without a change, or a second time with the same text, causes no write.
    if (duration == exam->duration)
        return;
    bool written = false;
    {
        // The guard has a block of its own so that the busy cursor is gone before the message
        // below is shown.
        ScreenCursorGuard busy(crBusy);
        try {
            written = dataModule->updateDuartionOfExam(duration, exam->id);
        } catch (...) {
            // The editor is put back before the error travels on, as the code after the block is
            // then skipped.
            showNonActiveDuration(exam->duration);
            throw;
        }
    }
    if (!written) {
        // Memory, row and service keep the stored value; so does the editor.
        showNonActiveDuration(exam->duration);
        prompts().showMessage(messageText(msg::FailedOperation));
        return;
    }
    // Set last, so activateExam() checks and names a duration that has really been written.
    exam->duration = duration;
}

// Changes the exam in memory and writes nothing to the store. The choice shows again when the exam
// regains the focus, and it is handed on when the exam is activated.
void ExamManagerCard::toggleAutoResult()
{
    if (UploadExam* exam = focusedExam())
        exam->autoResult = toggleSwitchAutoResult->isChecked();
}

// Works like toggleAutoResult(): the choice stays in memory until activateExam() passes the
// switch's state to the publisher.
void ExamManagerCard::toggleIsFree()
{
    if (UploadExam* exam = focusedExam())
        exam->isFree = toggleSwitchIsFree->isChecked();
}
