// The tree and card panel shared by the designer and the question-base mode:
// which card a header, footer or page row shows, and the new pages of a
// question.
#include "ExamEditorCard.h"

#include "ColorPicker.h"
#include "ExamTreeModel.h"
#include "GuardedCall.h"
#include "NumberEdits.h"
#include "widgets/ActionIcons.h"
#include "widgets/DrawingSurfaces.h"
#include "widgets/RatingControl.h"
#include "widgets/ToggleSwitch.h"

#include "ExamTree.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>

// Leaves the card panel empty: the derived mode fills it through buildEditorCards, and until then
// the card and editor pointers are null. The tree's focus drives what is shown: a change of the
// current row ends the editing of the old row and then lets the mode choose a card.
ExamEditorCard::ExamEditorCard(QWidget* parent) : ModeCard(parent)
{
    structureModel = new ExamTreeModel(this);
    treeStructure = new QTreeView;
    treeStructure->setModel(structureModel);
    treeStructure->setHeaderHidden(true);
    treeStructure->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeStructure->setDragEnabled(true);
    treeStructure->setAcceptDrops(true);
    treeStructure->setDropIndicatorShown(true);
    treeStructure->setDragDropMode(QAbstractItemView::InternalMove);
    // Connected after setModel, which gives the view a new selection model. The order inside
    // counts: focusChanging clears the edit mode of the row left before focusChanged shows the
    // next card, whose fill may turn edit mode on again.
    connect(treeStructure->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                focusChanging(previous, current);
                runGuarded([&] { focusChanged(current); });
            });
    // Delete on a row does what the shown card's Delete button does, its
    // question included.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, treeStructure);
    // The shortcut works only while the tree itself has the keyboard focus, so Delete in a text
    // edit of a card still deletes characters.
    deleteKey->setContext(Qt::WidgetShortcut);
    connectGuarded(deleteKey, &QShortcut::activated, this, [this] { deleteFocused(); });

    cardPanel = new QStackedWidget;
    auto* splitter = new QSplitter(this);
    splitter->addWidget(treeStructure);
    splitter->addWidget(cardPanel);
    // The cards take the extra width when the window grows; at the start the tree gets 300 of 1200
    // parts, a quarter.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 900});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

ExamEditorCard::~ExamEditorCard()
{
    // The focus handlers belong to the modes, which are gone by now: the
    // tree's last focus changes while it is taken down reach nobody.
    treeStructure->selectionModel()->disconnect(this);
}

