/*
 * Shows the account's uploaded exams in a tree and, beside it, one of two cards for the focused
 * exam, depending on whether it is active. A change of focus picks and fills the card; the actions
 * pass the focused exam to the publisher, which calls back into this card through two hooks. Tree
 * and handlers share the exam objects held by the exam manager, so a refresh rebuilds the tree and
 * hides the card, and activation looks its exam up again by ID. Widgets must be created before the
 * handlers are connected and the captions set.
 */
#include "ExamManagerCard.h"

#include "AppCursors.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TessarinApplication.h"
#include "ToggleSwitch.h"
#include "UnitDataModule.h"
#include "UnitTessarinUtils.h"
#include "UnitUploadExamManager.h"
#include "UploadExamsTree.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int PanelUploadedExamsWidth = 294;
// An exam shorter than five minutes cannot be activated.
constexpr qint32 MinimumActiveDuration = 300;
// The switch's colour: white when on, the inactive look of a border when off.
const QColor SwitchOnColor(Qt::white);
const QColor SwitchOffColor(0xB4, 0xB4, 0xB4);

// The owner supplies the style for the icon and is also the action's parent, so it deletes the
// action.
QAction* NewAction(QWidget* owner, const QString& objectName, QStyle::StandardPixmap image,
                   const QString& designCaption)
{
    auto* action = new QAction(owner->style()->standardIcon(image), designCaption, owner);
    action->setObjectName(objectName);
    return action;
}

QTimeEdit* NewDurationEditor(QWidget* parent, const QString& objectName)
{
    auto* editor = new QTimeEdit(parent);
    editor->setObjectName(objectName);
    editor->setDisplayFormat(QStringLiteral("HH:mm"));
    editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return editor;
}

QLabel* NewTitle(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Runs a copy of the handler inside RunGuarded on each trigger. Handlers here may rethrow, as the
// refresh does, and an exception must not travel through Qt's signal dispatch. The lambda takes no
// argument, which drops the checked flag that triggered sends.
template <class THandler> void ConnectGuarded(QAction* action, THandler handler)
{
    QObject::connect(action, &QAction::triggered, action, [handler] { RunGuarded(handler); });
}

// A duration in seconds as the time of day the editors show.
QTime DurationTime(qint32 Duration)
{
    return TTessarinUtils::SecondsToTime(Duration);
}

} // namespace

// fUserID is bound to the caller's variable and not copied, so each action reads the ID current at
// that moment. Passing a temporary would leave the reference dangling.
TCardExamManager::TCardExamManager(const qint64& UserID, QWidget* parent)
    : TModeCard(parent), fUserID(UserID)
{
    setObjectName(QStringLiteral("CardExamManager"));
    CreatePanelUploadedExams();
    CardPanelExamManager = new QStackedWidget(this);
    CardPanelExamManager->setObjectName(QStringLiteral("CardPanelExamManager"));
    CreateCardActiveExams();
    CreateCardNonActiveExams();
    CardPanelExamManager->addWidget(CardActiveExams);
    CardPanelExamManager->addWidget(CardNonActiveExams);
    CardPanelExamManager->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelUploadedExams);
    layout->addWidget(CardPanelExamManager, 1);
    // While the card stack is hidden, this spacer takes the free width and keeps the tree panel at
    // the left. Once the stack is visible, its stretch factor of 1 claims that width instead.
    layout->addStretch(0);

    // Both hooks capture this. The publisher is a member and goes away with the card, so the hooks
    // must not be copied to anything that lives longer.
    fPublisher.Refresh = [this] { ActionRefreshUploadExamsExecute(); };
    fPublisher.HideExamCard = [this] { CardPanelExamManager->hide(); };
    ConnectHandlers();
    SetCaptions();
}

