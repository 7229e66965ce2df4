// The designer's project tree: what a row shows, how focusing a row chooses
// the card, and the structure edits.
#include "DesignerCard.h"

#include "ExamTreeModel.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "UndoHistory.h"
#include "widgets/DialogImages.h"
#include "widgets/NameEdit.h"

#include "ExamTree.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Rows of the designer tree can be dragged unless they hold a question;
// a drop is accepted only for a question onto a subject (never the root)
// and then does nothing, so that a drop never changes the project.
ExamTreeModel::DragRules designerDragRules(const ExamTreeModel& model)
{
    ExamTreeModel::DragRules rules;
    rules.canDrag = [&model](const QModelIndex& dragged) {
        const ExamNode* node = model.examNode(dragged);
        return node && !node->isQuestion();
    };
    rules.canDrop = [&model](const QModelIndex& dragged, const QModelIndex& target) {
        const ExamNode* node = model.examNode(dragged);
        const ExamNode* onto = model.examNode(target);
        return node && node->isQuestion() && onto && onto->isContainer() && onto != currentProject;
    };
    rules.drop = [](const QModelIndex&, const QModelIndex&) { return false; };
    return rules;
}

} // namespace

DesignerCard::DesignerCard(QWidget* parent) : ExamEditorCard(parent)
{
    setObjectName(QStringLiteral("cardDesigner"));
    buildComponents();
    connectButtons();
    connectEditors();
}

DesignerCard::~DesignerCard() = default;

const QList<QIcon>& DesignerCard::projectImages()
{
    static const QList<QIcon> images{
        letterIcon(QColor(0x2E, 0x6D, 0xB4), QLatin1Char('P')),
        letterIcon(QColor(0x3C, 0x9A, 0x5F), QLatin1Char('S')),
        letterIcon(QColor(0xC2, 0x7C, 0x0E), QLatin1Char('Q')),
        letterIcon(QColor(0x80, 0x80, 0x80), QLatin1Char('H')),
        letterIcon(QColor(0x7A, 0x4F, 0xA8), QLatin1Char('P')),
        letterIcon(QColor(0x80, 0x80, 0x80), QLatin1Char('F')),
    };
    return images;
}

void DesignerCard::buildComponents()
{
    structureModel->setImages(projectImages());
    structureModel->setDragRules(designerDragRules(*structureModel));
    treeStructure->setObjectName(QStringLiteral("treeStructure"));
    treeStructure->setAutoExpandDelay(500);
    cardPanel->setObjectName(QStringLiteral("cardPanel"));
    buildCards();
}

void DesignerCard::connectButtons()
{
    const std::pair<QPushButton*, void (DesignerCard::*)()> actions[] = {
        {buttonNewPredmet, &DesignerCard::newSubject},
        {buttonNewQuestion, &DesignerCard::newQuestion},
        {buttonDeletePredmet, &DesignerCard::deleteFocused},
        {buttonDeleteQuestion, &DesignerCard::deleteFocused},
        {buttonDeletePage, &DesignerCard::deleteFocused},
        {buttonDeleteFile, &DesignerCard::deleteFocused},
    };
    for (const auto& [button, action] : actions)
        connect(button, &QPushButton::clicked, this, action);
}

void DesignerCard::showProjectTree()
{
    emptyTree();
    if (!currentProject)
        return;
    structureModel->addNode(*currentProject, {}, TreeShape::Designer);
    treeStructure->expandAll();
    focusNode(findNodeOfObject(currentProject));
    buildExamPropertyPanels();
}

void DesignerCard::emptyTree()
{
    structureModel->clear();
}

void DesignerCard::focusChanged(const QModelIndex& current)
{
    if (showContentCard(current))
        return;
    ExamNode* node = structureModel->examNode(current);
    if (!node)
        return;
    if (structureModel->level(current) == 0) {
        cardPanel->setCurrentWidget(cardProject);
        showProjectCard();
    } else if (ExamContainer* subject = node->asContainer()) {
        cardPanel->setCurrentWidget(cardPredmet);
        showSubjectCard(*subject);
    } else if (Question* question = node->asQuestion()) {
        cardPanel->setCurrentWidget(cardQuestion);
        showQuestionCard(*question);
    }
}

