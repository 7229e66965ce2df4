/*
 * Lets the organiser mark slots in the project tree and candidates in the base tree, then fills
 * the one from the other. A click changes the checked flags on the nodes first and the boxes of
 * the tree afterwards; building, clearing and counting work from the nodes, not from the boxes.
 * The question clicked last in the project tree is remembered apart from the flags, because its
 * key identifier decides which candidates count as fitting and its parameters feed the information
 * window.
 */
#include "MakeExamDialog.h"

#include "AppCursors.h"
#include "GuardedCall.h"
#include "MakeExam.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "QuestionTypeInfoDialog.h"
#include "TranslateWindow.h"
#include "designer/ExamTreeModel.h"
#include "widgets/ActionIcons.h"
#include "widgets/DialogImages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

void setMakeExamCaptions(MakeExamDialog& dialog)
{
    dialog.setWindowTitle(messageText(msg::MakeExamFromBase));
    dialog.buttonBuild->setToolTip(messageText(msg::TipFillFromBase));
    dialog.buttonClearContent->setToolTip(messageText(msg::TipClearContent));
    dialog.buttonInfo->setToolTip(messageText(msg::TipQuestionTypeInfo));
    dialog.labelHint->setText(messageText(msg::MakeExamHint));
    // The count is part of a translated sentence, so it has to be worked out again when the
    // language changes.
    dialog.showFittingCount();
}

const CaptionSetterRegistration<MakeExamDialog> makeExamCaptions(TranslatedWindow::MakeExam,
                                                                 &setMakeExamCaptions);

// Images of the project tree: 2 a question that can be drawn into (ready,
// and a leading media item has content), 3 the root, 4 a subject, 5 any
// other question.
int projectImage(const ExamTreeModel& model, const QModelIndex& index)
{
    const ExamNode* node = model.examNode(index);
    // Without a node there is no image number to give; -1 lies outside the list.
    if (!node)
        return -1;
    if (model.level(index) == 0)
        return 3;
    const Question* question = node->asQuestion();
    if (!question)
        return 4;
    const MediaItem* media = leadingMediaItem(*question);
    // A question without a leading media item counts as filled, so only an existing but empty item
    // holds the picture back. A ready question with an empty leading item therefore gets 5, not 2.
    const bool mediaFilled = !media || !media->content().isEmpty();
    return question->isReadyForUse(false) && mediaFilled ? 2 : 5;
}

// Images of the base tree: 0 the root, 1 a folder, 2 a question ready for
// use, 7 one that is not.
int baseImage(const ExamTreeModel& model, const QModelIndex& index)
{
    const ExamNode* node = model.examNode(index);
    if (!node)
        return -1;
    if (model.level(index) == 0)
        return 0;
    const Question* question = node->asQuestion();
    if (!question)
        return 1;
    // Readiness is asked with true here and with false in projectImage, so the same question may
    // be judged differently in the two trees.
    return question->isReadyForUse(true) ? 2 : 7;
}

const QList<QIcon>& projectImages()
{
    // The position in the list is the image number projectImage returns; the empty icons at 0 and
    // 1 keep the others in place.
    static const QList<QIcon> images{
        QIcon(),
        QIcon(),
        letterIcon(QColor(0x3C, 0x9A, 0x5F), QLatin1Char('Q')),
        letterIcon(QColor(0x2E, 0x6D, 0xB4), QLatin1Char('P')),
        letterIcon(QColor(0x7A, 0x4F, 0xA8), QLatin1Char('S')),
        letterIcon(QColor(0xA0, 0xA0, 0xA0), QLatin1Char('Q')),
    };
    return images;
}

const QList<QIcon>& baseImages()
{
    // Positions must match the numbers of baseImage: 3 to 6 are fillers so that the last icon
    // lands on 7.
    static const QList<QIcon> images{
        letterIcon(QColor(0x2E, 0x6D, 0xB4), QLatin1Char('B')),
        letterIcon(QColor(0xC2, 0x7C, 0x0E), QLatin1Char('F')),
        letterIcon(QColor(0x3C, 0x9A, 0x5F), QLatin1Char('Q')),
        QIcon(),
        QIcon(),
        QIcon(),
        QIcon(),
        letterIcon(QColor(0xA0, 0xA0, 0xA0), QLatin1Char('Q')),
    };
    return images;
}

