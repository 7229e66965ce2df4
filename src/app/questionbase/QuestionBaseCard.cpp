/*
 * Edits one open question base as a tree of folders and questions and writes changes to its files
 * as they are made, with no separate save step. Opening or creating sets currentQuestionBase, and
 * showQuestionBaseTree then fills the tree from it. Moving the focus picks the card to show and,
 * for a question, reads its content from the base; the earlier question's content is dropped then,
 * so one question is loaded at a time. The buttons act on the focused row, change the nodes in
 * memory and then store the affected records. Closing must write back viewer edits and empty the
 * tree before the base is deleted.
 */
#include "QuestionBaseCard.h"

#include "AppCursors.h"
#include "Attachments.h"
#include "ExamTree.h"
#include "GuardedCall.h"
#include "HardwareId.h"
#include "MakeExamDialog.h"
#include "MessageTable.h"
#include "NewQuestionBaseDialog.h"
#include "Prompts.h"
#include "QuestionBaseLoginDialog.h"
#include "QuestionBaseStore.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "UserSettings.h"
#include "ValueStream.h"
#include "designer/DesignerCard.h"
#include "designer/ExamTreeModel.h"
#include "designer/ItemPanels.h"
#include "designer/UndoHistory.h"
#include "widgets/ActionIcons.h"
#include "widgets/DialogImages.h"
#include "widgets/NameEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Shown whatever the interface language.
constexpr char16_t OpenFailedText[] = u"Verilənlər bazasını yükləmək mümkün olmadı! (%1)";

// Needs an open base: the pointer is used unchecked, so callers test currentQuestionBase first or
// run from a row of its tree.
ClusterStore& store()
{
    return *currentQuestionBase->baseFileSystem;
}

// A question is shown by its position among its siblings.
QString baseTreeText(const ExamTreeModel& model, const QModelIndex& index)
{
    // Null for a row that is no node, such as a page; those take the shared text. Rows count from
    // 0, so the first question shows "1", and after a move or deletion the numbers follow without
    // any rename.
    const ExamNode* node = model.examNode(index);
    if (node && node->isQuestion())
        return QString::number(index.row() + 1);
    return ExamTreeModel::designerText(model, index);
}

// Counts the steps up to the root: 0 for the root itself, 1 for a folder in it, 2 for a question
// in that folder.
int depthOf(const ExamNode& node)
{
    int depth = 0;
    for (const ExamNode* at = &node; at->parent(); at = at->parent())
        ++depth;
    return depth;
}

// The levels of folders a node brings with it, itself included. A question gives 0, a folder that
// is empty or holds just questions gives 1, and a folder with one such folder inside gives 2.
int folderHeight(const ExamNode& node)
{
    const ExamContainer* container = node.asContainer();
    if (!container)
        return 0;
    int height = 0;
    for (const auto& child : container->nodes)
        height = std::max(height, folderHeight(*child));
    return height + 1;
}

// Folders nest no deeper than a base can be read back (the root is level 1).
bool fitsNesting(const ExamContainer& target, const ExamNode& node)
{
    // depthOf(target) + 1 is the target's own level. Dropping a folder with one subfolder into a
    // folder of the root gives 1 + 1 + 2 = 4, the level its deepest folder would reach. A question
    // adds 0, so it fits wherever its target does.
    return depthOf(target) + 1 + folderHeight(node) <= ValueReader::MaxNesting;
}

// Walks up from the node, so a node counts as inside itself. A null node gives false, which lets
// deleteNode pass m_loadedQuestion unchecked.
bool isInside(const ExamNode* node, const ExamNode& ancestor)
{
    for (; node; node = node->parent())
        if (node == &ancestor)
            return true;
    return false;
}

// Any answer other than Yes, closing the box included, counts as a refusal.
bool confirmed(int messageRow)
{
    return prompts().question(messageText(messageRow), Prompts::Buttons::YesNo) ==
           Prompts::Answer::Yes;
}

// Finds the file that owns a manager, looking at a container's own files before going down into
// its folders. The match is by address and not by name, so two files of the same name are told
// apart. Null when the file has left the tree, as after deleteFile.
ExamFile* fileOfManager(ExamContainer& container, const AttachmentManager* manager)
{
    for (const auto& file : container.files)
        if (file->m_tempFileManager.get() == manager)
            return file.get();
    for (const auto& node : container.nodes)
        if (ExamContainer* child = node->asContainer())
            if (ExamFile* file = fileOfManager(*child, manager))
                return file;
    return nullptr;
}

// Goes through the whole tree and not just the shown folder, since a file opened from one folder
// can still be in its viewer when another is focused.
void cleanupAttachments(ExamContainer& container)
{
    for (const auto& file : container.files)
        if (file->m_tempFileManager)
            file->m_tempFileManager->cleanupAllFiles();
    for (const auto& node : container.nodes)
        if (ExamContainer* child = node->asContainer())
            cleanupAttachments(*child);
}

} // namespace