void TCardExamManager::CreatePanelUploadedExams()
{
    PanelUploadedExams = new QWidget(this);
    PanelUploadedExams->setObjectName(QStringLiteral("PanelUploadedExams"));
    PanelUploadedExams->setFixedWidth(PanelUploadedExamsWidth);

    ActionAddExamToUpload = NewAction(this, QStringLiteral("ActionAddExamToUpload"),
                                      QStyle::SP_ArrowUp, QStringLiteral("Upload"));
    ActionRemoveExamFromUpload = NewAction(this, QStringLiteral("ActionRemoveExamFromUpload"),
                                           QStyle::SP_TrashIcon, QStringLiteral("Remove"));
    ActionReplaceUploadExam = NewAction(this, QStringLiteral("ActionReplaceUploadExam"),
                                        QStyle::SP_FileLinkIcon, QStringLiteral("Replace"));
    ActionRefreshUploadExams = NewAction(this, QStringLiteral("ActionRefreshUploadExams"),
                                         QStyle::SP_BrowserReload, QStringLiteral("Refresh"));
    // The tickets window connects this one.
    ActionTickets = NewAction(this, QStringLiteral("ActionTickets"),
                              QStyle::SP_FileDialogDetailedView, QStringLiteral("Tickets"));

    ActionToolBarExamManager = new QToolBar(PanelUploadedExams);
    ActionToolBarExamManager->setObjectName(QStringLiteral("ActionToolBarExamManager"));
    ActionToolBarExamManager->addActions({ActionAddExamToUpload, ActionRemoveExamFromUpload,
                                          ActionReplaceUploadExam, ActionRefreshUploadExams,
                                          ActionTickets});

    VST_UploadExams = new QTreeView(PanelUploadedExams);
    VST_UploadExams->setObjectName(QStringLiteral("VST_UploadExams"));
    VST_UploadExams->setHeaderHidden(true);
    VST_UploadExams->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VST_UploadExams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UploadExamsModel = new TUploadExamsModel(VST_UploadExams);
    // The model has to be set before ConnectHandlers runs, since setModel gives the view the
    // selection model whose currentChanged signal is connected there.
    VST_UploadExams->setModel(UploadExamsModel);
    VST_UploadExams->expandAll();

    auto* layout = new QVBoxLayout(PanelUploadedExams);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ActionToolBarExamManager);
    layout->addWidget(VST_UploadExams, 1);
}

void TCardExamManager::CreateCardActiveExams()
{
    CardActiveExams = new QWidget(CardPanelExamManager);
    CardActiveExams->setObjectName(QStringLiteral("CardActiveExams"));

    PanelActiveExam = new QWidget(CardActiveExams);
    PanelActiveExam->setObjectName(QStringLiteral("PanelActiveExam"));
    LabelActiveExam = NewTitle(PanelActiveExam);
    LabelNameOfActiveExam = new QLabel(PanelActiveExam);
    EditNameOfActiveExam = new QLineEdit(PanelActiveExam);
    EditNameOfActiveExam->setObjectName(QStringLiteral("EditNameOfActiveExam"));
    EditNameOfActiveExam->setReadOnly(true);
    LabelDurationOfActiveExam = new QLabel(PanelActiveExam);
    cxTimeEditDurationOfActiveExam =
        NewDurationEditor(PanelActiveExam, QStringLiteral("cxTimeEditDurationOfActiveExam"));
    cxTimeEditDurationOfActiveExam->setReadOnly(true);
    ActionDeactivateExam = new QAction(this);
    ActionDeactivateExam->setObjectName(QStringLiteral("ActionDeactivateExam"));
    ButtonDoNonActive = new QPushButton(PanelActiveExam);
    ButtonDoNonActive->setObjectName(QStringLiteral("ButtonDoNonActive"));
    // The button only triggers the action, so a click and a direct trigger run the same guarded
    // handler. The button does not take its text from the action, which is why SetCaptions sets
    // both.
    connect(ButtonDoNonActive, &QPushButton::clicked, ActionDeactivateExam, &QAction::trigger);

    auto* fields = new QFormLayout(PanelActiveExam);
    fields->addRow(LabelActiveExam);
    fields->addRow(LabelNameOfActiveExam, EditNameOfActiveExam);
    fields->addRow(LabelDurationOfActiveExam, cxTimeEditDurationOfActiveExam);
    fields->addRow(ButtonDoNonActive);

    PanelExaminers = new QWidget(CardActiveExams);
    PanelExaminers->setObjectName(QStringLiteral("PanelExaminers"));
    auto* layout = new QVBoxLayout(CardActiveExams);
    layout->addWidget(PanelActiveExam);
    layout->addWidget(PanelExaminers, 1);
}

