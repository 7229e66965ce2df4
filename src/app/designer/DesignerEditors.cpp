// The designer's own cards: the project card (name, numbering, exam
// properties) and the subject card (name, mixing); and what follows an edit
// of the shared question, header, footer and page editors: the project is
// changed.
#include "DesignerCard.h"

#include "EditorWidgets.h"
#include "ExamPropertyDialog.h"
#include "ExamTreeModel.h"
#include "GuardedCall.h"
#include "ItemPanels.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TessarinUtils.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "widgets/ActionIcons.h"
#include "widgets/NameEdit.h"
#include "widgets/ToggleSwitch.h"

#include "ExamTree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

using namespace EditorWidgets;

namespace {

constexpr int CaptionMargin = 400;

} // namespace

// --- building ---------------------------------------------------------------

void DesignerCard::buildCards()
{
    // The two icons below go on buttons that the project and subject builders create, so those run
    // first. buildEditorCards wires only the shared editors: the connectEditors it calls is the
    // private, non-virtual one of ExamEditorCard, not the function of the same name in this class.
    buildProjectCard();
    buildSubjectCard();
    buildEditorCards(QStringLiteral("card"));
    buttonDeletePredmet->setIcon(actionIcon(ActionIcon::Delete));
    buttonExamPropertyAdd->setIcon(actionIcon(ActionIcon::NewItem));
}

// Creates the widgets without texts: setCaptions supplies the fixed captions, showProjectCard the
// title and the values. Widgets made without a parent get cardProject as parent, and so as owner,
// when they are added to the column.
void DesignerCard::buildProjectCard()
{
    cardProject = newCard(cardPanel, QStringLiteral("cardProject"));
    labelExamTitle = new QLabel;
    labelProjectName = new QLabel;
    editExamName = new NameEdit;
    editExamName->setObjectName(QStringLiteral("editExamName"));
    toggleSwitchSubjectInternalNumbering =
        newSwitch(QStringLiteral("toggleSwitchSubjectInternalNumbering"));
    buttonNewPredmet = newButton(QStringLiteral("buttonNewPredmet"));
    buttonBanner = newButton(QStringLiteral("buttonBanner"));

    scrollBoxExamProperties = new QScrollArea;
    scrollBoxExamProperties->setObjectName(QStringLiteral("scrollBoxExamProperties"));
    panelExamPropertiesInfo = new QLabel;
    panelExamPropertiesInfo->setAlignment(Qt::AlignCenter);
    panelExamPropertyAdd = new QWidget;
    buttonExamPropertyAdd = newButton(QStringLiteral("buttonExamPropertyAdd"));
    auto* addRow = new QHBoxLayout(panelExamPropertyAdd);
    addRow->addWidget(buttonExamPropertyAdd);
    addRow->addStretch(1);
    initEmptyPanels(*scrollBoxExamProperties, panelExamPropertiesInfo, panelExamPropertyAdd);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonNewPredmet);
    buttons->addWidget(buttonBanner);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(cardProject);
    column->addWidget(labelExamTitle);
    column->addWidget(labelProjectName);
    column->addWidget(editExamName);
    column->addWidget(toggleSwitchSubjectInternalNumbering);
    column->addLayout(buttons);
    column->addWidget(scrollBoxExamProperties, 1);
}