// The widgets are built before connectButtons runs, because its table takes the button pointers as
// they are at that moment.
QuestionBaseCard::QuestionBaseCard(QWidget* parent) : ExamEditorCard(parent)
{
    setObjectName(QStringLiteral("cardQuestionBases"));
    // Dialogs go through this callable. Creating and opening a base stop when it gives false,
    // which is the case for every result but Accepted.
    runDialog = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    machineText = [] { return HardwareId().machineText(); };
    buildComponents();
    connectButtons();
    // The store's recovery texts are information boxes; its long steps
    // show the busy cursor.
    QuestionBaseStore::onInformation = [](const QString& text) { prompts().showMessage(text); };
    // Qt keeps override cursors on a stack, so each call with true needs a later one with false;
    // otherwise the busy cursor stays.
    QuestionBaseStore::onBusyCursor = [](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(appCursor(crBusy));
        else
            QGuiApplication::restoreOverrideCursor();
    };
    // The store's hooks are static and this one captures the card, so the destructor has to clear
    // them. A second card built meanwhile would take them over.
    QuestionBaseStore::onCopyBehind = [this](QuestionBaseStore::CopyBehind when,
                                             const QString& copyPath, const QString& reason) {
        showCopyBehind(when == QuestionBaseStore::CopyBehind::AtOpening, copyPath, reason);
    };
    // Reached when a viewer has changed an attached file. The manager is what identifies the file;
    // the name and the last argument are not used.
    examFileChangedHandler = [this](AttachmentManager* sender, const QString&,
                                    const QByteArray& stream,
                                    qint32) { runGuarded([&] { writeBackFile(sender, stream); }); };
    // The stored file stays as it was.
    examFileTooLargeHandler = [](AttachmentManager*, qint32) {
        prompts().showMessage(messageText(msg::RelatedFileTooLarge), Prompts::MessageKind::Warning);
    };
}

// Handlers set in the constructor capture this card and could be called after it is gone, so they
// are emptied here.
QuestionBaseCard::~QuestionBaseCard()
{
    examFileChangedHandler = nullptr;
    examFileTooLargeHandler = nullptr;
    QuestionBaseStore::onInformation = nullptr;
    QuestionBaseStore::onBusyCursor = nullptr;
    QuestionBaseStore::onCopyBehind = nullptr;
}

void QuestionBaseCard::showCopyBehind(bool atOpening, const QString& copyPath,
                                      const QString& reason)
{
    // The text is made at once and captured by value, so the queued box below does not depend on
    // the caller's path and reason strings still existing. With the card as context object, Qt
    // drops the queued call if the card is destroyed first.
    const QString text =
        messageText(atOpening ? msg::QuestionBaseCopyNotRestored : msg::QuestionBaseCopyNotUpdated,
                    {QDir::toNativeSeparators(copyPath), reason});
    const auto show = [text] { prompts().showMessage(text, Prompts::MessageKind::Warning); };
    // A change is reported once the step that made it is over: the tree
    // shows it by then, and the box lets no event into a step half done.
    if (atOpening)
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

// Sets up the model's texts, images and drag rules, then the cards in cardPanel. Captions are left
// to setCaptions.
void QuestionBaseCard::buildComponents()
{
    structureModel->setTextFunction(&baseTreeText);
    // The designer's kind images, with the base and its folders for the
    // project and its subjects.
    QList<QIcon> images = DesignerCard::projectImages();
    // Places 0 and 1 of the shared list are replaced for the base and its folders; the other
    // images stay as in the designer, so the order of that list matters here.
    images[0] = letterIcon(QColor(0x2E, 0x6D, 0xB4), QLatin1Char('B'));
    images[1] = style()->standardIcon(QStyle::SP_DirIcon);
    structureModel->setImages(images);
    ExamTreeModel::DragRules rules;
    rules.canDrag = [this](const QModelIndex& dragged) {
        return structureModel->examNode(dragged) != nullptr;
    };
    // Asks the same canDragAccept as dropNode, but not the nesting limit. A folder can thus be
    // shown as droppable and still be refused at the drop.
    rules.canDrop = [this](const QModelIndex& dragged, const QModelIndex& target) {
        const ExamNode* node = structureModel->examNode(dragged);
        const ExamNode* onto = structureModel->examNode(target);
        return node && onto && onto->canDragAccept(node);
    };
    // The flag starts as false and is set only when dropNode returns, so a drop ended by an
    // exception is not reported as done.
    rules.drop = [this](const QModelIndex& dragged, const QModelIndex& target) {
        bool dropped = false;
        runGuarded([&] { dropped = dropNode(dragged, target); });
        return dropped;
    };
    structureModel->setDragRules(std::move(rules));
    treeStructure->setObjectName(QStringLiteral("DBVST_Structure"));

    cardPanel->setObjectName(QStringLiteral("cardPanelDatabase"));
    cardDatabase = buildRootCard();
    cardDBContainer = buildContainerCard();
    for (QWidget* card : {cardDatabase, cardDBContainer})
        cardPanel->addWidget(card);
    buildEditorCards(QStringLiteral("cardDB"));
    // A question's name is given when it is made and follows its position.
    editQuestionName->setReadOnly(true);
    buttonDBQuestionUp = new QPushButton;
    buttonDBQuestionDown = new QPushButton;
    buttonDBQuestionUp->setIcon(actionIcon(ActionIcon::MoveUp));
    buttonDBQuestionDown->setIcon(actionIcon(ActionIcon::MoveDown));
    questionButtons->addWidget(buttonDBQuestionUp);
    questionButtons->addWidget(buttonDBQuestionDown);
}

// The card is made without a parent; adding it to cardPanel in buildComponents gives it an owner.
QWidget* QuestionBaseCard::buildRootCard()
{
    auto* card = new QWidget;
    editRootName = new NameEdit;
    buttonAddDBContainer = new QPushButton;
    buttonMakeExam = new QPushButton;
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(editRootName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonAddDBContainer);
    buttons->addWidget(buttonMakeExam);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return card;
}

// Holds the folder's name, its buttons and a scroll area for the panels of its attached files.
QWidget* QuestionBaseCard::buildContainerCard()
{
    auto* card = new QWidget;
    editContainerName = new NameEdit;
    buttonAddDBContainerToCurrent = new QPushButton;
    buttonAddDBQuestion = new QPushButton;
    buttonDBDeleteContainer = new QPushButton;
    buttonDBContainerUp = new QPushButton;
    buttonDBContainerDown = new QPushButton;
    buttonDBDeleteContainer->setIcon(actionIcon(ActionIcon::Delete));
    buttonDBContainerUp->setIcon(actionIcon(ActionIcon::MoveUp));
    buttonDBContainerDown->setIcon(actionIcon(ActionIcon::MoveDown));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button :
         {buttonAddDBContainerToCurrent, buttonAddDBQuestion, buttonDBDeleteContainer,
          buttonDBContainerUp, buttonDBContainerDown})
        buttons->addWidget(button);
    buttons->addStretch(1);

    // The label and the panel with the add button are made once here. initEmptyPanels and every
    // later initFilePanels get the same two widgets, so they have to outlive each rebuild of the
    // file panels.
    scrollBoxFiles = new QScrollArea;
    scrollBoxFiles->setWidgetResizable(true);
    panelExamFilesInfo = new QLabel;
    panelExamFilesAdd = new QWidget;
    buttonExamFileAdd = new QPushButton(QStringLiteral("+"));
    auto* addLayout = new QHBoxLayout(panelExamFilesAdd);
    addLayout->addWidget(buttonExamFileAdd, 0, Qt::AlignLeft);
    initEmptyPanels(*scrollBoxFiles, panelExamFilesInfo, panelExamFilesAdd);

    auto* layout = new QVBoxLayout(card);
    layout->addWidget(editContainerName);
    layout->addLayout(buttons);
    layout->addWidget(scrollBoxFiles, 1);
    return card;
}

