// The designer's project tree: the card chosen by the focused row, edit
// modes, the structure edits with their questions, and the drop rules.
#include "DesignerCard.h"
#include "ExamTreeModel.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TreeDragObject.h"
#include "UndoHistory.h"

#include "ExamTree.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QtTest>

namespace {

// Project > "Maths" (questions with two pages and with none) and "Physics"
// (one question with one page).
void buildProject(ExamProject& project)
{
    project.setName(QStringLiteral("Exam"));
    auto* maths = project.addNew<ExamContainer>();
    maths->setName(QStringLiteral("Maths"));
    auto* first = maths->addNew<Question>();
    for (PageType type : {PageType::SingleImage, PageType::SingleFile}) {
        auto* page = first->body()->pages.add(std::make_unique<Page>());
        page->setPageType(type);
        page->items.add(PageItem::createForType(type == PageType::SingleImage ? ItemType::Image
                                                                              : ItemType::File));
    }
    maths->addNew<Question>();
    auto* physics = project.addNew<ExamContainer>();
    physics->setName(QStringLiteral("Physics"));
    physics->addNew<Question>()->body()->pages.add(std::make_unique<Page>());
    project.makeNumbering(true);
    project.changed = false;
}

QStringList rowTexts(const ExamTreeModel& model, const QModelIndex& parent)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.index(row, 0, parent).data().toString();
    return texts;
}

} // namespace

class TestDesigner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setLanguageIndex(0); }
    void init();
    void cleanup();

    void focusChoosesTheCard();
    void newSubject();
    void newQuestionTakesDefaultsAndNumbering();
    void newPages_data();
    void newPages();
    void deletePage_data();
    void deletePage();
    void deleteQuestionRenumbers();
    void deleteSubjectDoesNotRenumber();
    void deleteAnswersNoOrWrongCard();
    void dropMatrix_data();
    void dropMatrix();

private:
    Question* question(int subject, int index) const
    {
        return currentProject->nodes[subject]->asContainer()->nodes[index]->asQuestion();
    }
    void focus(const void* object) { m_card->focusNode(m_card->findNodeOfObject(object)); }
    QWidget* shownCard() const { return m_card->cardPanelProject->currentWidget(); }

    ScriptedPrompts m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    std::unique_ptr<DesignerCard> m_card;
    UndoHistory m_history;
};

void TestDesigner::init()
{
    m_prompts = ScriptedPrompts();
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
    currentProject = new ExamProject(true);
    buildProject(*currentProject);
    undoHistory = &m_history;
    m_card = std::make_unique<DesignerCard>();
    m_card->resize(900, 600);
    m_card->show();
    m_card->showProjectTree();
}

void TestDesigner::cleanup()
{
    m_card->emptyTree();
    m_card.reset();
    delete currentProject;
    currentProject = nullptr;
    undoHistory = nullptr;
    m_history.clear();
    m_promptsGuard.reset();
}

void TestDesigner::focusChoosesTheCard()
{
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(currentProject));
    QCOMPARE(shownCard(), m_card->cardProject);
    QVERIFY(currentProject->editMode());

    Question* first = question(0, 0);
    const struct
    {
        const void* object;
        QWidget* card;
    } steps[] = {
        {currentProject->nodes[0], m_card->cardPredmet},
        {first, m_card->cardQuestion},
        {first->header(), m_card->cardHeader},
        {first->body()->pages[0], m_card->cardPage},
        {first->body()->pages[1], m_card->cardFile},
        {first->footer(), m_card->cardFooter},
        {currentProject, m_card->cardProject},
    };
    for (const auto& step : steps) {
        focus(step.object);
        QCOMPARE(shownCard(), step.card);
    }
    // Leaving a node clears its edit mode; leaving a header clears the project's.
    focus(first);
    QVERIFY(first->editMode());
    focus(first->header());
    QVERIFY(!first->editMode());
    QVERIFY(currentProject->editMode());
    focus(first->body()->pages[0]);
    QVERIFY(!currentProject->editMode());
    QVERIFY(!currentProject->changed);
}