void ExamEditorCard::buildEditorCards(const QString& cardPrefix)
{
    buildQuestionCard(cardPrefix + QStringLiteral("Question"));
    buildColonCard(header, cardPrefix + QStringLiteral("Header"));
    buildColonCard(footer, cardPrefix + QStringLiteral("Footer"));
    cardHeader = header.card;
    cardFooter = footer.card;
    buildPageCards(cardPrefix + QStringLiteral("Page"), cardPrefix + QStringLiteral("File"));

    // The buttons without a caption of the message table show a picture.
    buttonDeleteQuestion->setIcon(actionIcon(ActionIcon::Delete));
    buttonGotoParent->setIcon(actionIcon(ActionIcon::GoUp));
    buttonAdditionalItems->setIcon(actionIcon(ActionIcon::NewFilePage));

    const std::pair<QPushButton*, void (ExamEditorCard::*)()> actions[] = {
        {buttonAddPage, &ExamEditorCard::newPage},
        {buttonAdditionalItems, &ExamEditorCard::newFilePage},
        {buttonGotoParent, &ExamEditorCard::goToParent},
        {buttonUndo, &ExamEditorCard::undo},
        {buttonRedo, &ExamEditorCard::redo},
        {buttonCopyImage, &ExamEditorCard::copyImage},
        {buttonCut, &ExamEditorCard::cutImage},
        {buttonDeleteImage, &ExamEditorCard::deleteImage},
        {buttonPasteImage, &ExamEditorCard::pasteImage},
        {buttonLoadFile, &ExamEditorCard::loadFile},
        {buttonScreenCutter, &ExamEditorCard::captureScreen},
    };
    // The lambda holds its own copy of the member pointer, as the table is gone when this function
    // returns.
    for (const auto& [button, action] : actions)
        connectGuarded(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    connectEditors();
}

QModelIndex ExamEditorCard::findNodeOfObject(const void* object) const
{
    return structureModel->indexOf(object);
}

QModelIndex ExamEditorCard::focusedNode() const
{
    return treeStructure->currentIndex();
}

void ExamEditorCard::focusNode(const QModelIndex& index)
{
    // When this changes the current row, focusChanging and focusChanged run before it returns, so
    // the card is already switched for the caller.
    treeStructure->setCurrentIndex(index);
}

void ExamEditorCard::focusChanging(const QModelIndex& previous, const QModelIndex& current)
{
    if (!previous.isValid() || previous == current)
        return;
    // A header, footer or page row is edited under its root's edit mode.
    if (ExamNode* node = structureModel->examNode(previous))
        node->setEditMode(false);
    else if (ExamContainer* root = editedRoot())
        root->setEditMode(false);
}

bool ExamEditorCard::showContentCard(const QModelIndex& current)
{
    if (HeaderFooter* colon = structureModel->colon(current)) {
        // A header or footer row must lie directly under its question's row, which is where the
        // question is taken from.
        Question* question = structureModel->examNode(current.parent())->asQuestion();
        cardPanel->setCurrentWidget(colon->colonType() == HeaderFooterKind::Header ? cardHeader
                                                                                   : cardFooter);
        showColonCard(*colon, *question);
        return true;
    }
    if (Page* page = structureModel->page(current)) {
        if (questionOfFocusedRow())
            showPageCard(*page);
        // True even when no question is found above the page, so the caller does not go on to
        // treat the row as another kind.
        return true;
    }
    return false;
}

void ExamEditorCard::setQuestionEditable(bool editable)
{
    // The name edit, Delete and go-to-parent are left out, so this call does not take away the
    // means to remove or leave such a question.
    const QList<QWidget*> editors{
        comboBoxQuestionType, comboBoxAnswerType,     comboBoxDescriptionForm,
        editNumberOfVariants, editNumberOfBlocks,     editNumerator,
        editDenominator,      editWrongRightLeadCoef, toggleSwitchWrongRightLead,
        toggleSwitchAnswer,   toggleSwitchMoveable,   ratingDifficulty,
        panelAnswer,          buttonAddPage,          buttonAdditionalItems};
    for (QWidget* editor : editors)
        editor->setEnabled(editable);
}

Question* ExamEditorCard::focusedQuestion() const
{
    ExamNode* node = structureModel->examNode(focusedNode());
    return node ? node->asQuestion() : nullptr;
}

Question* ExamEditorCard::questionOfFocusedRow() const
{
    // Looks at the parent row: on a page this finds the question, while focusedQuestion, which
    // looks at the row itself, gives null there.
    ExamNode* parent = structureModel->examNode(focusedNode().parent());
    return parent ? parent->asQuestion() : nullptr;
}

void ExamEditorCard::forgetShownContent()
{
    for (ColonCard* colon : {&header, &footer}) {
        // Clears pointers that would otherwise outlast the content they point to.
        colon->colorPicker->data = nullptr;
        colon->colorPicker->document = nullptr;
    }
    releaseSurfacesIn(*this);
}

void ExamEditorCard::newPage()
{
    addPage(false);
}

void ExamEditorCard::newFilePage()
{
    addPage(true);
}

void ExamEditorCard::addPage(bool filePage)
{
    const QModelIndex focused = focusedNode();
    Question* question = focusedQuestion();
    if (!question)
        return;
    Body& body = *question->body();
    // Found before the page is added, while the last page still has a row. With the header in row
    // 0 and pages in rows 1 and 2, the anchor is row 2 and the new page goes to row 3; without
    // pages the header is the anchor and the page goes to row 1.
    const QModelIndex anchor = findNodeOfObject(
        body.pages.isEmpty() ? static_cast<const void*>(question->header()) : body.pages.last());
    auto page = std::make_unique<Page>();
    page->setPageType(filePage ? PageType::SingleFile : PageType::SingleImage);
    if (filePage)
        page->items.add(std::make_unique<FileItem>());
    else
        page->items.add(std::make_unique<ImageItem>());
    Page* added = body.pages.add(std::move(page));
    try {
        // The mode records the change before the tree gets a row. If that throws, the page just
        // added, which is the last one, is taken out again and nothing in the tree needs undoing;
        // the rethrow leaves the failure to the caller.
        questionContentEdited(*question);
    } catch (...) {
        // What was not kept does not stay on the screen either.
        body.pages.remove(body.pages.count() - 1);
        throw;
    }
    const QModelIndex index = structureModel->insertObject(added, focused, anchor.row() + 1);
    // Moving the focus ends the question's edit mode and lets the mode bring up the new page's
    // card.
    focusNode(index);
    structureModel->repaint();
}

void ExamEditorCard::goToParent()
{
    const QModelIndex focused = focusedNode();
    // A row at the top level has no valid parent, and the focus stays.
    if (focused.parent().isValid())
        focusNode(focused.parent());
}