// Several buttons share one action because the action looks at the focused row: addFolder serves
// the root and the folders alike, and deleteFocused decides by the card shown whether a page, a
// question or a folder goes.
void QuestionBaseCard::connectButtons()
{
    const std::pair<QPushButton*, void (QuestionBaseCard::*)()> actions[] = {
        {buttonAddDBContainer, &QuestionBaseCard::addFolder},
        {buttonAddDBContainerToCurrent, &QuestionBaseCard::addFolder},
        {buttonAddDBQuestion, &QuestionBaseCard::addQuestion},
        {buttonDBDeleteContainer, &QuestionBaseCard::deleteFocused},
        {buttonDeleteQuestion, &QuestionBaseCard::deleteFocused},
        {buttonDeletePage, &QuestionBaseCard::deleteFocused},
        {buttonDeleteFile, &QuestionBaseCard::deleteFocused},
        {buttonDBContainerUp, &QuestionBaseCard::moveUp},
        {buttonDBContainerDown, &QuestionBaseCard::moveDown},
        {buttonDBQuestionUp, &QuestionBaseCard::moveUp},
        {buttonDBQuestionDown, &QuestionBaseCard::moveDown},
        {buttonExamFileAdd, &QuestionBaseCard::addFile},
        {buttonMakeExam, &QuestionBaseCard::makeExam},
    };
    for (const auto& [button, action] : actions)
        connectGuarded(button, &QPushButton::clicked, this,
                       [this, action = action] { (this->*action)(); });
    // textChanged also fires when focusChanged fills the field, not just on typing. renameRoot and
    // renameFolder tell the two apart by the node's edit mode.
    connect(editRootName, &QLineEdit::textChanged, this,
            [this] { runGuarded([this] { renameRoot(); }); });
    connect(editContainerName, &QLineEdit::textChanged, this,
            [this] { runGuarded([this] { renameFolder(); }); });
    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(editRootName), static_cast<QLineEdit*>(editContainerName)})
        connect(edit, &QLineEdit::editingFinished, structureModel, &ExamTreeModel::repaint);
}

// Sets the texts that come from the message table, apart from building the widgets, so it can be
// called again to replace them. The Make exam button comes last because its tip depends on the
// project as well.
void QuestionBaseCard::setCaptions()
{
    buttonAddDBContainer->setText(messageText(msg::NewQuestionFolder));
    buttonAddDBContainerToCurrent->setText(messageText(msg::NewQuestionFolder));
    buttonAddDBQuestion->setText(messageText(msg::NewQuestion));
    buttonMakeExam->setText(messageText(msg::MakeExamFromBase));
    panelExamFilesInfo->setText(messageText(msg::FolderFiles));
    const std::pair<QPushButton*, int> tips[] = {
        {buttonDBDeleteContainer, msg::TipDeleteFolder}, {buttonDBContainerUp, msg::TipMoveUp},
        {buttonDBContainerDown, msg::TipMoveDown},       {buttonDBQuestionUp, msg::TipMoveUp},
        {buttonDBQuestionDown, msg::TipMoveDown},        {buttonExamFileAdd, msg::TipAttachFile},
    };
    for (const auto& [button, row] : tips)
        button->setToolTip(messageText(row));
    setEditorCaptions();
    updateMakeExamButton();
}