void DesignerCard::markChanged()
{
    if (currentProject)
        currentProject->changed = true;
}

void DesignerCard::newSubject()
{
    if (!focusedNode().isValid() || !currentProject)
        return;
    auto* subject = currentProject->addNew<ExamContainer>();
    subject->setName(messageText(msg::Subject));
    const QModelIndex index =
        structureModel->addNode(*subject, findNodeOfObject(currentProject), TreeShape::Designer);
    focusNode(index);
    editPredmetName->offerDefaultName();
    subject->setEditMode(true);
    markChanged();
    structureModel->repaint();
}

void DesignerCard::newQuestion()
{
    const QModelIndex focused = focusedNode();
    ExamNode* node = structureModel->examNode(focused);
    ExamContainer* subject = node ? node->asContainer() : nullptr;
    if (!subject || !currentProject)
        return;
    auto* question = subject->addNew<Question>();
    question->setName(QString::number(subject->questionCount()));
    currentProject->makeNumbering(currentProject->subjectInternalNumbering());
    question->setQuestionParams(currentProject->defaultQuestionParams);
    const QModelIndex index = structureModel->addNode(*question, focused, TreeShape::Designer);
    focusNode(index);
    editQuestionName->offerDefaultName();
    treeStructure->expand(index);
    question->setEditMode(true);
    markChanged();
    structureModel->repaint();
}

bool DesignerCard::confirm(int messageRow) const
{
    return prompts().question(messageText(messageRow), Prompts::Buttons::YesNo) ==
           Prompts::Answer::Yes;
}

// Whether the row's parent holds a container (or else a question).
bool DesignerCard::parentHolds(const QModelIndex& index, bool container) const
{
    const ExamNode* parent = structureModel->examNode(index.parent());
    return parent && (container ? parent->isContainer() : parent->isQuestion());
}

void DesignerCard::deleteFocused()
{
    const QModelIndex focused = focusedNode();
    QWidget* shown = cardPanel->currentWidget();
    const ExamNode* node = structureModel->examNode(focused);
    if ((shown == cardPage || shown == cardFile) && structureModel->page(focused) &&
        parentHolds(focused, false)) {
        if (confirm(msg::DeletePage))
            deletePage(focused);
    } else if (shown == cardQuestion && node && node->isQuestion() && parentHolds(focused, true)) {
        if (confirm(msg::DeleteQuestion))
            deleteNode(focused, true);
    } else if (shown == cardPredmet && node && node->isContainer() && parentHolds(focused, true)) {
        if (confirm(msg::DeleteSubject))
            deleteNode(focused, false);
    }
}

void DesignerCard::deletePage(const QModelIndex& index)
{
    const QPersistentModelIndex page(index);
    Question* question = structureModel->examNode(index.parent())->asQuestion();
    Page* object = structureModel->page(index);
    // Before the question's card takes the surface back for its grid.
    forgetShownContent();
    focusNode(page.parent());
    structureModel->removeRow(page);
    Body& body = *question->body();
    body.pages.remove(body.pages.indexOf(object));
    // A question without pages is a new question as far as the web package
    // and the answers are concerned.
    if (body.pages.isEmpty())
        question->setGuid(QUuid::createUuid());
    markChanged();
    // The question's card was filled before the page went: its count again.
    focusChanged(focusedNode());
    treeStructure->setFocus();
    // The history belongs to the page shown.
    if (undoHistory)
        undoHistory->clear();
}

void DesignerCard::deleteNode(const QModelIndex& index, bool renumber)
{
    const QPersistentModelIndex row(index);
    ExamNode* node = structureModel->examNode(index);
    ExamContainer* parent = node->parent();
    // The surfaces may still show the question, or a page of one inside the
    // subject, that goes now.
    forgetShownContent();
    focusNode(row.parent());
    structureModel->removeRow(row);
    parent->nodes.remove(parent->nodes.indexOf(node));
    markChanged();
    if (renumber)
        currentProject->makeNumbering(currentProject->subjectInternalNumbering());
    // The parent's card was filled before the node went: its counts again.
    focusChanged(focusedNode());
    treeStructure->setFocus();
    structureModel->repaint();
}