// The boxes show the flags the nodes already carry (they stay from an
// earlier showing), so that what is marked is what a build uses.
void showFlags(ExamTreeModel& model, const QModelIndex& parent, bool questionsOnly)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const ExamNode* node = model.examNode(index);
        // With questionsOnly set, as for the project tree, the root and the subjects get no box at
        // all; in the base tree folders have one too, so that a whole folder can be ticked.
        if (!questionsOnly || node->isQuestion())
            model.setCheckMark(index, node->checked() ? CheckMark::Checked : CheckMark::Unchecked);
        else
            model.setCheckMark(index, CheckMark::None);
        // Every row is descended into, with or without a box, since questions lie below rows that
        // have none. The first call passes an invalid parent and so starts at the root row.
        showFlags(model, index, questionsOnly);
    }
}

} // namespace

MakeExamDialog::MakeExamDialog(ExamProject& project, QuestionBase& base, ClusterStore& store,
                               QWidget* parent)
    : QDialog(parent), m_project(project), m_base(base), m_store(store)
{
    setObjectName(QStringLiteral("MakeExamDialog"));
    showQuestionInfo = [this](Question& question) {
        QuestionTypeInfoDialog::showQuestionInfo(question, this);
    };
    // The tool panel must exist before the layout below takes it in.
    buildTools();

    projectModel = new ExamTreeModel(this);
    projectModel->setImages(projectImages());
    projectModel->setImageFunction(&projectImage);
    treeProject = buildTree(projectModel, QStringLiteral("treeProject"));
    baseModel = new ExamTreeModel(this);
    baseModel->setImages(baseImages());
    baseModel->setImageFunction(&baseImage);
    treeBase = buildTree(baseModel, QStringLiteral("treeBase"));
    connect(projectModel, &ExamTreeModel::checkClicked, this, &MakeExamDialog::markSlots);
    connect(baseModel, &ExamTreeModel::checkClicked, this, &MakeExamDialog::markCandidates);

    // The splitter, the trees and the tool panel are created without a parent; the splitter and
    // the layout adopt them, so they are deleted with the dialog. The models have the dialog as
    // parent from the start.
    auto* splitter = new QSplitter;
    splitter->addWidget(treeProject);
    splitter->addWidget(treeBase);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panelTool);
    layout->addWidget(splitter, 1);
    setWindowState(Qt::WindowMaximized);
    fillTrees();
}

void MakeExamDialog::buildTools()
{
    panelTool = new QWidget;
    auto* tools = new QHBoxLayout(panelTool);
    // The buttons carry a picture and no text; their wording is the tool tip set with the
    // captions.
    const auto button = [&](const QString& name, ActionIcon image) {
        auto* button = new QPushButton(actionIcon(image), QString());
        button->setObjectName(name);
        button->setIconSize(QSize(32, 32));
        tools->addWidget(button);
        return button;
    };
    buttonBuild = button(QStringLiteral("buttonBuild"), ActionIcon::FillFromBase);
    buttonClearContent = button(QStringLiteral("buttonClearContent"), ActionIcon::ClearContent);
    buttonInfo = button(QStringLiteral("buttonInfo"), ActionIcon::Information);
    // What fits where, said once, and how many of the ticked base questions
    // fit the marked questions of the project.
    auto* guidance = new QVBoxLayout;
    labelHint = new QLabel;
    labelHint->setWordWrap(true);
    labelFitting = new QLabel;
    guidance->addWidget(labelHint);
    guidance->addWidget(labelFitting);
    tools->addLayout(guidance, 1);
    connectGuarded(buttonBuild, &QPushButton::clicked, this, [this] { buildExam(); });
    connectGuarded(buttonClearContent, &QPushButton::clicked, this, [this] { clearContent(); });
    connectGuarded(buttonInfo, &QPushButton::clicked, this, [this] { showInfo(); });
}

QTreeView* MakeExamDialog::buildTree(ExamTreeModel* model, const QString& name)
{
    model->setCheckable(true);
    auto* tree = new QTreeView;
    tree->setObjectName(name);
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return tree;
}

void MakeExamDialog::fillTrees()
{
    projectModel->addNode(m_project, {}, TreeShape::Nodes);
    showFlags(*projectModel, {}, true);
    baseModel->addNode(m_base, {}, TreeShape::Nodes);
    showFlags(*baseModel, {}, false);
    // Expanding comes after filling because expandAll only reaches rows that already exist.
    treeProject->expandAll();
    treeBase->expandAll();
}