// The tip explains why the button is disabled and is empty once a project is open.
void QuestionBaseCard::updateMakeExamButton()
{
    buttonMakeExam->setEnabled(currentProject != nullptr);
    buttonMakeExam->setToolTip(currentProject ? QString() : messageText(msg::MakeExamNeedsProject));
}

void QuestionBaseCard::showEvent(QShowEvent* event)
{
    // A project is opened, made or closed only while another mode is shown.
    updateMakeExamButton();
    ExamEditorCard::showEvent(event);
}

// --- bases -------------------------------------------------------------------

bool QuestionBaseCard::createQuestionBase()
{
    // The open base is closed before the window appears, so cancelling leaves none open.
    closeQuestionBase();
    NewQuestionBaseDialog dialog(this);
    translateWindow(dialog);
    if (!runDialog(dialog))
        return false;
    const QString path = dialog.basePath();
    {
        // The block ends the busy cursor before the message below. If createBase throws,
        // currentQuestionBase is still null from the close above, and neither the settings nor
        // m_openPath name the new path.
        ScreenCursorGuard busy(crBusy);
        currentQuestionBase = dialog.createBase(machineText()).release();
    }
    // Only a base that was made becomes the current one.
    userSettings->setCurrentBase(path);
    m_openPath = path;
    if (onBaseOpened)
        onBaseOpened(path);
    showQuestionBaseTree();
    prompts().showMessage(messageText(msg::QuestionBaseCreated));
    return true;
}

// Opens the store, asks for the login, reads the tree and only then makes the base current. It
// neither closes the previous base nor shows the tree: the pointer is simply replaced, so a caller
// closes first and calls showQuestionBaseTree after a true result, as openQuestionBaseFromDialog
// does.
bool QuestionBaseCard::openQuestionBase(const QString& path)
{
    // The store would make a new empty base where there is none.
    if (!QFileInfo(path).isFile()) {
        prompts().showMessage(messageText(msg::DatabaseNotFound), Prompts::MessageKind::Warning);
        return false;
    }
    QuestionBaseLoginDialog dialog(this);
    translateWindow(dialog);
    std::unique_ptr<QuestionBase> base;
    const QString machine = machineText();
    try {
        ScreenCursorGuard busy(crBusy);
        // The store is opened before the login is asked because the window is given the store to
        // work with. A file that cannot be opened ends here with a message, and no login window
        // appears.
        auto files = std::make_unique<QuestionBaseStore>(
            path, QString(), QString(), QuestionBaseLayout::DefaultClusterSize,
            QuestionBaseLayout::DefaultStructureMaxMemory);
        dialog.showBase(path, *files, machine);
        // The move hands over the pointer while the store stays at its address, so the reference
        // passed to the window just above remains valid.
        base = std::make_unique<QuestionBase>(path, std::move(files));
    } catch (const Exception& error) {
        prompts().showMessage(QString::fromUtf16(OpenFailedText).arg(error.message()),
                              Prompts::MessageKind::Error);
        return false;
    }
    // Set as soon as the file has opened, so a cancelled login still leaves this path as the
    // current base in the settings.
    userSettings->setCurrentBase(path);
    if (!runDialog(dialog))
        return false;
    {
        ScreenCursorGuard busy(crBusy);
        // A damaged tree leaves no base open.
        base->structureLoadFromBaseRecursive(*base->baseFileSystem);
        // The cast holds because the store was made as a QuestionBaseStore above. The remember
        // flag is written after the tree has been read, so a base that fails to load does not get
        // it.
        dialog.storeRemember(static_cast<QuestionBaseStore&>(*base->baseFileSystem), machine);
    }
    currentQuestionBase = base.release();
    m_openPath = path;
    if (onBaseOpened)
        onBaseOpened(path);
    return true;
}

// As with creating, the open base is closed before the question is put, and cancelling leaves none
// open.
void QuestionBaseCard::openQuestionBaseFromDialog()
{
    closeQuestionBase();
    const QString path =
        prompts().openFileName(QString(), dialogStartFolder({userSettings->lastQuestionBasePath()}),
                               QStringLiteral("Tessarin Database File (*.tqqbf)"));
    if (path.isEmpty())
        return;
    // The folder is remembered once a file is chosen, even if opening it then fails.
    userSettings->setLastQuestionBasePath(QFileInfo(path).absolutePath());
    if (openQuestionBase(path))
        showQuestionBaseTree();
}

// Does nothing without an open base, so it can be called ahead of any opening. The order matters:
// writeBackFile needs currentQuestionBase for the last viewer edits, and the tree and the editors
// must let go of the nodes before these are deleted.
void QuestionBaseCard::closeQuestionBase()
{
    if (!currentQuestionBase)
        return;
    // Edits made in a viewer go into the base before its files close.
    cleanupAttachments(*currentQuestionBase);
    cardPanel->setCurrentWidget(cardDatabase);
    structureModel->clear();
    forgetShownContent();
    m_loadedQuestion = nullptr;
    // std::exchange sets the pointer to null before the deletion starts, so a handler called
    // during it finds no base instead of one half destroyed.
    delete std::exchange(currentQuestionBase, nullptr);
    m_openPath.clear();
    if (onBaseClosed)
        onBaseClosed();
}