void TCardExamManager::CreateCardNonActiveExams()
{
    CardNonActiveExams = new QWidget(CardPanelExamManager);
    CardNonActiveExams->setObjectName(QStringLiteral("CardNonActiveExams"));
    LabelNonActiveExam = NewTitle(CardNonActiveExams);
    LabelNameOfNonActiveExam = new QLabel(CardNonActiveExams);
    EditNameOfNonActiveExam = new QLineEdit(CardNonActiveExams);
    EditNameOfNonActiveExam->setObjectName(QStringLiteral("EditNameOfNonActiveExam"));
    EditNameOfNonActiveExam->setReadOnly(true);
    ActionActivateExam = new QAction(this);
    ActionActivateExam->setObjectName(QStringLiteral("ActionActivateExam"));
    ButtonActivateExam = new QPushButton(CardNonActiveExams);
    ButtonActivateExam->setObjectName(QStringLiteral("ButtonActivateExam"));
    connect(ButtonActivateExam, &QPushButton::clicked, ActionActivateExam, &QAction::trigger);
    LabelDurationOfNonActiveExam = new QLabel(CardNonActiveExams);
    cxTimeEditDurationOfNonActiveExam =
        NewDurationEditor(CardNonActiveExams, QStringLiteral("cxTimeEditDurationOfNonActiveExam"));
    ToggleSwitchAutoResult = new TToggleSwitch(CardNonActiveExams);
    ToggleSwitchAutoResult->setObjectName(QStringLiteral("ToggleSwitchAutoResult"));
    ToggleSwitchIsFree = new TToggleSwitch(CardNonActiveExams);
    ToggleSwitchIsFree->setObjectName(QStringLiteral("ToggleSwitchIsFree"));
    // The toggled handler recolours a switch only when its state changes, so the starting colour
    // must be given here.
    for (TToggleSwitch* toggle : {ToggleSwitchAutoResult, ToggleSwitchIsFree})
        toggle->SetColor(SwitchOffColor);

    auto* fields = new QFormLayout(CardNonActiveExams);
    fields->addRow(LabelNonActiveExam);
    fields->addRow(LabelNameOfNonActiveExam, EditNameOfNonActiveExam);
    fields->addRow(ButtonActivateExam);
    fields->addRow(LabelDurationOfNonActiveExam, cxTimeEditDurationOfNonActiveExam);
    fields->addRow(ToggleSwitchAutoResult);
    fields->addRow(ToggleSwitchIsFree);
}

void TCardExamManager::ConnectHandlers()
{
    ConnectGuarded(ActionRefreshUploadExams, [this] { ActionRefreshUploadExamsExecute(); });
    ConnectGuarded(ActionAddExamToUpload, [this] { ActionAddExamToUploadExecute(); });
    ConnectGuarded(ActionReplaceUploadExam, [this] { ActionReplaceUploadExamExecute(); });
    ConnectGuarded(ActionRemoveExamFromUpload, [this] { ActionRemoveExamFromUploadExecute(); });
    ConnectGuarded(ActionActivateExam, [this] { ActionActivateExamExecute(); });
    ConnectGuarded(ActionDeactivateExam, [this] { ActionDeactivateExamExecute(); });
    // This connection belongs to the present selection model. Another setModel call on the view
    // would install a new one, and focus changes would no longer reach the card until it was
    // connected again.
    connect(VST_UploadExams->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { RunGuarded([this] { VST_UploadExamsFocusChanged(); }); });
    // timeChanged is also emitted when code sets the time, and this handler writes to the
    // database. Code that merely displays a duration must therefore go through
    // ShowNonActiveDuration, which blocks the signal.
    connect(cxTimeEditDurationOfNonActiveExam, &QTimeEdit::timeChanged, this, [this] {
        RunGuarded([this] { cxTimeEditDurationOfExamPropertiesEditValueChanged(); });
    });
    // Two signals with separate jobs: toggled repaints the switch whenever its state changes, also
    // when a card is being filled, while clicked stores the user's choice in the focused exam.
    for (TToggleSwitch* toggle : {ToggleSwitchAutoResult, ToggleSwitchIsFree})
        connect(toggle, &TToggleSwitch::toggled, toggle,
                [toggle](bool on) { toggle->SetColor(on ? SwitchOnColor : SwitchOffColor); });
    connect(ToggleSwitchAutoResult, &TToggleSwitch::clicked, this,
            &TCardExamManager::ToggleSwitchAutoResultClick);
    connect(ToggleSwitchIsFree, &TToggleSwitch::clicked, this,
            &TCardExamManager::ToggleSwitchIsFreeClick);
}