// A click always leaves one group of like questions of one subject marked:
// the clicked question and its siblings of the same key identifier.
void MakeExamDialog::markSlots(const QModelIndex& index)
{
    // A click on a row that is no question leaves the marks and the remembered question as they
    // were.
    Question* question = projectModel->examNode(index)->asQuestion();
    if (!question)
        return;
    m_lastClicked = question;
    // The whole project is cleared before the new group is marked; otherwise a group marked
    // earlier, perhaps in another subject, would remain and be filled too. Each step on the nodes
    // is followed by its counterpart on the tree model, which keeps flags and boxes alike.
    m_project.doRecursiveCheck(false);
    projectModel->doTreeRecursiveCheck(m_project, projectModel->index(0, 0));
    question->doCheckEqualIdentifiersInContainer(true, question);
    projectModel->doTreeCheckEqual(*question, index.parent());
    showFittingCount();
}

void MakeExamDialog::markCandidates(const QModelIndex& index)
{
    ExamNode* node = baseModel->examNode(index);
    // The clicked node's own flag decides for everything below it. Clicking an unticked folder
    // with two of its five questions ticked ticks all five rather than inverting them; a second
    // click unticks them all.
    node->doRecursiveCheck(!node->checked());
    baseModel->doTreeRecursiveCheck(*node, index);
    showFittingCount();
}

void MakeExamDialog::showFittingCount()
{
    qsizetype fitting = 0;
    // Before the first click there is no key to compare with, so the count is 0.
    if (m_lastClicked) {
        QList<Question*> candidates;
        m_base.buildCheckedQuestions(candidates, true, true);
        // With five ticked questions ready for use, three of which share the key of the clicked
        // one, the label shows 3.
        const QString key = m_lastClicked->getKeyIdentifier();
        fitting = std::count_if(candidates.cbegin(), candidates.cend(),
                                [&](const Question* q) { return q->getKeyIdentifier() == key; });
    }
    labelFitting->setText(messageText(msg::FittingBaseQuestions, {fitting}));
}

void MakeExamDialog::buildExam()
{
    QList<Question*> marked;
    // The marked questions are collected before the filling, so the message can set the number
    // filled against the number wanted.
    m_project.buildCheckedQuestions(marked, false, false);
    int filled = 0;
    {
        // The inner block ends before the message appears, so the busy cursor is gone by then. The
        // guards unwind in reverse order: the trees are repainted first, then the cursor is
        // restored. An error thrown by the filling passes through both and skips the message.
        ScreenCursorGuard busy(crBusy);
        // The slots filled before a read error stay filled: show them either way.
        const auto repaint = qScopeGuard([this] { repaintTrees(); });
        filled = fillSlotsFromBase(m_project, m_base, m_store, randomIndex);
    }
    prompts().showMessage(fillOutcome(filled, int(marked.size())));
}

// A build changes nothing that can be seen at once unless a tree row's
// picture changes: say what it achieved, and why nothing when it filled
// nothing.
QString MakeExamDialog::fillOutcome(int filled, int marked) const
{
    // The cases are tested from success to the most specific failure. With 5 marked, 3 filled
    // gives the message with 3 and 5; if none was filled, ticked candidates mean that nothing
    // fits, and no candidates at all is reported as such. The base is searched only when the
    // filling achieved nothing despite marked slots.
    if (filled > 0)
        return messageText(msg::QuestionsFilled, {filled, marked});
    if (marked == 0)
        return messageText(msg::FillNoSlots);
    QList<Question*> candidates;
    m_base.buildCheckedQuestions(candidates, true, true);
    return messageText(candidates.isEmpty() ? msg::FillNoCandidates : msg::FillNothingFits);
}

void MakeExamDialog::clearContent()
{
    ScreenCursorGuard busy(crBusy);
    clearCheckedContent(m_project);
    // Only the project is touched here, so the base tree needs no repaint, unlike after a build.
    projectModel->repaint();
}

void MakeExamDialog::showInfo()
{
    if (!m_lastClicked)
        return;
    // The window is given a temporary question with nothing but the identifier parameters copied
    // in, so the slot itself is not handed out. The temporary dies when this method returns, so
    // showQuestionInfo must be done with the reference by then.
    Question kind(false);
    kind.copyIdentifierParams(*m_lastClicked);
    showQuestionInfo(kind);
}

void MakeExamDialog::repaintTrees()
{
    projectModel->repaint();
    baseModel->repaint();
}