// Rebuilds the tree from the nodes in memory and focuses the root. Page rows are not made here;
// loadQuestion adds them when a question is focused.
void QuestionBaseCard::showQuestionBaseTree()
{
    if (!currentQuestionBase)
        return;
    if (beforeShowTree)
        beforeShowTree();
    cardPanel->setCurrentWidget(cardDatabase);
    structureModel->clear();
    m_loadedQuestion = nullptr;
    structureModel->addNode(*currentQuestionBase, {}, TreeShape::Nodes);
    focusNode(findNodeOfObject(currentQuestionBase));
}

void QuestionBaseCard::makeExam()
{
    if (!currentProject || !currentQuestionBase)
        return;
    // The window replaces the content of the project's questions.
    if (beforeMakeExam)
        beforeMakeExam();
    MakeExamDialog dialog(*currentProject, *currentQuestionBase, store(), this);
    translateWindow(dialog);
    // The result is not looked at: afterMakeExam runs after a cancel too, so whatever
    // beforeMakeExam did has its counterpart.
    runDialog(dialog);
    if (afterMakeExam)
        afterMakeExam();
}

// --- the tree ----------------------------------------------------------------

void QuestionBaseCard::focusChanging(const QModelIndex& previous, const QModelIndex& current)
{
    // Frees the file panels of a folder that is being left. The root is passed over because its
    // card has no file panels.
    ExamEditorCard::focusChanging(previous, current);
    if (!previous.isValid() || previous == current)
        return;
    ExamNode* node = structureModel->examNode(previous);
    if (ExamContainer* folder = node ? node->asContainer() : nullptr;
        folder && node != currentQuestionBase)
        freeFilePanels(*folder);
}

// Fills the card for the new row. Pages and their files are taken by showContentCard first; what
// remains is the root, a folder or a question.
void QuestionBaseCard::focusChanged(const QModelIndex& current)
{
    if (showContentCard(current))
        return;
    ExamNode* node = structureModel->examNode(current);
    if (!node)
        return;
    if (node == currentQuestionBase) {
        cardPanel->setCurrentWidget(cardDatabase);
        // Edit mode is off while the field is filled: setText sends textChanged, and renameRoot
        // would otherwise write the base just because the root was focused.
        node->setEditMode(false);
        editRootName->setText(node->name());
        node->setEditMode(true);
    } else if (ExamContainer* folder = node->asContainer()) {
        // The card has to be current before buildFilePanels is called, because shownFolder gives
        // null for any other card and no panels would be built. The edit mode is switched off and
        // on for the same reason as with the root.
        cardPanel->setCurrentWidget(cardDBContainer);
        folder->setEditMode(false);
        editContainerName->setText(folder->name());
        folder->setEditMode(true);
        buildFilePanels();
    } else if (Question* question = node->asQuestion()) {
        // Going from a page back to its question finds it loaded already, so its record is not
        // read again and its page rows stay.
        if (question != m_loadedQuestion)
            loadQuestion(current, *question);
        cardPanel->setCurrentWidget(cardQuestion);
        showQuestionCard(*question);
        // A question whose record cannot be read is shown, and can be moved
        // or deleted, but takes no edit: the record keeps its bytes.
        setQuestionEditable(!question->dataUnreadable());
        // Thrown last, when the card is already shown and locked, so the error appears over the
        // question it concerns.
        if (question->dataUnreadable()) {
            question->setEditMode(false);
            throw ReadError(question->dataReadError());
        }
    }
}

// --- after the shared editors --------------------------------------------------

ExamContainer* QuestionBaseCard::editedRoot() const
{
    // Null while no base is open.
    return currentQuestionBase;
}

void QuestionBaseCard::questionParamsEdited(Question& question)
{
    // The next new question starts with these parameters: the whole record
    // of defaults, difficulty and moving included.
    DefaultQuestionParams& defaults = currentQuestionBase->defaultQuestionParams;
    question.getQuestionParams(defaults);
    defaults.questionDifficult = question.questionDifficult();
    defaults.moveable = question.moveable();
    // These parameters are stored with the parent's structure record; the question's own content
    // record is not written here.
    question.parent()->structureSaveToBase(store());
    structureModel->repaint();
}

void QuestionBaseCard::questionContentEdited(Question& question)
{
    // Two buffers are used in turn: with m_nextBuffer at 0 this write takes buffer 0 and leaves 1
    // for the next. The bytes of the write before stay untouched meanwhile.
    QByteArray& buffer = m_recordBuffers[std::exchange(m_nextBuffer, 1 - m_nextBuffer)];
    question.dataWriteToStream(buffer);
    // The content goes to the question's own cluster index, so the parent's record, which the
    // structure edits write, is left alone.
    store().writeStream(buffer, question.clusterIndex());
}