void TestDesigner::newSubject()
{
    m_card->buttonNewPredmet->click();
    QCOMPARE(currentProject->nodes.count(), 3);
    ExamNode* subject = currentProject->nodes.last();
    QVERIFY(subject->isContainer());
    QCOMPARE(subject->name(), messageText(msg::Subject));
    QVERIFY(!subject->guid().isNull());
    QVERIFY(subject->editMode());
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(subject));
    QCOMPARE(m_card->findNodeOfObject(subject).parent(), m_card->findNodeOfObject(currentProject));
    QCOMPARE(shownCard(), m_card->cardPredmet);
    QVERIFY(currentProject->changed);
}

void TestDesigner::newQuestionTakesDefaultsAndNumbering()
{
    currentProject->defaultQuestionParams.numberOfVariants = 7;
    currentProject->defaultQuestionParams.questionType = QuestionType::Choice;
    currentProject->setSubjectInternalNumbering(false);
    ExamNode* physics = currentProject->nodes[1];
    focus(physics);
    m_card->buttonNewQuestion->click();

    Question* added = question(1, 1);
    QVERIFY(added->editMode());
    QCOMPARE(added->numberOfVariants(), quint8(7));
    QCOMPARE(added->questionType(), QuestionType::Choice);
    // General numbering: Maths holds 1 and 2, Physics 3 and the new 4.
    QCOMPARE(added->name(), QStringLiteral("4"));
    const QModelIndex row = m_card->findNodeOfObject(added);
    QCOMPARE(m_card->focusedNode(), row);
    QCOMPARE(rowTexts(*m_card->structureModel, row), (QStringList{"Header", "Footer"}));
    QCOMPARE(rowTexts(*m_card->structureModel, row.parent()), (QStringList{"3", "4"}));
    QVERIFY(currentProject->changed);

    // Not on a subject: nothing.
    currentProject->changed = false;
    m_card->newQuestion();
    QCOMPARE(currentProject->nodes[1]->asContainer()->nodes.count(), 2);
    QVERIFY(!currentProject->changed);
}

void TestDesigner::newPages_data()
{
    QTest::addColumn<int>("index"); // of a question of Maths
    QTest::addColumn<bool>("filePage");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("after the last page")
        << 0 << false << QStringList{"Header", "Page 1", "Page 2", "Page 3", "Footer"};
    QTest::newRow("file page after the header")
        << 1 << true << QStringList{"Header", "Page 1", "Footer"};
}

void TestDesigner::newPages()
{
    QFETCH(int, index);
    QFETCH(bool, filePage);
    QFETCH(QStringList, rows);

    Question* target = question(0, index);
    focus(target);
    (filePage ? m_card->buttonAdditionalItemsForDesign : m_card->buttonAddPage)->click();

    Page* added = target->body()->pages.last();
    QCOMPARE(added->pageType(), filePage ? PageType::SingleFile : PageType::SingleImage);
    QCOMPARE(added->items.count(), 1);
    QCOMPARE(added->items[0]->itemType(), filePage ? ItemType::File : ItemType::Image);
    QCOMPARE(rowTexts(*m_card->structureModel, m_card->findNodeOfObject(target)), rows);
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(added));
    QCOMPARE(shownCard(), filePage ? m_card->cardFile : m_card->cardPage);
    QVERIFY(currentProject->changed);
}

void TestDesigner::deletePage_data()
{
    QTest::addColumn<int>("subject");
    QTest::addColumn<bool>("newGuid");
    QTest::newRow("one of two pages keeps the GUID") << 0 << false;
    QTest::newRow("the last page gives a new GUID") << 1 << true;
}

void TestDesigner::deletePage()
{
    QFETCH(int, subject);
    QFETCH(bool, newGuid);

    Question* target = question(subject, 0);
    const QUuid guid = target->guid();
    const qsizetype pages = target->body()->pages.count();
    m_history.add(QByteArray("snapshot"));
    focus(target->body()->pages[0]);
    m_prompts.answers << Prompts::Answer::Yes;
    m_card->buttonDeletePage->click();

    QCOMPARE(m_prompts.questionsAsked, QStringList{messageText(msg::DeletePage)});
    QCOMPARE(target->body()->pages.count(), pages - 1);
    QCOMPARE(target->guid() != guid, newGuid);
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(target));
    QCOMPARE(m_card->structureModel->rowCount(m_card->findNodeOfObject(target)), int(pages + 1));
    QCOMPARE(m_history.count(), 0);
    QVERIFY(currentProject->changed);
}