void DesignerCard::buildSubjectCard()
{
    cardPredmet = newCard(cardPanel, QStringLiteral("cardPredmet"));
    labelPredmetTitle = new QLabel;
    labelPredmetName = new QLabel;
    editPredmetName = new NameEdit;
    editPredmetName->setObjectName(QStringLiteral("editPredmetName"));
    toggleSwitchMixable = newSwitch(QStringLiteral("toggleSwitchMixable"));
    buttonNewQuestion = newButton(QStringLiteral("buttonNewQuestion"));
    buttonDeletePredmet = newButton(QStringLiteral("buttonDeletePredmet"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonNewQuestion);
    buttons->addWidget(buttonDeletePredmet);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(cardPredmet);
    column->addWidget(labelPredmetTitle);
    column->addWidget(labelPredmetName);
    column->addWidget(editPredmetName);
    column->addWidget(toggleSwitchMixable);
    column->addLayout(buttons);
    // Nothing on this card grows, so the stretch takes the spare height and keeps the editors
    // together at the top.
    column->addStretch(1);
}

void DesignerCard::connectEditors()
{
    connect(editExamName, &QLineEdit::textChanged, this, [this] { examNameChanged(); });
    connect(editPredmetName, &QLineEdit::textChanged, this, [this] { subjectNameChanged(); });
    // Leaving a name edit, or Enter in it, repaints the tree.
    for (NameEdit* edit : {editExamName, editPredmetName})
        connect(edit, &QLineEdit::editingFinished, structureModel, &ExamTreeModel::repaint);
    connect(toggleSwitchSubjectInternalNumbering, &ToggleSwitch::clicked, this,
            [this] { numberingClicked(); });
    connect(toggleSwitchMixable, &ToggleSwitch::clicked, this, [this] { mixableClicked(); });
    connect(buttonExamPropertyAdd, &QPushButton::clicked, this,
            [this] { runGuarded([this] { addExamProperty(); }); });
}

void DesignerCard::setCaptions()
{
    // Uses widgets from all the builders, so buildCards must have run before.
    buttonNewPredmet->setText(messageText(msg::NewSubject));
    buttonDeletePredmet->setToolTip(messageText(msg::TipDeleteSubject));
    buttonExamPropertyAdd->setToolTip(messageText(msg::TipAddExamParameter));
    buttonNewQuestion->setText(messageText(msg::NewQuestion));
    setEditorCaptions();
    for (QLabel* label : {labelProjectName, labelPredmetName})
        label->setText(messageText(msg::NameLabel));
    buttonBanner->setText(messageText(msg::Banner));
    panelExamPropertiesInfo->setText(messageText(msg::AdditionalExamParameters));
    toggleSwitchMixable->setCaptions(messageText(msg::NonMixable), messageText(msg::Mixable));
    toggleSwitchSubjectInternalNumbering->setCaptions(messageText(msg::GeneralNumbering),
                                                      messageText(msg::SubjectInternalNumbering));
}

// --- project card -----------------------------------------------------------

void DesignerCard::showProjectCard()
{
    // Edit mode may be turned on here only while the project's own row has the focus, since
    // focusChanging clears it when that row is left. With another row focused the card is not
    // filled.
    if (!currentProject || focusedNode() != findNodeOfObject(currentProject))
        return;
    const ResultTally tally = currentProject->tally();
    labelExamTitle->setText(
        messageText(msg::ExamProjectTitle, {tally.subjectCount, tally.questionCount}));
    {
        // A refill can happen with edit mode already on. Without the blocker setText would then
        // reach examNameChanged and mark an untouched project as changed.
        const QSignalBlocker blocker(editExamName);
        editExamName->setText(currentProject->name());
    }
    setSwitch(toggleSwitchSubjectInternalNumbering, currentProject->subjectInternalNumbering());
    // Comes last: from here on a change of the name edit counts as an edit.
    currentProject->setEditMode(true);
}

void DesignerCard::examNameChanged()
{
    if (!currentProject || !currentProject->editMode())
        return;
    // Runs at each change of the text. Only the model gets the trimmed name; the edit keeps a
    // blank just typed, so after "Final " the next word can follow without the blank being lost.
    currentProject->setName(trimBlanks(editExamName->text()));
    structureModel->repaint();
    currentProject->changed = true;
}

void DesignerCard::numberingClicked()
{
    toggleSwitchSubjectInternalNumbering->showStateColor();
    if (!currentProject)
        return;
    currentProject->setSubjectInternalNumbering(toggleSwitchSubjectInternalNumbering->isChecked());
    // Each click clears this flag, whichever way the switch goes, and outside edit mode too; only
    // the changed mark below depends on edit mode.
    currentProject->setAutoShowExamResult(false);
    if (currentProject->editMode())
        currentProject->changed = true;
    structureModel->repaint();
}

// Rebuilds the panel list from the project's properties. The add, edit and delete paths call it
// after altering the list, because a panel finds its property by its tag, the index in values.
void DesignerCard::buildExamPropertyPanels()
{
    if (!currentProject)
        return;
    PanelHandlers handlers;
    handlers.edit = [this](ItemPanel& panel) {
        runGuarded([this, &panel] { editExamProperty(panel); });
    };
    handlers.remove = [this](ItemPanel& panel) {
        runGuarded([this, &panel] { deleteExamProperty(panel); });
    };
    // Captures nothing, as currentProject is not a member of the card. The project is tested at
    // the time of the resize, not when the handler is made.
    handlers.resized = [](ItemPanel& panel) {
        if (currentProject)
            refitPropertyPanelCaption(*currentProject->examProperties(), panel.tag(),
                                      CaptionMargin);
    };
    const QList<QIcon> images{QIcon(), actionIcon(ActionIcon::Delete),
                              actionIcon(ActionIcon::Rename)};
    initPropertyPanels(*currentProject->examProperties(), *scrollBoxExamProperties,
                       panelExamPropertiesInfo, panelExamPropertyAdd, images, handlers);
}

// Adds a property when the argument is null, else edits the given one. Callers make sure that a
// project is open. On Cancel it returns false with the list and the changed mark as they were.
bool DesignerCard::runExamPropertyDialog(ExamProperty* property)
{
    ExamPropertyDialog dialog;
    translateWindow(dialog);
    // The dialog needs both before exec: the list to find a name in use, and the edited property
    // to leave it out of that search.
    dialog.setExamProperties(currentProject->examProperties());
    dialog.setExamProperty(property);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The new property is created only after OK, so a cancelled dialog leaves no empty entry. The
    // list takes ownership and returns the pointer that the common code below fills.
    if (!property)
        property = currentProject->examProperties()->values.add(
            std::make_unique<ExamProperty>(dialog.propertyName()));
    property->name = dialog.propertyName();
    property->strings = dialog.values();
    buildExamPropertyPanels();
    currentProject->changed = true;
    return true;
}

void DesignerCard::addExamProperty()
{
    if (currentProject)
        runExamPropertyDialog(nullptr);
}

void DesignerCard::editExamProperty(ItemPanel& panel)
{
    if (currentProject)
        runExamPropertyDialog(currentProject->examProperties()->values.at(panel.tag()));
}

void DesignerCard::deleteExamProperty(ItemPanel& panel)
{
    if (!currentProject || prompts().question(messageText(msg::ConfirmDelete),
                                              Prompts::Buttons::YesNo) != Prompts::Answer::Yes)
        return;
    // The panel goes with the rebuild: take its index first.
    const int index = panel.tag();
    // The panels go before the entry does, because their tags are indexes. With three properties,
    // removing index 1 moves the last from 2 to 1, and a panel still tagged 2 would point past the
    // end.
    freePropertyPanels(*currentProject->examProperties());
    currentProject->examProperties()->values.remove(index);
    buildExamPropertyPanels();
    currentProject->changed = true;
}

// --- subject card -----------------------------------------------------------

void DesignerCard::showSubjectCard(ExamContainer& subject)
{
    // Does not test the focus as showProjectCard does: the caller must pass the subject whose row
    // is focused, since subjectNameChanged and mixableClicked later write to the focused row.
    const ResultTally tally = subject.tally();
    labelPredmetTitle->setText(
        messageText(msg::SubjectTitle,
                    {tally.questionCount, TessarinUtils::formatFloatNumber(tally.maxScore)}));
    {
        const QSignalBlocker blocker(editPredmetName);
        editPredmetName->setText(subject.name());
    }
    setSwitch(toggleSwitchMixable, subject.doMix());
    subject.setEditMode(true);
}

void DesignerCard::subjectNameChanged()
{
    // The subject is looked up from the focus at each change of the text, not remembered from the
    // fill. A row with no node, a node that is no container or one out of edit mode is left alone.
    ExamNode* subject = structureModel->examNode(focusedNode());
    if (!subject || !subject->isContainer() || !subject->editMode())
        return;
    subject->setName(trimBlanks(editPredmetName->text()));
    structureModel->repaint();
    currentProject->changed = true;
}

void DesignerCard::mixableClicked()
{
    toggleSwitchMixable->showStateColor();
    if (!focusedNode().isValid())
        return;
    // No edit mode test is needed: setSwitch blocks the toggle's signals, so filling the card
    // cannot get here. When the row yields no container, nothing is written or marked.
    ExamNode* node = structureModel->examNode(focusedNode());
    if (ExamContainer* subject = node ? node->asContainer() : nullptr) {
        subject->setDoMix(toggleSwitchMixable->isChecked());
        currentProject->changed = true;
    }
}

// --- after the shared editors -------------------------------------------------

ExamContainer* DesignerCard::editedRoot() const
{
    // Null while no project is open; focusChanging tests for that.
    return currentProject;
}

void DesignerCard::questionParamsEdited(Question& question)
{
    // A new question starts with the parameters edited last.
    question.getQuestionParams(currentProject->defaultQuestionParams);
    structureModel->repaint();
    markChanged();
}

void DesignerCard::questionContentEdited(Question&)
{
    markChanged();
}

void DesignerCard::screenCaptureClosed()
{
    // Without a project this leaves the panels as they are.
    buildExamPropertyPanels();
}