// Replaces the loaded question. A failed read does not throw from here; focusChanged sees it
// through dataUnreadable and raises the error after showing the card.
void QuestionBaseCard::loadQuestion(const QModelIndex& index, Question& question)
{
    forgetLoadedQuestion();
    try {
        question.dataLoadFromBase(store());
    } catch (const Exception&) {
        // Not loaded: it stays marked unreadable, and the next time it is
        // focused it is read, and its error shown, again.
        return;
    }
    m_loadedQuestion = &question;
    // The page rows can be made only now, since the question has no pages in memory before its
    // record is read.
    structureModel->addQuestionContent(index);
    treeStructure->expand(index);
}

// Goes from the outside in: the editors let go of the content, then the page rows are removed, and
// last the data they stood for is cleared. In another order, rows or editors would point at pages
// already gone.
void QuestionBaseCard::forgetLoadedQuestion()
{
    if (!m_loadedQuestion)
        return;
    forgetShownContent();
    const QModelIndex row = findNodeOfObject(m_loadedQuestion);
    if (row.isValid())
        structureModel->removeChildren(row);
    m_loadedQuestion->clearData();
    m_loadedQuestion = nullptr;
}

// Runs at each change of the text, so every keystroke is stored. Without edit mode the change came
// from focusChanged and is ignored.
void QuestionBaseCard::renameRoot()
{
    if (!currentQuestionBase || !currentQuestionBase->editMode())
        return;
    // Only the stored name is trimmed. The field keeps its text, so a blank typed before the next
    // word is not taken away.
    currentQuestionBase->setName(trimBlanks(editRootName->text()));
    structureModel->repaint();
    currentQuestionBase->structureSaveToBase(store());
}

void QuestionBaseCard::renameFolder()
{
    ExamNode* node = structureModel->examNode(focusedNode());
    if (!node || !node->isContainer() || !node->editMode())
        return;
    node->setName(trimBlanks(editContainerName->text()));
    structureModel->repaint();
    // A folder's name lives in its parent's record, the root's in its own.
    (node->parent() ? node->parent() : node->asContainer())->structureSaveToBase(store());
}

// --- structure edits ---------------------------------------------------------------

ExamContainer* QuestionBaseCard::focusedContainer() const
{
    // Null when the focus is on a question or a page, or on nothing, which makes the add actions
    // do nothing there.
    ExamNode* node = structureModel->examNode(focusedNode());
    return node ? node->asContainer() : nullptr;
}

// Stores the child before showing it. Focusing the new row makes focusChanged read a question from
// the base, so its record has to exist by then.
void QuestionBaseCard::addChild(std::unique_ptr<ExamNode> child, ExamContainer& parent)
{
    child->setClusterIndex(store().freeClusterIndex());
    ExamNode* node = parent.append(std::move(child));
    try {
        parent.storeNewChild(*node, store());
    } catch (...) {
        // What the base does not hold, the tree does not show.
        parent.nodes.remove(parent.nodes.count() - 1);
        throw;
    }
    const QModelIndex row = structureModel->insertObject(node, findNodeOfObject(&parent));
    focusNode(row);
    node->setEditMode(true);
}

void QuestionBaseCard::addFolder()
{
    ExamContainer* parent = focusedContainer();
    if (!currentQuestionBase || !parent)
        return;
    auto folder = std::make_unique<ExamContainer>(true);
    folder->setName(messageText(msg::Folder));
    // Checked before anything is stored, and a refusal is silent. The deepest parent that takes a
    // folder has depth MaxNesting - 2, as (MaxNesting - 2) + 1 + 1 is just the limit.
    if (!fitsNesting(*parent, *folder))
        return;
    addChild(std::move(folder), *parent);
}

// Needs no nesting check, as a question adds no folder level. It starts with the base's defaults,
// which questionParamsEdited keeps at the last edited values; difficulty and moving are set apart
// from the other parameters.
void QuestionBaseCard::addQuestion()
{
    ExamContainer* parent = focusedContainer();
    if (!currentQuestionBase || !parent)
        return;
    auto question = std::make_unique<Question>(true);
    // With 4 questions counted the name becomes "5".
    question->setName(QString::number(parent->tally().questionCount + 1));
    question->setQuestionParams(currentQuestionBase->defaultQuestionParams);
    question->setQuestionDifficult(currentQuestionBase->defaultQuestionParams.questionDifficult);
    question->setMoveable(currentQuestionBase->defaultQuestionParams.moveable);
    addChild(std::move(question), *parent);
}

void QuestionBaseCard::deleteFocused()
{
    const QModelIndex index = focusedNode();
    if (!currentQuestionBase || !index.isValid())
        return;
    // The shown card decides together with the row: a page goes from its page or file card, a node
    // from the question or folder card. The root has no parent row, so it is never deleted.
    QWidget* card = cardPanel->currentWidget();
    if ((card == cardPage || card == cardFile) && structureModel->page(index))
        deletePage(index);
    else if ((card == cardQuestion || card == cardDBContainer) && index.parent().isValid())
        deleteNode(index);
}