void TestDesigner::deleteQuestionRenumbers()
{
    Question* second = question(0, 1);
    focus(question(0, 0));
    m_prompts.answers << Prompts::Answer::Yes;
    m_card->buttonDeleteQuestion->click();

    QCOMPARE(m_prompts.questionsAsked, QStringList{messageText(msg::DeleteQuestion)});
    QCOMPARE(currentProject->nodes[0]->asContainer()->nodes.count(), 1);
    QCOMPARE(second->name(), QStringLiteral("1"));
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(currentProject->nodes[0]));
    QCOMPARE(rowTexts(*m_card->structureModel, m_card->focusedNode()), QStringList{"1"});
    QVERIFY(currentProject->changed);
}

void TestDesigner::deleteSubjectDoesNotRenumber()
{
    currentProject->setSubjectInternalNumbering(false);
    Question* physicsQuestion = question(1, 0);
    QCOMPARE(physicsQuestion->name(), QStringLiteral("3"));
    focus(currentProject->nodes[0]);
    m_prompts.answers << Prompts::Answer::Yes;
    m_card->buttonDeletePredmet->click();

    QCOMPARE(m_prompts.questionsAsked, QStringList{messageText(msg::DeleteSubject)});
    QCOMPARE(currentProject->nodes.count(), 1);
    QCOMPARE(physicsQuestion->name(), QStringLiteral("3"));
    QCOMPARE(rowTexts(*m_card->structureModel, m_card->findNodeOfObject(currentProject)),
             QStringList{"Physics"});
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(currentProject));
    QVERIFY(currentProject->changed);
}

void TestDesigner::deleteAnswersNoOrWrongCard()
{
    focus(question(0, 0));
    m_prompts.answers << Prompts::Answer::No;
    m_card->deleteFocused();
    QCOMPARE(m_prompts.questionsAsked.size(), 1);
    QCOMPARE(currentProject->nodes[0]->asContainer()->nodes.count(), 2);

    // The project card deletes nothing, and neither asks.
    focus(currentProject);
    m_card->deleteFocused();
    QCOMPARE(m_prompts.questionsAsked.size(), 1);
    QCOMPARE(currentProject->nodes.count(), 2);
    QVERIFY(!currentProject->changed);
}

void TestDesigner::dropMatrix_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("canDrag");
    QTest::addColumn<bool>("canDrop");

    // Only a question onto a subject would be accepted, and questions never
    // start a drag: a drop never reaches the project.
    QTest::newRow("subject onto subject") << "subject"
                                          << "other subject" << true << false;
    QTest::newRow("subject onto root") << "subject"
                                       << "root" << true << false;
    QTest::newRow("root onto subject") << "root"
                                       << "subject" << true << false;
    QTest::newRow("question onto subject") << "question"
                                           << "other subject" << false << true;
    QTest::newRow("question onto root") << "question"
                                        << "root" << false << false;
    QTest::newRow("question onto question") << "question"
                                            << "other question" << false << false;
    QTest::newRow("page onto subject") << "page"
                                       << "other subject" << false << false;
    QTest::newRow("header onto subject") << "header"
                                         << "subject" << false << false;
}

void TestDesigner::dropMatrix()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(bool, canDrag);
    QFETCH(bool, canDrop);

    const QHash<QString, const void*> objects{
        {"root", currentProject},
        {"subject", currentProject->nodes[0]},
        {"other subject", currentProject->nodes[1]},
        {"question", question(0, 0)},
        {"other question", question(1, 0)},
        {"page", question(0, 0)->body()->pages[0]},
        {"header", question(0, 0)->header()},
    };
    ExamTreeModel& model = *m_card->structureModel;
    const QModelIndex from = model.indexOf(objects[dragged]);
    const QModelIndex onto = model.indexOf(objects[target]);
    QCOMPARE(bool(model.flags(from) & Qt::ItemIsDragEnabled), canDrag);
    TreeDragObject drag(from);
    QCOMPARE(model.canDropMimeData(&drag, Qt::MoveAction, -1, 0, onto), canDrop);
    QVERIFY(!model.dropMimeData(&drag, Qt::MoveAction, -1, 0, onto));
    QCOMPARE(currentProject->nodes[0]->asContainer()->nodes.count(), 2);
    QCOMPARE(currentProject->nodes[1]->asContainer()->nodes.count(), 1);
    QVERIFY(!currentProject->changed);
}

QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"