// Runs at the end of the constructor and can be called again to fetch the texts anew. It uses
// widgets of both cards, so all of them must exist by then.
void TCardExamManager::SetCaptions()
{
    ActionDeactivateExam->setText(MessageText(msg::Deactivate));
    ButtonDoNonActive->setText(MessageText(msg::Deactivate));
    ButtonActivateExam->setText(MessageText(msg::ActivateExam));
    ActionActivateExam->setText(MessageText(msg::ActivateExam));
    for (QLabel* label : {LabelActiveExam, LabelNonActiveExam})
        label->setText(MessageText(msg::ExamProject));
    for (QLabel* label : {LabelNameOfActiveExam, LabelNameOfNonActiveExam})
        label->setText(MessageText(msg::NameLabel));
    for (QLabel* label : {LabelDurationOfActiveExam, LabelDurationOfNonActiveExam})
        label->setText(MessageText(msg::Duration));
    ToggleSwitchAutoResult->SetCaptions(MessageText(msg::HideResultAfterExam),
                                        MessageText(msg::ShowResultAfterExam));
    ToggleSwitchIsFree->SetCaptions(MessageText(msg::PaidExam), MessageText(msg::FreeExam));
    // The root titles come from the message table when they are painted.
    VST_UploadExams->viewport()->update();
}

TUploadExam* TCardExamManager::FocusedExam() const
{
    return UploadExamsModel->Exam(VST_UploadExams->currentIndex());
}

// Reloads the exams and rebuilds the tree under a busy cursor. An error from Build is passed on
// after the rebuild. The focused exam is not restored here: a caller that wants it shown again
// keeps its ID and calls FocusUploadExam afterwards.
void TCardExamManager::ActionRefreshUploadExamsExecute()
{
    TScreenCursorGuard busy(crBusy);
    // The tree refers to the manager's exams, so it is rebuilt even when
    // reading the list fails part way. The old nodes take the focus with them.
    auto rebuild = [this] {
        InitUploadExamsTree(*UploadExamManager, *VST_UploadExams);
        CardPanelExamManager->hide();
    };
    try {
        UploadExamManager->Build(fUserID);
    } catch (...) {
        rebuild();
        throw;
    }
    rebuild();
}

void TCardExamManager::ActionAddExamToUploadExecute()
{
    fPublisher.AddExam(fUserID);
}

// Acts on the focused exam alone, even when several nodes are selected; with a root or nothing
// focused it does nothing. Removal follows the same rule.
void TCardExamManager::ActionReplaceUploadExamExecute()
{
    if (TUploadExam* exam = FocusedExam())
        fPublisher.ReplaceExam(fUserID, *exam);
}

void TCardExamManager::ActionRemoveExamFromUploadExecute()
{
    if (TUploadExam* exam = FocusedExam())
        fPublisher.RemoveExam(fUserID, *exam);
}

void TCardExamManager::ActionActivateExamExecute()
{
    TUploadExam* exam = FocusedExam();
    if (!exam)
        return;
    // Tests the stored duration, which the editor's handler keeps in step with the display. An
    // editor value of 00:04 is 240 seconds and is refused; 00:05 is 300 and passes.
    if (exam->Duration < MinimumActiveDuration) {
        Prompts().ShowMessage(MessageText(msg::ExamDurationTooShort));
        // Focus moves to the editor only if it can take input at once, so that the user can
        // correct the duration.
        if (cxTimeEditDurationOfNonActiveExam->isVisible() &&
            cxTimeEditDurationOfNonActiveExam->isEnabled())
            cxTimeEditDurationOfNonActiveExam->setFocus();
        return;
    }
    if (Prompts().Question(MessageText(msg::ConfirmActivateExam), TPrompts::Buttons::YesNo) !=
        TPrompts::Answer::Yes)
        return;
    // The ID is copied because the refresh below reloads the manager's exams, after which the exam
    // pointer must not be used.
    const qint64 ID = exam->ID;
    if (fPublisher.ChangeActive(fUserID, *exam, true, ToggleSwitchAutoResult->isChecked(),
                                ToggleSwitchIsFree->isChecked())) {
        ActionRefreshUploadExamsExecute();
        FocusUploadExam(ID);
    }
}

void TCardExamManager::ActionDeactivateExamExecute()
{
    TUploadExam* exam = FocusedExam();
    if (!exam)
        return;
    if (Prompts().Question(MessageText(msg::ConfirmDeactivateExam), TPrompts::Buttons::YesNo) !=
        TPrompts::Answer::Yes)
        return;
    const qint64 ID = exam->ID;
    // The flags come from the exam itself. The switches sit on the other card and may still show
    // the state of a different exam.
    if (fPublisher.ChangeActive(fUserID, *exam, false, exam->AutoResult, exam->IsFree)) {
        ActionRefreshUploadExamsExecute();
        FocusUploadExam(ID);
    }
}