void QuestionBaseCard::deletePage(const QModelIndex& index)
{
    Question* question = structureModel->examNode(index.parent())->asQuestion();
    if (!question || !confirmed(msg::DeletePage))
        return;
    // The address is kept because the page is looked up again in the body after its row has gone.
    const Page* page = structureModel->page(index);
    // Before the question's card takes the surface back for its grid.
    forgetShownContent();
    // Page rows exist just for the loaded question, so focusing it reloads nothing and index is
    // still valid for removeRow.
    focusNode(index.parent());
    structureModel->removeRow(index);
    Body& body = *question->body();
    for (qsizetype i = 0; i < body.pages.count(); ++i)
        if (body.pages.at(i) == page)
            body.pages.remove(i);
    showQuestionTitle(*question);
    questionContentEdited(*question);
    structureModel->repaint();
    // No earlier step can be undone once a page has been deleted.
    if (undoHistory)
        undoHistory->clear();
}

void QuestionBaseCard::deleteNode(const QModelIndex& index)
{
    ExamNode* node = structureModel->examNode(index);
    ExamContainer* parent = node ? node->parent() : nullptr;
    // The root has no parent and ends here.
    if (!parent)
        return;
    if (!confirmed(node->isQuestion() ? msg::DeleteQuestion : msg::DeleteQuestionFolder))
        return;
    forgetShownContent();
    focusNode(index.parent());
    structureModel->removeRow(index);
    // The deleted node may be the loaded question or a folder above it. Its page rows went with
    // removeRow and its data goes with the node, so clearing the pointer is enough.
    if (isInside(m_loadedQuestion, *node))
        m_loadedQuestion = nullptr;
    // Taken out of the tree but kept alive, because its stored records are found through it.
    std::unique_ptr<ExamNode> owned = parent->extract(node);
    // Removing the records and rewriting the parent's list belong to one edit. An exception on the
    // way skips the commit, so a parent that still lists removed records is not committed.
    ClusterStore::Edit edit(store());
    owned->removeStoredRecords(store());
    parent->structureSaveToBase(store());
    store().clearGarbageTail();
    edit.commit();
    structureModel->repaint();
}

void QuestionBaseCard::moveUp()
{
    moveFocused(-1);
}

void QuestionBaseCard::moveDown()
{
    moveFocused(1);
}

// Moves the focused node by one place among its siblings; step is -1 or 1. At either end nothing
// happens and nothing is written.
void QuestionBaseCard::moveFocused(int step)
{
    const QModelIndex index = focusedNode();
    ExamNode* node = structureModel->examNode(index);
    ExamContainer* parent = node ? node->parent() : nullptr;
    if (!parent)
        return;
    const qsizetype at = parent->nodes.indexOf(node);
    const qsizetype to = at + step;
    if (to < 0 || to >= parent->nodes.count())
        return;
    // The place is counted after the node is taken out: moving A down in A B C gives B C, and
    // inserting at 1 gives B A C.
    parent->insert(to, parent->extract(node));
    // The model wants the row to insert before, counted while the moved row is still in place. For
    // A moving down in A B C that is 2, before C, hence the + 1; moving up needs none.
    structureModel->moveRow(index, index.parent(), step < 0 ? int(to) : int(to) + 1);
    // The old index no longer describes the moved row, so the node is looked up anew.
    focusNode(findNodeOfObject(node));
    structureModel->repaint();
    parent->structureSaveToBase(store());
}

// Makes the dragged node the first child of the target. It checks again what canDrop allowed and
// adds the nesting limit before anything changes.
bool QuestionBaseCard::dropNode(const QModelIndex& dragged, const QModelIndex& target)
{
    ExamNode* node = structureModel->examNode(dragged);
    ExamNode* onto = structureModel->examNode(target);
    if (!currentQuestionBase || !node || !onto || !onto->canDragAccept(node))
        return false;
    ExamContainer* folder = onto->asContainer();
    ExamContainer* oldParent = node->parent();
    if (!fitsNesting(*folder, *node))
        return false;
    // Holds until the method returns, so moving the rows reports no change of the selection while
    // nodes and tree differ.
    const QSignalBlocker blocker(treeStructure->selectionModel());
    folder->insert(0, oldParent->extract(node));
    structureModel->moveRow(dragged, target, 0);
    // Both parents' records are committed together. One without the other would leave the node
    // listed in two folders or in none.
    ClusterStore::Edit edit(store());
    oldParent->structureSaveToBase(store());
    folder->structureSaveToBase(store());
    edit.commit();
    structureModel->repaint();
    return true;
}

// --- folder files ------------------------------------------------------------------

ExamContainer* QuestionBaseCard::shownFolder() const
{
    // Gives the focused folder only while its card is the one shown. The file actions rely on
    // this, as the index they get from a panel counts in that folder's files.
    ExamContainer* folder = focusedContainer();
    return folder && folder != currentQuestionBase && cardPanel->currentWidget() == cardDBContainer
               ? folder
               : nullptr;
}