// An exam that is no longer in the tree after the reload gives an invalid index; the focus is then
// left alone and the card stays hidden.
void TCardExamManager::FocusUploadExam(qint64 ID)
{
    const QModelIndex node = UploadExamsModel->FindUploadExamNode(ID);
    if (node.isValid())
        VST_UploadExams->setCurrentIndex(node);
}

void TCardExamManager::VST_UploadExamsFocusChanged()
{
    const TUploadExam* exam = FocusedExam();
    if (!exam) {
        CardPanelExamManager->hide();
        return;
    }
    CardPanelExamManager->show();
    if (exam->Active)
        ShowActiveExamCard(*exam);
    else
        ShowNonActiveExamCard(*exam);
}

void TCardExamManager::ShowActiveExamCard(const TUploadExam& exam)
{
    CardPanelExamManager->setCurrentWidget(CardActiveExams);
    EditNameOfActiveExam->setText(exam.Exam);
    // No handler is connected to this read-only editor, so setting its time writes nothing and
    // needs no signal blocker.
    cxTimeEditDurationOfActiveExam->setTime(DurationTime(exam.Duration));
    // An unset std::function throws when called, so the participants list is built only if a
    // builder was assigned.
    if (BuildExaminers)
        BuildExaminers(exam.ID);
}

void TCardExamManager::ShowNonActiveExamCard(const TUploadExam& exam)
{
    CardPanelExamManager->setCurrentWidget(CardNonActiveExams);
    EditNameOfNonActiveExam->setText(exam.Exam);
    // Setting the switches from the exam runs the toggled handlers, so their colours follow the
    // exam being shown.
    ToggleSwitchAutoResult->setChecked(exam.AutoResult);
    ToggleSwitchIsFree->setChecked(exam.IsFree);
    ShowNonActiveDuration(exam.Duration);
}

void TCardExamManager::ShowNonActiveDuration(qint32 Duration)
{
    const QSignalBlocker quiet(cxTimeEditDurationOfNonActiveExam);
    cxTimeEditDurationOfNonActiveExam->setTime(DurationTime(Duration));
}

// Writes an edited duration to the database first and to the exam in memory only after success. If
// the write fails or throws, the editor returns to the stored duration, so display and memory stay
// equal.
void TCardExamManager::cxTimeEditDurationOfExamPropertiesEditValueChanged()
{
    TUploadExam* exam = FocusedExam();
    // The editor belongs to the card of exams that are not active; an active exam's duration is
    // never written from here.
    if (!exam || exam->Active)
        return;
    const QTime time = cxTimeEditDurationOfNonActiveExam->time();
    // The editor shows hours and minutes, but its time can still carry seconds from the stored
    // duration. Rebuilding the time from hour and minute drops them: 01:31:30 is stored as 01:31,
    // or 5460 seconds.
    const qint32 Duration = TTessarinUtils::TimeToSeconds(QTime(time.hour(), time.minute()));
    bool written = false;
    {
        // The inner block ends the busy cursor before the failure message opens and waits for the
        // user.
        TScreenCursorGuard busy(crBusy);
        try {
            written = DataModuleMain->UpdateDuartionOfExam(Duration, exam->ID);
        } catch (...) {
            ShowNonActiveDuration(exam->Duration);
            throw;
        }
    }
    if (!written) {
        // Memory, row and service keep the stored value; so does the editor.
        ShowNonActiveDuration(exam->Duration);
        Prompts().ShowMessage(MessageText(msg::FailedOperation));
        return;
    }
    exam->Duration = Duration;
}

// Changes only the exam in memory. The choice reaches the publisher when the exam is activated, so
// a refresh before that reloads the list without having saved it. The other switch works the same
// way.
void TCardExamManager::ToggleSwitchAutoResultClick()
{
    if (TUploadExam* exam = FocusedExam())
        exam->AutoResult = ToggleSwitchAutoResult->isChecked();
}

void TCardExamManager::ToggleSwitchIsFreeClick()
{
    if (TUploadExam* exam = FocusedExam())
        exam->IsFree = ToggleSwitchIsFree->isChecked();
}