void QuestionBaseCard::buildFilePanels()
{
    ExamContainer* folder = shownFolder();
    if (!folder)
        return;
    PanelHandlers handlers;
    handlers.remove = [this](ItemPanel& panel) {
        // The tag is the file's place in the folder. It is read before the action because
        // deleteFile and renameFile rebuild the panels, and the one that called may not outlast
        // that.
        const int tag = panel.tag();
        runGuarded([this, tag] { deleteFile(tag); });
    };
    handlers.edit = [this](ItemPanel& panel) {
        const int tag = panel.tag();
        runGuarded([this, tag] { renameFile(tag); });
    };
    handlers.view = [this](ItemPanel& panel) {
        const int tag = panel.tag();
        runGuarded([this, tag] { viewFile(tag); });
    };
    handlers.resized = [](ItemPanel& panel) { fitPanelCaption(panel, 400, panel.caption()); };
    const QList<QIcon> images{QIcon(), actionIcon(ActionIcon::Delete),
                              actionIcon(ActionIcon::Rename), actionIcon(ActionIcon::View)};
    initFilePanels(*folder, *scrollBoxFiles, panelExamFilesInfo, panelExamFilesAdd, images,
                   handlers);
}

void QuestionBaseCard::addFile()
{
    ExamContainer* folder = shownFolder();
    if (!folder)
        return;
    const QString path = prompts().openFileName(
        QString(), dialogStartFolder({userSettings->lastOpenFilePath()}), QString());
    if (path.isEmpty())
        return;
    // A file of exactly MaxContentSize is still taken. The size is tested before reading, so a
    // huge file is not loaded just to be refused.
    if (QFileInfo(path).size() > ExamFile::MaxContentSize) {
        prompts().showMessage(messageText(msg::RelatedFileTooLarge), Prompts::MessageKind::Warning);
        return;
    }
    ScreenCursorGuard busy(crBusy);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw FileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, source.errorString()));
    const QByteArray content = source.readAll();
    // A read that failed part way would store the bytes that came through.
    if (source.error() != QFileDevice::NoError)
        throw FileError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, source.errorString()));
    userSettings->setLastOpenFilePath(path);
    // The file is listed in the folder first and then stored; if storing fails, the last entry,
    // which is this one, is removed again. The handler given here is what brings a viewer's later
    // changes to writeBackFile.
    ExamFile* file = folder->files.add(std::make_unique<ExamFile>(examFileChangedHandler));
    file->fileName = QFileInfo(path).fileName();
    file->fileClusterIndex = store().freeClusterIndex();
    try {
        folder->storeNewFile(*file, content, store());
    } catch (...) {
        folder->files.remove(folder->files.count() - 1);
        throw;
    }
    buildFilePanels();
}

void QuestionBaseCard::viewFile(int index)
{
    ExamContainer* folder = shownFolder();
    if (!folder || index < 0 || index >= folder->files.count())
        return;
    ExamFile& file = *folder->files.at(index);
    // Read from the base at each viewing, so the viewer starts from what is stored, earlier
    // write-backs included.
    const QByteArray content = file.dataLoadFromBase(store());
    const OpenOutcome outcome = file.m_tempFileManager
                                    ? file.m_tempFileManager->openFileFromStream(
                                          content, file.fileName, qint32(file.fileClusterIndex))
                                    : OpenOutcome::Failed;
    // Declining to open a file that could run code is no error.
    if (outcome == OpenOutcome::Failed)
        prompts().showMessage(messageText(msg::ErrorOpeningFile), Prompts::MessageKind::Error);
}

// Offers the name without its last suffix and puts that suffix back. For "notes.tar.gz" the user
// edits "notes.tar", and entering "plan" gives "plan.gz". A name without a suffix, such as
// "README", is edited whole.
void QuestionBaseCard::renameFile(int index)
{
    ExamContainer* folder = shownFolder();
    if (!folder || index < 0 || index >= folder->files.count())
        return;
    ExamFile& file = *folder->files.at(index);
    const QFileInfo info(file.fileName);
    QString name = info.suffix().isEmpty() ? file.fileName : info.completeBaseName();
    if (!prompts().inputQuery(QString(), QString(), name))
        return;
    file.fileName = info.suffix().isEmpty() ? name : name + u'.' + info.suffix();
    buildFilePanels();
    // A file's name is part of its folder's record, so its content is not written again.
    folder->structureSaveToBase(store());
}

void QuestionBaseCard::deleteFile(int index)
{
    ExamContainer* folder = shownFolder();
    if (!folder || index < 0 || index >= folder->files.count() || !confirmed(msg::ConfirmDelete))
        return;
    // The panels are freed while the folder still lists the file they were built for.
    freeFilePanels(*folder);
    // Kept until the base no longer lists it: a viewer's last write-back
    // then finds no file to write to.
    std::unique_ptr<ExamFile> file = folder->files.extract(index);
    // Building anew also renews the tags: with three files and the second deleted, the former
    // third has tag 1 instead of 2.
    buildFilePanels();
    // Freeing the content's clusters and saving the folder without the file form one edit, for the
    // same reason as in deleteNode.
    ClusterStore::Edit edit(store());
    store().freeChainInMemory(file->fileClusterIndex);
    folder->structureSaveToBase(store());
    store().clearGarbageTail();
    edit.commit();
}

void QuestionBaseCard::writeBackFile(AttachmentManager* sender, const QByteArray& stream)
{
    // Only while the base that owns the file is open.
    if (!currentQuestionBase)
        return;
    // Searches the whole base, since the focus may have moved to another folder while the viewer
    // was open. A deleted file is not found, and its late change is dropped.
    const ExamFile* file = fileOfManager(*currentQuestionBase, sender);
    if (!file)
        return;
    ScreenCursorGuard busy(crBusy);
    file->dataSaveToBase(stream, store());
}
