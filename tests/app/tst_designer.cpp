// The designer's project tree: the card chosen by the focused row, edit
// modes, the structure edits with their questions, and the drop rules.
#include "DrawingSurface.h"
#include "ImageSelection.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "UserSettings.h"
#include "designer/AdvertCard.h"
#include "designer/ColorPicker.h"
#include "designer/DesignerCard.h"
#include "designer/ExamPropertyDialog.h"
#include "designer/ExamTreeModel.h"
#include "designer/ItemPanels.h"
#include "designer/NumberEdits.h"
#include "designer/ScreenCapture.h"
#include "designer/TreeDragObject.h"
#include "designer/UndoHistory.h"
#include "widgets/NameEdit.h"
#include "widgets/RatingControl.h"
#include "widgets/ToggleSwitch.h"

#include "ExamTree.h"

#include "TestImages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <map>

namespace {

// Project > "Maths" (questions with two pages and with none) and "Physics"
// (one question with one page).
void buildProject(ExamProject& project)
{
    project.setName(QStringLiteral("Exam"));
    auto* maths = project.addNew<ExamContainer>();
    maths->setName(QStringLiteral("Maths"));
    auto* first = maths->addNew<Question>();
    // The two pages end up in this order: pages[0] is a picture page and pages[1] a file page.
    // Each gets one item of the matching type, and the tests cast items[0] by these positions
    // without asking for its type.
    for (PageType type : {PageType::SingleImage, PageType::SingleFile}) {
        auto* page = first->body()->pages.add(std::make_unique<Page>());
        page->setPageType(type);
        page->items.add(PageItem::createForType(type == PageType::SingleImage ? ItemType::Image
                                                                              : ItemType::File));
    }
    // This question stays without pages, so its row has only a header and a footer below it. The
    // second row of newPages_data depends on that.
    maths->addNew<Question>();
    auto* physics = project.addNew<ExamContainer>();
    physics->setName(QStringLiteral("Physics"));
    // The page gets neither a page type nor an item here. A test that shows it as a picture page
    // has to add both first, as editsWhileTheOtherModeHoldsTheSurface does.
    physics->addNew<Question>()->body()->pages.add(std::make_unique<Page>());
    // Numbering gives the questions their names. With numbering inside each subject, Maths holds
    // "1" and "2" and Physics starts again at "1"; with general numbering the Physics question is
    // "3".
    project.makeNumbering(true);
    // Cleared last, after all the building steps, because many tests read this flag to tell an
    // edit from merely showing a node.
    project.changed = false;
}

// Collects the display texts of the direct children of a row in tree order. Deeper rows are not
// visited, and a row without children gives an empty list.
QStringList rowTexts(const ExamTreeModel& model, const QModelIndex& parent)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.index(row, 0, parent).data().toString();
    return texts;
}

} // namespace

// Drives a real DesignerCard over the small project of buildProject. init() builds project,
// settings, surface and card anew for each test and hooks them into the program's globals;
// cleanup() takes them down again. Tests act through buttons, keys and focus, then compare the
// project, the tree rows, the undo history and the `changed` flag. Questions and file choices are
// answered from m_prompts, so answers have to be queued before the click that asks for them.
class TestDesigner : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first init(). The expected texts written out below, such as "Header"
    // or "Page 1", are those of language 0.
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
    void deleteKeyOnTheTree_data();
    void deleteKeyOnTheTree();
    void countsAfterDelete_data();
    void countsAfterDelete();
    void dropMatrix_data();
    void dropMatrix();

    void fillingIsNoEdit();
    void namesFollowTheEdits();
    void numberingSwitchClearsAutoResult();
    void questionEditors_data();
    void questionEditors();
    void storedScoringSurvivesOtherEdits();
    void ratingZeroIsOne();
    void headerFontSize();
    void fontFamilyIgnoresCase();
    void boldTwice();
    void alignment();
    void colourAfterCancel();
    void swatchPixels();
    void examProperties();

    void imageEditsAndHistory();
    void editsWhileTheOtherModeHoldsTheSurface();
    void designerKeys_data();
    void designerKeys();
    void loadFileAndItsLimit();
    void captureIntoPage();
    void screenCapture_data();
    void screenCapture();
    void captureOfThePage();
    void advertLoadFrameAccept();
    void advertButtonsFollowAddsAndDeletes();
    void advertFramingDroppedByAnotherButton();

private:
    // Both indexes are positions in the current project, counted from 0, and are not checked. They
    // shift after a deletion, so a test that needs a question afterwards keeps its pointer from
    // before.
    Question* question(int subject, int index) const
    {
        return currentProject->nodes[subject]->asContainer()->nodes[index]->asQuestion();
    }
    // Looks the row up by the object's address and moves the tree's focus there, which also
    // switches the card and the edit mode. The address has to be that of an object in the current
    // project.
    void focus(const void* object) { m_card->focusNode(m_card->findNodeOfObject(object)); }
    // The stacked widget's current page, so a comparison with one of the card members tells which
    // card is on screen.
    QWidget* shownCard() const { return m_card->cardPanel->currentWidget(); }

    // Carries the queued answers and file names in, and the questions and messages out. init()
    // assigns a fresh value to the same object, so nothing queued or recorded leaks into the next
    // test.
    ScriptedPrompts m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    // Shows the first page of question 1 with a red picture on the main
    // surface, the whole picture selected.
    MediaItem* showRedPicture();
    // Decodes the stored bytes anew at each call, so the pixels compared are those of the item's
    // content and not of what the surface has painted. Bytes that are no picture give a null
    // image.
    QImage picture(const MediaItem& item) const { return QImage::fromData(item.content()); }

    std::unique_ptr<DesignerCard> m_card;
    std::unique_ptr<DrawingSurface> m_surface;
    std::unique_ptr<QTemporaryDir> m_settingsFolder;
    std::unique_ptr<UserSettings> m_settings;
    // Lives as long as the test object, unlike the other fixtures, so cleanup() has to clear it
    // between tests.
    UndoHistory m_history;
};

// The order matters: the project, the history, the settings and the surface are in their globals
// before the card is made and shows the tree.
void TestDesigner::init()
{
    m_prompts = ScriptedPrompts();
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
    // Owned through the global pointer and deleted in cleanup().
    currentProject = new ExamProject(true);
    buildProject(*currentProject);
    undoHistory = &m_history;
    m_settingsFolder = std::make_unique<QTemporaryDir>();
    // Set before UserSettings is built, since QSettings applies a new path only to objects created
    // afterwards. The folder is new for each test, so a stored path from one test does not show up
    // in another.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsFolder->path());
    m_settings = std::make_unique<UserSettings>();
    userSettings = m_settings.get();
    m_surface = std::make_unique<DrawingSurface>();
    mainSurface = m_surface.get();
    DrawingSurface::createCopyBitmap();
    m_card = std::make_unique<DesignerCard>();
    // As in the main window: the designer answers the surface outside the
    // question-base mode.
    ExamEditorCard::connectSurface(*m_surface, [this]() -> ExamEditorCard* {
        // Evaluated at each request from the surface, so it follows both the mode and the current
        // m_card. A null answer means that no designer card takes the surface's request.
        return m_surface->questionBaseMode() ? nullptr : m_card.get();
    });
    m_card->resize(900, 600);
    m_card->show();
    // The tests click, check visibility and read widget sizes, which needs a window that is really
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_card.get()));
    // Fills the tree and leaves the focus on the project's root; focusChoosesTheCard starts from
    // that state.
    m_card->showProjectTree();
}

// Undoes init() roughly backwards. The card and the surface go before the project, and the globals
// are set to null so that none keeps pointing at a destroyed object.
void TestDesigner::cleanup()
{
    // The tree's rows stand for objects of the project, so they are dropped while those objects
    // still exist.
    m_card->emptyTree();
    m_card.reset();
    m_surface.reset();
    DrawingSurface::destroyCopyBitmap();
    userSettings = nullptr;
    m_settings.reset();
    delete currentProject;
    currentProject = nullptr;
    undoHistory = nullptr;
    m_history.clear();
    // Released last, so that the scripted prompts stay in place while the widgets are destroyed.
    m_promptsGuard.reset();
}

void TestDesigner::focusChoosesTheCard()
{
    // No focus() call yet: this is the state that showProjectTree() leaves behind.
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(currentProject));
    QCOMPARE(shownCard(), m_card->cardProject);
    QVERIFY(currentProject->editMode());

    Question* first = question(0, 0);
    // The two pages of one question lead to different cards, because the page type decides and not
    // the kind of node. The project comes last, so its card is reached from another row and not
    // only at the start.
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
    // A header has no edit mode of its own in this check: focusing it turns on the project's,
    // which the next step, moving to a page, has to turn off again.
    focus(first->header());
    QVERIFY(!first->editMode());
    QVERIFY(currentProject->editMode());
    focus(first->body()->pages[0]);
    QVERIFY(!currentProject->editMode());
    // The whole walk through the rows has set edit modes but must not count as an edit.
    QVERIFY(!currentProject->changed);
}

void TestDesigner::newSubject()
{
    m_card->buttonNewPredmet->click();
    QCOMPARE(currentProject->nodes.count(), 3);
    // A new subject goes to the end of the list, behind Maths and Physics.
    ExamNode* subject = currentProject->nodes.last();
    QVERIFY(subject->isContainer());
    QCOMPARE(subject->name(), messageText(msg::Subject));
    QVERIFY(!subject->guid().isNull());
    // The click both adds the subject and focuses its row, so the edit mode and the card below
    // belong to the new subject without a focus() call.
    QVERIFY(subject->editMode());
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(subject));
    QCOMPARE(m_card->findNodeOfObject(subject).parent(), m_card->findNodeOfObject(currentProject));
    QCOMPARE(shownCard(), m_card->cardPredmet);
    QVERIFY(currentProject->changed);

    // Clicking into the name selects the default name: what is typed
    // replaces it.
    QVERIFY(QTest::qWaitForWindowActive(m_card.get()));
    // A mouse click reaches the line edit's focus handling only in an active window, hence the
    // wait before it.
    QTest::mouseClick(m_card->editPredmetName, Qt::LeftButton);
    // Retried for a while instead of checked at once, so a selection made after the click itself
    // has been handled also counts.
    QTRY_COMPARE(m_card->editPredmetName->selectedText(), messageText(msg::Subject));
    QTest::keyClicks(m_card->editPredmetName, QStringLiteral("Optics"));
    // Had the default name not been selected, the typed letters would have been inserted into it
    // and the name would be longer than "Optics".
    QCOMPARE(subject->name(), QStringLiteral("Optics"));
}

void TestDesigner::newQuestionTakesDefaultsAndNumbering()
{
    // Set before the click, because the new question copies these values when it is made.
    currentProject->defaultQuestionParams.numberOfVariants = 7;
    currentProject->defaultQuestionParams.questionType = QuestionType::Choice;
    // Switching to general numbering also renumbers: the existing Physics question becomes "3",
    // which is why the new one gets "4".
    currentProject->setSubjectInternalNumbering(false);
    ExamNode* physics = currentProject->nodes[1];
    focus(physics);
    m_card->buttonNewQuestion->click();

    // Index 1, behind the one question Physics already has.
    Question* added = question(1, 1);
    QVERIFY(added->editMode());
    QCOMPARE(added->numberOfVariants(), quint8(7));
    QCOMPARE(added->questionType(), QuestionType::Choice);
    // General numbering: Maths holds 1 and 2, Physics 3 and the new 4.
    QCOMPARE(added->name(), QStringLiteral("4"));
    const QModelIndex row = m_card->findNodeOfObject(added);
    QCOMPARE(m_card->focusedNode(), row);
    // A new question has no pages, so only the header and footer rows are below it.
    QCOMPARE(rowTexts(*m_card->structureModel, row), (QStringList{"Header", "Footer"}));
    QCOMPARE(rowTexts(*m_card->structureModel, row.parent()), (QStringList{"3", "4"}));
    QVERIFY(currentProject->changed);

    // Not on a subject: nothing.
    currentProject->changed = false;
    // Called directly, since the focus is now on the new question and not on a subject. The count
    // of 2 below is the old question plus the one added above.
    m_card->newQuestion();
    QCOMPARE(currentProject->nodes[1]->asContainer()->nodes.count(), 2);
    QVERIFY(!currentProject->changed);
}

void TestDesigner::newPages_data()
{
    QTest::addColumn<int>("index"); // of a question of Maths
    QTest::addColumn<bool>("filePage");
    QTest::addColumn<QStringList>("rows");

    // Question 0 has two pages already, so the new one is the third and its row goes in front of
    // the footer, not at the end of the rows.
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
    (filePage ? m_card->buttonAdditionalItems : m_card->buttonAddPage)->click();

    // The page is last in the question's list, although its tree row is followed by the footer.
    Page* added = target->body()->pages.last();
    QCOMPARE(added->pageType(), filePage ? PageType::SingleFile : PageType::SingleImage);
    // A page arrives with one empty item that fits its type, so the page card has something to
    // load a picture or file into.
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
    // Subject 0 has a question with two pages and keeps one; subject 1 has a question with a
    // single page and is left with none. Only the second case changes the question's identity.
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
    // Makes sure that something is in the history, so that the count of 0 after the deletion means
    // it was cleared.
    m_history.add(QByteArray("snapshot"));
    focus(target->body()->pages[0]);
    m_prompts.answers << Prompts::Answer::Yes;
    m_card->buttonDeletePage->click();

    QCOMPARE(m_prompts.questionsAsked, QStringList{messageText(msg::DeletePage)});
    QCOMPARE(target->body()->pages.count(), pages - 1);
    // Compares a yes or no with the expected one, so the same line covers both the kept and the
    // replaced GUID.
    QCOMPARE(target->guid() != guid, newGuid);
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(target));
    // One page fewer, plus header and footer: pages - 1 + 2 = pages + 1. With two pages before,
    // three rows remain.
    QCOMPARE(m_card->structureModel->rowCount(m_card->findNodeOfObject(target)), int(pages + 1));
    QCOMPARE(m_history.count(), 0);
    QVERIFY(currentProject->changed);
}

void TestDesigner::deleteQuestionRenumbers()
{
    // Taken before the deletion, which moves this question from index 1 to index 0 and its name
    // from "2" to "1".
    Question* second = question(0, 1);
    focus(question(0, 0));
    m_prompts.answers << Prompts::Answer::Yes;
    m_card->buttonDeleteQuestion->click();

    QCOMPARE(m_prompts.questionsAsked, QStringList{messageText(msg::DeleteQuestion)});
    QCOMPARE(currentProject->nodes[0]->asContainer()->nodes.count(), 1);
    QCOMPARE(second->name(), QStringLiteral("1"));
    // With the focused question gone, the focus goes to its subject.
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(currentProject->nodes[0]));
    QCOMPARE(rowTexts(*m_card->structureModel, m_card->focusedNode()), QStringList{"1"});
    QVERIFY(currentProject->changed);
}

void TestDesigner::deleteSubjectDoesNotRenumber()
{
    // General numbering makes the check possible: a renumbering after the deletion would turn "3"
    // into "1". With numbering inside the subject the name would be "1" either way.
    currentProject->setSubjectInternalNumbering(false);
    Question* physicsQuestion = question(1, 0);
    QCOMPARE(physicsQuestion->name(), QStringLiteral("3"));
    focus(currentProject->nodes[0]);
    m_prompts.answers << Prompts::Answer::Yes;
    m_card->buttonDeletePredmet->click();

    QCOMPARE(m_prompts.questionsAsked, QStringList{messageText(msg::DeleteSubject)});
    QCOMPARE(currentProject->nodes.count(), 1);
    // Unlike the deletion of a question, the deletion of a subject leaves the remaining names
    // alone, so the numbers may start above 1 afterwards.
    QCOMPARE(physicsQuestion->name(), QStringLiteral("3"));
    QCOMPARE(rowTexts(*m_card->structureModel, m_card->findNodeOfObject(currentProject)),
             QStringList{"Physics"});
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(currentProject));
    QVERIFY(currentProject->changed);
}

void TestDesigner::countsAfterDelete_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("title");
    // Each title belongs to the parent of the deleted node. Question 1 goes from two pages to one,
    // Maths from two questions to one, and the project from two subjects with three questions to
    // one subject with one.
    QTest::newRow("page") << "page"
                          << "Question (Number of pages: 1)";
    QTest::newRow("question") << "question"
                              << "Subject (count of questions 1, max score 1)";
    QTest::newRow("subject") << "subject"
                             << "Exam project (number of subjects 1, number of questions 1)";
}

// The card left on screen counts what is left.
void TestDesigner::countsAfterDelete()
{
    QFETCH(QString, deleted);
    QFETCH(QString, title);
    m_prompts.answers << Prompts::Answer::Yes;
    // Deleting a node focuses its parent, so the label to read sits on the parent's card and
    // differs in each branch.
    QLabel* shownTitle = nullptr;
    if (deleted == QLatin1String("page")) {
        focus(question(0, 0)->body()->pages[0]);
        m_card->buttonDeletePage->click();
        shownTitle = m_card->labelQuestionTitle;
    } else if (deleted == QLatin1String("question")) {
        focus(question(0, 0));
        m_card->buttonDeleteQuestion->click();
        shownTitle = m_card->labelPredmetTitle;
    } else {
        focus(currentProject->nodes[0]);
        m_card->buttonDeletePredmet->click();
        shownTitle = m_card->labelExamTitle;
    }
    // Checks that the parent's card is the one on screen; the text alone could be right on a
    // hidden card.
    QVERIFY(shownTitle->isVisible());
    QCOMPARE(shownTitle->text(), title);
}

void TestDesigner::deleteKeyOnTheTree_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("asked"); // the message row of the question, -1 for none
    QTest::newRow("page") << "page" << int(msg::DeletePage);
    QTest::newRow("question") << "question" << int(msg::DeleteQuestion);
    QTest::newRow("subject") << "subject" << int(msg::DeleteSubject);
    QTest::newRow("the project's root") << "root" << -1;
}

// Delete on the focused row asks as the card's Delete button does: No keeps
// the row, Yes deletes it.
void TestDesigner::deleteKeyOnTheTree()
{
    QFETCH(QString, row);
    QFETCH(int, asked);
    Question* first = question(0, 0);
    // Pairs each row with a function that counts the list it is deleted from. The question's
    // counter goes through the project and does not capture `first`, which no longer exists after
    // the Yes. For the page, `first` outlives the deletion.
    const std::map<QString, std::pair<const void*, std::function<qsizetype()>>> rows = {
        {"page", {first->body()->pages[0], [first] { return first->body()->pages.count(); }}},
        {"question",
         {first, [] { return currentProject->nodes[0]->asContainer()->nodes.count(); }}},
        {"subject", {currentProject->nodes[0], [] { return currentProject->nodes.count(); }}},
        {"root", {currentProject, [] { return currentProject->nodes.count(); }}},
    };
    const auto& [object, count] = rows.at(row);
    const qsizetype before = count();
    focus(object);
    QVERIFY(QTest::qWaitForWindowActive(m_card.get()));
    // The key has to arrive at the tree: with the focus on the drawing surface, Delete clears the
    // selected part of the picture instead.
    m_card->treeStructure->setFocus();

    // Both answers are queued in advance, one for each key press. For the root they stay unused,
    // as nothing is asked.
    m_prompts.answers << Prompts::Answer::No << Prompts::Answer::Yes;
    QTest::keyClick(m_card->treeStructure, Qt::Key_Delete);
    // The first press was answered No, so the count must not have moved.
    QCOMPARE(count(), before);
    QTest::keyClick(m_card->treeStructure, Qt::Key_Delete);
    if (asked < 0) {
        QVERIFY(m_prompts.questionsAsked.isEmpty());
        QCOMPARE(count(), before);
        return;
    }
    // The list built here holds the same text twice: the question appears for the refused and for
    // the accepted deletion.
    QCOMPARE(m_prompts.questionsAsked, QStringList(2, messageText(asked)));
    QCOMPARE(count(), before - 1);
    QVERIFY(currentProject->changed);
}

void TestDesigner::deleteAnswersNoOrWrongCard()
{
    focus(question(0, 0));
    m_prompts.answers << Prompts::Answer::No;
    // The No is taken from the queue and the question stays, so both questions of Maths remain.
    m_card->deleteFocused();
    QCOMPARE(m_prompts.questionsAsked.size(), 1);
    QCOMPARE(currentProject->nodes[0]->asContainer()->nodes.count(), 2);

    // The project card deletes nothing, and neither asks.
    focus(currentProject);
    m_card->deleteFocused();
    // Still the one question from before: on the project card the call returns without asking. No
    // answer is queued for it either.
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

    // The addresses are those of the project made in init(). "question" and "header" belong to
    // Maths, "other question" to Physics.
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
    // The flag decides whether the view would start a drag at all; the calls below go straight to
    // the model and skip that step.
    QCOMPARE(bool(model.flags(from) & Qt::ItemIsDragEnabled), canDrag);
    TreeDragObject drag(from);
    // Row -1 with a valid parent is Qt's way of saying that the drop lands on the item itself and
    // not between its children.
    QCOMPARE(model.canDropMimeData(&drag, Qt::MoveAction, -1, 0, onto), canDrop);
    // Refused even for the one pair that canDropMimeData accepts, so the counts of 2 and 1 and the
    // `changed` flag stay as they were.
    QVERIFY(!model.dropMimeData(&drag, Qt::MoveAction, -1, 0, onto));
    QCOMPARE(currentProject->nodes[0]->asContainer()->nodes.count(), 2);
    QCOMPARE(currentProject->nodes[1]->asContainer()->nodes.count(), 1);
    QVERIFY(!currentProject->changed);
}

void TestDesigner::fillingIsNoEdit()
{
    Question* first = question(0, 0);
    // These values differ from those of the other question, so writing one node's editors into
    // another node would be visible. The setters themselves do not mark the project as changed.
    first->setReady(true);
    first->setQuestionDifficult(QuestionDifficulty::Difficult);
    currentProject->setAutoShowExamResult(true);
    // A copy, as the question edited last provides these parameters: filling the editors with a
    // question must not pass for such an edit.
    const DefaultQuestionParams defaults = currentProject->defaultQuestionParams;
    // The order counts. The Physics question comes after `first`, so the rating control has to
    // take over a different value, and the project card is filled last.
    for (const void* object :
         {static_cast<const void*>(currentProject->nodes[0]), static_cast<const void*>(first),
          static_cast<const void*>(first->header()), static_cast<const void*>(first->footer()),
          static_cast<const void*>(question(1, 0)), static_cast<const void*>(currentProject)})
        focus(object);
    QVERIFY(!currentProject->changed);
    QVERIFY(currentProject->autoShowExamResult());
    QVERIFY(currentProject->defaultQuestionParams == defaults);
    QVERIFY(first->ready());
    QCOMPARE(m_card->ratingDifficulty->value(), 1); // the last question shown: very easy
    focus(first);
    // Coming back shows this question's own rating again: Difficult is the fourth of the five
    // steps.
    QCOMPARE(m_card->ratingDifficulty->value(), 4);
    QCOMPARE(m_card->labelDifficult->text(), messageText(msg::Difficult));
    QVERIFY(!currentProject->changed);
}

void TestDesigner::namesFollowTheEdits()
{
    focus(currentProject);
    m_card->editExamName->setText(QStringLiteral("  Final exam "));
    // Blanks around the typed name are cut off before it is stored, and the tree row shows the
    // stored name, not the typed one.
    QCOMPARE(currentProject->name(), QStringLiteral("Final exam"));
    QCOMPARE(m_card->structureModel->index(0, 0).data().toString(), QStringLiteral("Final exam"));
    QVERIFY(currentProject->changed);

    currentProject->changed = false;
    ExamNode* maths = currentProject->nodes[0];
    focus(maths);
    QCOMPARE(m_card->editPredmetName->text(), QStringLiteral("Maths"));
    // Without a mouse click the old name is not selected, so the character is appended: "Maths"
    // becomes "Maths!".
    QTest::keyClicks(m_card->editPredmetName, QStringLiteral("!"));
    QCOMPARE(maths->name(), QStringLiteral("Maths!"));
    QVERIFY(currentProject->changed);

    // A question's name comes from the numbering only.
    currentProject->changed = false;
    focus(question(0, 0));
    // The edit accepts the text, but the question keeps "1" and the project stays unchanged.
    m_card->editQuestionName->setText(QStringLiteral("7"));
    QCOMPARE(question(0, 0)->name(), QStringLiteral("1"));
    QVERIFY(!currentProject->changed);
}

void TestDesigner::numberingSwitchClearsAutoResult()
{
    // Set first, because the click below must turn it off as a side effect.
    currentProject->setAutoShowExamResult(true);
    focus(currentProject);
    QVERIFY(m_card->toggleSwitchSubjectInternalNumbering->isChecked());
    m_card->toggleSwitchSubjectInternalNumbering->click();
    QVERIFY(!currentProject->subjectInternalNumbering());
    QVERIFY(!currentProject->autoShowExamResult());
    // Physics had "1" while each subject numbered its own questions. Counting through the project,
    // it comes after the two of Maths.
    QCOMPARE(question(1, 0)->name(), QStringLiteral("3"));
    QVERIFY(currentProject->changed);
    // The grey of the switch in its off position.
    QCOMPARE(m_card->toggleSwitchSubjectInternalNumbering->color(), QColor(0xB4, 0xB4, 0xB4));
}

void TestDesigner::questionEditors_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("applied");

    // The stored values of refused rows are those the test sets beforehand: 5 variants, 3 blocks
    // and coefficient 4. For variants, 11 is taken while 12 and 1 are not.
    QTest::newRow("variants 11") << "variants"
                                 << "11" << 11.0 << true;
    QTest::newRow("variants 1 is taken back") << "variants"
                                              << "1" << 5.0 << false;
    QTest::newRow("variants 12 is taken back") << "variants"
                                               << "12" << 5.0 << false;
    QTest::newRow("blocks 1") << "blocks"
                              << "1" << 1.0 << true;
    // Never 1 on the way to 10: the grid and its key stay.
    QTest::newRow("blocks 10 is taken back") << "blocks"
                                             << "10" << 3.0 << false;
    QTest::newRow("coefficient 10") << "coefficient"
                                    << "10" << 10.0 << true;
    QTest::newRow("coefficient 0 is taken back") << "coefficient"
                                                 << "0" << 4.0 << false;
    QTest::newRow("numerator 0.125") << "numerator"
                                     << "0.125" << 0.125 << true;
    QTest::newRow("denominator 1500") << "denominator"
                                      << "1500" << 1500.0 << true;
    // Counts as an edit, unlike the refused values: the 0 is replaced by 1, and 1 is stored.
    QTest::newRow("denominator 0 becomes 1") << "denominator"
                                             << "0" << 1.0 << true;
}

// Typed as an organiser types: the value counts when editing ends.
void TestDesigner::questionEditors()
{
    QFETCH(QString, editor);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(bool, applied);

    Question* first = question(0, 0);
    // The type, the counts and the answer type come before the key, since answer() has to have a
    // character at index 0 to write to.
    first->setQuestionType(QuestionType::Choice);
    first->setAnswerType(AnswerType::Alphabet);
    first->setNumberOfVariants(5);
    first->setNumberOfBlocks(3);
    first->setWrongRightLeadCoef(4);
    QString key = first->answer();
    key[0] = u'A';
    first->setAnswer(key);
    // Read back after storing, so the comparison at the end uses the key in the form the question
    // keeps it.
    key = first->answer();
    focus(first);
    // Gives the integer and the floating-point properties one common reader returning double, so a
    // single comparison serves every row.
    const std::map<QString, std::pair<QAbstractSpinBox*, std::function<double()>>> editors{
        {"variants", {m_card->editNumberOfVariants, [first] { return first->numberOfVariants(); }}},
        {"blocks", {m_card->editNumberOfBlocks, [first] { return first->numberOfBlocks(); }}},
        {"coefficient",
         {m_card->editWrongRightLeadCoef, [first] { return first->wrongRightLeadCoef(); }}},
        {"numerator", {m_card->editNumerator, [first] { return first->numerator(); }}},
        {"denominator", {m_card->editDenominator, [first] { return first->denominator(); }}},
    };
    const auto& [box, value] = editors.at(editor);
    currentProject->changed = false;
    // Selected first, so the typed digits replace the old value instead of being added to it.
    box->selectAll();
    QTest::keyClicks(box, typed);
    // While the digits come in, nothing is stored yet. Otherwise typing "10" into the blocks would
    // store 1 after the first digit.
    QCOMPARE(currentProject->changed, false);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(value(), stored);
    // The box shows the shortest form in the current locale and no group separator: 1500 reads
    // "1500", and 0.125 keeps its three decimals. For a refused value this is the old number
    // again.
    QCOMPARE(box->text(), QLocale()
                              .toString(stored, 'f', QLocale::FloatingPointShortest)
                              .remove(QLocale().groupSeparator()));
    QCOMPARE(currentProject->changed, applied);
    if (!applied) {
        // A refused count leaves the answer key untouched as well, not just the number.
        QCOMPARE(first->answer(), key);
        return;
    }
    // The question edited last gives new questions their parameters.
    QCOMPARE(currentProject->defaultQuestionParams.numberOfVariants, first->numberOfVariants());
    QCOMPARE(currentProject->defaultQuestionParams.numberOfBlocks, first->numberOfBlocks());
}

// Values that the editors cannot take as they are stay as they are until
// their own editor changes them: another edit never writes them back.
void TestDesigner::storedScoringSurvivesOtherEdits()
{
    Question* first = question(0, 0);
    // Written past the editors. The numerator, the denominator and the coefficient must come
    // through unrounded, even though the question is shown and edited in between.
    first->storeRawScoring(0.125, 1500, 2.5);
    focus(first);
    QCOMPARE(m_card->editNumerator->text(), QStringLiteral("0.125"));
    QCOMPARE(m_card->editDenominator->text(), QStringLiteral("1500"));
    // Three edits of other properties. If any of them wrote the whole card back into the question,
    // the coefficient 2.5 would be at risk along with the other two values.
    m_card->toggleSwitchMoveable->click();
    m_card->comboBoxQuestionType->setCurrentIndex(1);
    m_card->ratingDifficulty->setValue(4);
    QVERIFY(currentProject->changed);
    QCOMPARE(first->numerator(), 0.125);
    QCOMPARE(first->denominator(), 1500.0);
    QCOMPARE(first->wrongRightLeadCoef(), 2.5);
}

void TestDesigner::ratingZeroIsOne()
{
    Question* first = question(0, 0);
    first->setQuestionDifficult(QuestionDifficulty::Moderate);
    focus(first);
    // The control has no empty state: 0 turns into 1, and the question gets VeryEasy, the lowest
    // step.
    m_card->ratingDifficulty->setValue(0);
    QCOMPARE(m_card->ratingDifficulty->value(), 1);
    QCOMPARE(first->questionDifficult(), QuestionDifficulty::VeryEasy);
    m_card->ratingDifficulty->setValue(5);
    QCOMPARE(first->questionDifficult(), QuestionDifficulty::VeryDifficult);
    QCOMPARE(m_card->labelDifficult->text(), messageText(msg::VeryDifficult));

    // A question without a type keeps none until one is chosen.
    QCOMPARE(first->questionType(), QuestionType::None);
    QCOMPARE(m_card->comboBoxQuestionType->currentIndex(), -1);
    m_card->comboBoxQuestionType->setCurrentIndex(1);
    QCOMPARE(first->questionType(), QuestionType::Matching);
}

void TestDesigner::headerFontSize()
{
    Question* first = question(0, 0);
    TextItem& item = *first->header()->textItem();
    // Written into the item before it is focused, so the card has to pick it up while filling.
    item.font().size = 24;
    focus(first->header());
    QCOMPARE(m_card->header.fontSize->value(), 24);
    // The edit shows the text at three quarters of the stored size: 24 gives 18 points, and 32
    // gives 24 further down. The item keeps the unscaled number.
    QCOMPARE(m_card->header.richEdit->font().pointSize(), 18);
    // Setting the value already shown is no edit, so the project stays unchanged; 32 on the next
    // step is one.
    m_card->header.fontSize->setValue(24);
    QVERIFY(!currentProject->changed);
    m_card->header.fontSize->setValue(32);
    QCOMPARE(item.font().size, 32.0f);
    QCOMPARE(m_card->header.richEdit->font().pointSize(), 24);
    QVERIFY(currentProject->changed);
    m_card->header.fontSize->setValue(24);
    QCOMPARE(m_card->header.richEdit->font().pointSize(), 18);

    // Text: changed only by a different text.
    currentProject->changed = false;
    // Replaces the text by an equal one. The editor may well report a change here, so the stored
    // text has to be compared before the project is marked.
    m_card->header.richEdit->setPlainText(item.text());
    QVERIFY(!currentProject->changed);
    m_card->header.richEdit->setPlainText(QStringLiteral("Read carefully"));
    QCOMPARE(item.text(), QStringLiteral("Read carefully"));
    QVERIFY(currentProject->changed);
}

void TestDesigner::fontFamilyIgnoresCase()
{
    const QString family = QFontDatabase::families().value(0);
    if (family.isEmpty())
        QSKIP("no font installed");
    TextItem& item = *question(0, 0)->footer()->textItem();
    // Stored in capitals, so it differs from the combo box's entry in case only.
    item.font().family = family.toUpper();
    focus(question(0, 0)->footer());
    m_card->footer.fontName->setCurrentFont(QFont(family));
    // Emitted by hand: Qt sends activated() for a choice made by the user, not for
    // setCurrentFont().
    emit m_card->footer.fontName->activated(m_card->footer.fontName->currentIndex());
    QCOMPARE(item.font().family, m_card->footer.fontName->currentFont().family());
    // The project counts as changed only if the chosen family differs from the stored one by more
    // than case. The expected value is computed, as the combo box may settle on another family
    // than the one asked for.
    QCOMPARE(currentProject->changed,
             family.toUpper().compare(item.font().family, Qt::CaseInsensitive) != 0);
}

void TestDesigner::boldTwice()
{
    TextItem& item = *question(0, 0)->header()->textItem();
    // A copy of the whole font, so the comparison after the second click also shows that no other
    // property of it was touched.
    const Font before = item.font();
    focus(question(0, 0)->header());
    QToolButton* bold = m_card->header.styleButtons[ColonCard::Bold];
    bold->click();
    QCOMPARE(item.font().weight, FontWeight::Bold);
    QVERIFY(bold->isChecked());
    bold->click();
    // The font is back where it began, yet the project stays marked as changed: the flag records
    // that edits took place and is not taken back.
    QVERIFY(item.font() == before);
    QVERIFY(!bold->isChecked());
    QVERIFY(currentProject->changed);
}

void TestDesigner::alignment()
{
    TextItem& item = *question(0, 0)->footer()->textItem();
    focus(question(0, 0)->footer());
    QVERIFY(m_card->footer.alignButtons[ColonCard::AlignHorizontalCenter]->isChecked());
    m_card->footer.alignButtons[ColonCard::AlignRight]->click();
    // Right is stored as Trailing and top, further down, as Leading, so the same alignment values
    // serve both directions.
    QCOMPARE(item.horzAlign(), TextAlign::Trailing);
    QVERIFY(!m_card->footer.alignButtons[ColonCard::AlignHorizontalCenter]->isChecked());
    QVERIFY(currentProject->changed);
    currentProject->changed = false;
    // The footer is centred vertically to begin with, so this click sets what is already there and
    // must not mark the project as changed.
    m_card->footer.alignButtons[ColonCard::AlignVerticalCenter]->click();
    QCOMPARE(item.vertAlign(), TextAlign::Center);
    QVERIFY(!currentProject->changed);
    m_card->footer.alignButtons[ColonCard::AlignTop]->click();
    QCOMPARE(item.vertAlign(), TextAlign::Leading);
    QVERIFY(m_card->footer.alignButtons[ColonCard::AlignTop]->isChecked());
}

void TestDesigner::colourAfterCancel()
{
    TextItem& item = *question(0, 0)->header()->textItem();
    // Colours are held as 0xAARRGGBB, so this is opaque with red 0x11, green 0x22 and blue 0x33.
    item.setFontColor(0xFF112233u);
    focus(question(0, 0)->header());
    ColorPicker* picker = m_card->header.colorPicker;
    QCOMPARE(picker->foreColor(), 0xFF112233u);
    QSignalSpy selected(picker, &ColorPicker::selected);

    const auto answerDialog = [](bool ok, QColor color) {
        // The timer has to be set before the click, because the click does not return while the
        // modal dialog is open. The dialog's own event loop then runs this function, which picks a
        // colour and closes it. The values are captured by copy, as the outer call has returned by
        // then.
        QTimer::singleShot(0, [ok, color] {
            auto* dialog = qobject_cast<ColorDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->colorPicker->setCurrentColor(color);
            (ok ? dialog->buttonOk : dialog->buttonCancel)->click();
        });
    };
    answerDialog(false, Qt::red);
    QTest::mouseClick(picker, Qt::LeftButton);
    // The signal also comes after Cancel, with the colour unchanged. Its receiver therefore has to
    // compare, and the project must stay unmarked.
    QCOMPARE(selected.count(), 1);
    QCOMPARE(picker->foreColor(), 0xFF112233u);
    QVERIFY(!currentProject->changed);

    answerDialog(true, QColor(0x10, 0x20, 0x30));
    // The right button opens the dialog as the left one does.
    QTest::mouseClick(picker, Qt::RightButton);
    QCOMPARE(selected.count(), 2);
    QCOMPARE(item.fontColor(), 0xFF102030u);
    QVERIFY(currentProject->changed);
}

void TestDesigner::swatchPixels()
{
    ColorPicker picker;
    picker.resize(48, 28);
    picker.setForeColor(0xFF00FF00u);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // Inside the swatch, its frame, and the mark's inside (R - 5, B - 3).
    const auto pixels = [&picker] {
        // Renders the widget anew at each call, so the pixels show its state right after the event
        // sent before.
        const QImage image = picker.grab().toImage();
        return QList<QRgb>{image.pixel(10, 14), image.pixel(2, 7), image.pixel(29, 17)};
    };
    // Puts the control into its resting state whatever the real mouse pointer is doing.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&picker, &leave);
    const QList<QRgb> rest = pixels();
    QCOMPARE(rest[0], qRgb(0, 255, 0));
    QCOMPARE(rest[2], qRgb(0, 0, 0));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&picker, &enter);
    // The inside of the mark is black at rest and white while the pointer is over the control; the
    // swatch keeps its colour.
    QCOMPARE(pixels()[2], qRgb(255, 255, 255));
    QApplication::sendEvent(&picker, &leave);
    QCOMPARE(pixels()[2], qRgb(0, 0, 0));
    // An invisible colour leaves the frame's inside to what lies behind.
    picker.setForeColor(0x00FF0000u);
    // Alpha 0 with a red of 255. The check fails only if the pixel has red 255 and green 0, as an
    // opaque fill would give; a light grey background such as (240, 240, 240) passes.
    QVERIFY(qRed(pixels()[0]) != 255 || qGreen(pixels()[0]) != 0);
}

void TestDesigner::examProperties()
{
    focus(currentProject);
    // Same scheme as in colourAfterCancel: called before the click, run by the event loop of the
    // dialog that the click opens.
    const auto answerDialog = [](const QString& name, const QString& values) {
        QTimer::singleShot(0, [name, values] {
            auto* dialog = qobject_cast<ExamPropertyDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->editPropertyName->setText(name);
            dialog->editValues->setPlainText(values);
            dialog->buttonOk->click();
        });
    };
    answerDialog(QStringLiteral("Group"), QStringLiteral("A\n a \nB"));
    m_card->buttonExamPropertyAdd->click();
    ExamProperties& properties = *currentProject->examProperties();
    QCOMPARE(properties.values.count(), 1);
    // The three lines become two values: " a " is trimmed and then dropped as a repetition of "A"
    // in another case. The first spelling stays.
    QCOMPARE(properties.values[0]->strings, (QStringList{"A", "B"}));
    QVERIFY(currentProject->changed);

    answerDialog(QStringLiteral("Form"), QStringLiteral("X"));
    m_card->buttonExamPropertyAdd->click();
    // Each property refers to the panel that shows it, so the panel is reached through the
    // property.
    auto* first = qobject_cast<ItemPanel*>(properties.values[0]->control.data());
    QVERIFY(first);
    answerDialog(QStringLiteral("Class"), QStringLiteral("1\n2"));
    first->editButton->click();
    QCOMPARE(properties.values[0]->name, QStringLiteral("Class"));

    // Every change rebuilt the panels.
    first = qobject_cast<ItemPanel*>(properties.values[0]->control.data());
    // Fetched again, because the pointer from before the edit belongs to a panel that the rebuild
    // has replaced.
    currentProject->changed = false;
    m_prompts.answers << Prompts::Answer::Yes;
    QTest::mouseClick(first->deleteButton, Qt::LeftButton);
    QCOMPARE(m_prompts.questionsAsked.last(), messageText(msg::ConfirmDelete));
    QCOMPARE(properties.values.count(), 1);
    QCOMPARE(properties.values[0]->name, QStringLiteral("Form"));
    // "Form" was at index 1 and has moved up to 0, and its new panel carries the new index.
    QCOMPARE(qobject_cast<ItemPanel*>(properties.values[0]->control.data())->tag(), 0);
    QVERIFY(currentProject->changed);
}

MediaItem* TestDesigner::showRedPicture()
{
    Page* page = question(0, 0)->body()->pages[0];
    // The cast holds because buildProject gives the first page an Image item.
    auto* item = static_cast<MediaItem*>(page->items[0]);
    item->setContent(filledPng(40, 20, Qt::red));
    focus(page);
    QApplication::processEvents(); // the card's layout gives the surface its size
    m_surface->grab();             // a paint places the picture
    // The selection is in surface coordinates, so the rectangle is computed for a 40 by 20 picture
    // in the surface's present size. This is why layout and paint come first.
    m_surface->setSingleImageSelectionRect(
        ImageSelection::shownRect(QSizeF(40, 20), QSizeF(m_surface->size())));
    return item;
}

void TestDesigner::imageEditsAndHistory()
{
    MediaItem* item = showRedPicture();
    const QByteArray original = item->content();
    QCOMPARE(shownCard(), m_card->cardPage);
    QCOMPARE(m_surface->paintType(), SurfacePaintType::SingleImage);
    QVERIFY(m_surface->paintObject().as<ImageItem>() == item);
    QCOMPARE(m_surface->parentWidget(), m_card->panelPageView);
    QVERIFY(!m_surface->size().isEmpty());
    // Arriving: one snapshot, nothing to undo.
    QCOMPARE(m_history.count(), 1);
    QVERIFY(!m_card->buttonUndo->isEnabled());
    QVERIFY(!m_card->buttonRedo->isEnabled());

    // Cutting the whole picture puts the red pixels into the copy bitmap and leaves white in the
    // page.
    m_card->buttonCut->click();
    QCOMPARE(copyBitmap->pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(picture(*item).pixel(5, 5), qRgb(255, 255, 255));
    const QByteArray cut = item->content();
    QVERIFY(currentProject->changed);
    QVERIFY(m_card->buttonUndo->isEnabled());

    // Undo after a save leaves the project changed.
    currentProject->changed = false;
    // `changed` was cleared as a save does it. The undo makes the page differ from what was saved,
    // so it has to set the flag again.
    m_card->buttonUndo->click();
    QCOMPARE(item->content(), original);
    QVERIFY(currentProject->changed);
    QVERIFY(m_card->buttonRedo->isEnabled());
    m_card->buttonRedo->click();
    QCOMPARE(item->content(), cut);

    // A new edit after an undo drops the redo step.
    m_card->buttonUndo->click();
    // The copy bitmap still holds the red picture from the cut. The history now has the original
    // and the pasted state; the cut one is gone, which gives the count of 2.
    m_card->buttonPasteImage->click();
    QVERIFY(!m_card->buttonRedo->isEnabled());
    QCOMPARE(m_history.count(), 2);
    QCOMPARE(picture(*item).pixel(5, 5), qRgb(255, 0, 0));

    // Another page starts a history of its own; a deleted page clears it.
    focus(question(0, 0)->body()->pages[1]);
    QCOMPARE(m_history.count(), 0); // a file page takes no snapshots
    QVERIFY(!m_card->buttonUndo->isEnabled());
}

// The designer and the question-base mode share the main surface and the
// undo history: the mode shown last takes both for its own page. A second
// card stands in for the question-base mode here.
void TestDesigner::editsWhileTheOtherModeHoldsTheSurface()
{
    MediaItem* item = showRedPicture();
    m_card->buttonCut->click();
    const QByteArray cut = item->content();
    QVERIFY(m_card->buttonUndo->isEnabled());

    // The Physics page has no type and no item yet, so both are added to make it a picture page.
    Page* otherPage = question(1, 0)->body()->pages[0];
    otherPage->setPageType(PageType::SingleImage);
    auto* otherItem =
        static_cast<MediaItem*>(otherPage->items.add(PageItem::createForType(ItemType::Image)));
    // Of another size than the designer's picture, so that no edit makes
    // the two alike.
    const QByteArray bluePicture = filledPng(30, 30, Qt::blue);
    otherItem->setContent(bluePicture);
    DesignerCard other;
    other.resize(900, 600);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.showProjectTree();
    // Arriving at its page, the second card takes over the surface and starts the shared history
    // anew: one snapshot here, and a second one after its cut below.
    other.focusNode(other.findNodeOfObject(otherPage));
    QApplication::processEvents();
    m_surface->grab();
    m_surface->setSingleImageSelectionRect(
        ImageSelection::shownRect(QSizeF(30, 30), QSizeF(m_surface->size())));
    other.buttonCut->click();
    const QByteArray otherCut = otherItem->content();
    QVERIFY(otherCut != bluePicture);

    // Back in the designer its page card still shows its buttons; none of
    // them reaches the other page, nor puts the other page's picture here.
    for (QPushButton* button : {m_card->buttonUndo, m_card->buttonRedo, m_card->buttonDeleteImage,
                                m_card->buttonCut, m_card->buttonPasteImage})
        button->click();
    QCOMPARE(item->content(), cut);
    QCOMPARE(otherItem->content(), otherCut);
    // Nor does a capture put a snapshot of this page into the other's history.
    QGuiApplication::clipboard()->clear();
    m_card->captureIntoPage();
    // The two snapshots are those of the second card, its arrival and its cut; the capture has
    // added none.
    QCOMPARE(m_history.count(), 2);

    // Showing its page again gives the designer the surface and a history
    // of its own.
    focus(question(0, 0));
    focus(question(0, 0)->body()->pages[0]);
    QVERIFY(m_surface->paintObject().as<ImageItem>() == item);
    QCOMPARE(m_history.count(), 1);
    // The second card is destroyed at the end of this test, so its tree is emptied here, as
    // cleanup() does for m_card.
    other.emptyTree();
}

void TestDesigner::designerKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("white"); // the picture afterwards
    QTest::addColumn<int>("snapshots");

    // Two snapshots mean that the key edited the picture, as one is taken on arrival. A key that
    // only copies, or does nothing, leaves it at one.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << true << 2;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier) << false
                            << 1;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << Qt::KeyboardModifiers(Qt::ControlModifier) << true
                            << 2;
    QTest::newRow("Ctrl+V pastes the white copy")
        << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ControlModifier) << true << 2;
    QTest::newRow("Ctrl+Z without a step")
        << int(Qt::Key_Z) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 1;
    QTest::newRow("C alone") << int(Qt::Key_C) << Qt::KeyboardModifiers() << false << 1;
}

void TestDesigner::designerKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, white);
    QFETCH(int, snapshots);

    MediaItem* item = showRedPicture();
    *copyBitmap = QImage(60, 60, QImage::Format_RGB32);
    // White, so a paste over the red picture can be seen, and larger than its 40 by 20 pixels.
    copyBitmap->fill(Qt::white);
    // The keys reach the surface once it has the focus, as a click on the
    // picture gives it; on the tree, Delete deletes the page.
    m_surface->setFocus();
    QTest::keyClick(m_surface.get(), Qt::Key(key), modifiers);
    QCOMPARE(picture(*item).pixel(5, 5), white ? qRgb(255, 255, 255) : qRgb(255, 0, 0));
    QCOMPARE(m_history.count(), snapshots);

    // Undo and redo by key, when their buttons allow it.
    if (snapshots == 2) {
        QTest::keyClick(m_surface.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(picture(*item).pixel(5, 5), qRgb(255, 0, 0));
        QTest::keyClick(m_surface.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(picture(*item).pixel(5, 5), qRgb(255, 255, 255));
    }
    // The question-base mode's keys never reach a project page.
    m_surface->setQuestionBaseMode(true);
    // In this mode the function given to connectSurface in init() answers null, so no designer
    // card receives the key.
    QTest::keyClick(m_surface.get(), Qt::Key_Delete);
    QCOMPARE(m_history.count(), snapshots);
}

void TestDesigner::loadFileAndItsLimit()
{
    QTemporaryDir folder;
    auto* item = static_cast<FileItem*>(question(0, 0)->body()->pages[1]->items[0]);
    item->setContent("old");
    item->setFileName(QStringLiteral("old.txt"));
    focus(question(0, 0)->body()->pages[1]);
    QCOMPARE(m_surface->paintType(), SurfacePaintType::SingleFile);

    QFile large(folder.filePath(QStringLiteral("large.bin")));
    QVERIFY(large.open(QIODevice::WriteOnly));
    // One byte above 128 MiB, that is 134217729 bytes, so the limit itself is not what is refused
    // here.
    QVERIFY(large.resize(qint64(128) * 1024 * 1024 + 1)); // sparse: no disk needed
    large.close();
    m_prompts.fileNames << large.fileName();
    m_card->buttonLoadFile->click();
    // The refusal shows a message and leaves content and name as they were, so the old file
    // survives a failed attempt.
    QCOMPARE(m_prompts.messages, QStringList{messageText(msg::RelatedFileTooLarge)});
    QCOMPARE(item->content(), QByteArray("old"));
    QVERIFY(!currentProject->changed);

    QFile notes(folder.filePath(QStringLiteral("notes.pdf")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("%PDF-1.4");
    notes.close();
    m_prompts.fileNames << notes.fileName();
    m_card->buttonLoadFile->click();
    QCOMPARE(item->content(), QByteArray("%PDF-1.4"));
    // The item stores the bare file name, while the settings below remember the full path for the
    // next dialog.
    QCOMPARE(item->fileName(), QStringLiteral("notes.pdf"));
    QCOMPARE(userSettings->lastOpenFileItemPath(), notes.fileName());
    QVERIFY(currentProject->changed);
}

void TestDesigner::captureIntoPage()
{
    MediaItem* item = showRedPicture();
    QGuiApplication::clipboard()->clear();
    m_card->captureIntoPage();
    QCOMPARE(picture(*item).pixel(5, 5), qRgb(255, 0, 0));
    // The arrival gave the first snapshot. The capture adds one even with an empty clipboard, but
    // the picture and the `changed` flag stay.
    QCOMPARE(m_history.count(), 2); // a snapshot of the unchanged page
    QVERIFY(!currentProject->changed);

    QImage green(8, 6, QImage::Format_RGB32);
    green.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(green);
    m_card->captureIntoPage();
    // The captured picture replaces the old one with its own size and is not fitted into the
    // former 40 by 20 pixels.
    QCOMPARE(picture(*item).size(), QSize(8, 6));
    // The clipboard delivers bare pixels; the first bytes of the content show that they are stored
    // as a PNG file.
    QVERIFY(item->content().startsWith("\x89PNG"));
    QCOMPARE(m_history.count(), 3);
    QVERIFY(currentProject->changed);
}

namespace {

// A monitor picture whose pixel at (x, y) has red x and green y.
QImage codedDesktop(QScreen* monitor)
{
    // Handed to ScreenCapture as the source of its picture, so the expected pixels are known
    // whatever is on the real screen. The colours repeat after 256 pixels, which does not matter
    // for selections near the top left corner.
    QImage picture(monitor->geometry().size(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, 0));
    return picture;
}

} // namespace

void TestDesigner::screenCapture_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QRect>("selection");

    // The size is the difference of the two points: 50 - 10 = 40 wide and 35 - 20 = 15 high. The
    // reversed drag has to give the same rectangle, with its top left corner at the smaller
    // coordinates.
    QTest::newRow("drag") << QPoint(10, 20) << QPoint(50, 35) << false << QRect(10, 20, 40, 15);
    QTest::newRow("reversed drag")
        << QPoint(50, 35) << QPoint(10, 20) << false << QRect(10, 20, 40, 15);
    QTest::newRow("plain click") << QPoint(30, 30) << QPoint(30, 30) << false << QRect();
    QTest::newRow("escape") << QPoint() << QPoint() << true << QRect();
}

void TestDesigner::screenCapture()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, escape);
    QFETCH(QRect, selection);

    // A picture of a size that no selection here has, so an untouched clipboard can be told from a
    // written one.
    QImage marker(3, 3, QImage::Format_RGB32);
    marker.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(marker);
    ScreenCapture capture(&codedDesktop);
    QSignalSpy finished(&capture, &ScreenCapture::finished);
    capture.start();
    QVERIFY(QTest::qWaitForWindowExposed(&capture));
    QVERIFY(capture.buttonCancel->isVisible());
    if (escape) {
        QTest::keyClick(&capture, Qt::Key_Escape);
    } else {
        QTest::mousePress(&capture, Qt::LeftButton, Qt::NoModifier, from);
        // The Cancel button disappears once the drag begins and so does not cover what is being
        // selected.
        QVERIFY(!capture.buttonCancel->isVisible());
        // Built by hand so that the move carries the pressed left button, which makes it a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), capture.mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&capture, &move);
        QTest::mouseRelease(&capture, Qt::LeftButton, Qt::NoModifier, to);
    }
    // Sent exactly once on each way out, including Escape and a click without a drag; only
    // hasSelection() tells the outcomes apart.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(capture.hasSelection(), !selection.isEmpty());
    if (capture.hasSelection())
        QCOMPARE(capture.selection(), selection);
    const QImage clipboard = QGuiApplication::clipboard()->image();
    if (selection.isEmpty()) {
        QCOMPARE(clipboard.size(), QSize(3, 3)); // untouched
        return;
    }
    QCOMPARE(clipboard.size(), selection.size());
    // The pixel at (0, 0) of the clipboard must have the desktop's colour at the selection's
    // corner, here red 10 and green 20. A shift by a single pixel would show.
    for (int y = 0; y < clipboard.height(); ++y)
        for (int x = 0; x < clipboard.width(); ++x)
            QCOMPARE(QColor(clipboard.pixel(x, y)),
                     QColor(qRgb(selection.left() + x, selection.top() + y, 0)));
}

void TestDesigner::captureOfThePage()
{
    MediaItem* item = showRedPicture();
    m_card->buttonScreenCutter->click();
    // The capture window belongs to the card; the pointer may be used only until the drag ends,
    // since it is deleted soon afterwards.
    ScreenCapture* capture = m_card->screenCutter();
    QVERIFY(capture);
    QVERIFY(QTest::qWaitForWindowExposed(capture));
    QTest::mousePress(capture, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), capture->mapToGlobal(QPointF(25, 15)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(capture, &move);
    QTest::mouseRelease(capture, Qt::LeftButton, Qt::NoModifier, QPoint(25, 15));
    // From (5, 5) to (25, 15) is 20 by 10. This capture takes the real screen, so only the size
    // can be compared.
    QCOMPARE(picture(*item).size(), QSize(20, 10));
    QCOMPARE(m_history.count(), 2);
    QVERIFY(m_card->buttonUndo->isEnabled());
    QVERIFY(currentProject->changed);
    QTRY_VERIFY(!m_card->screenCutter()); // freed after its event
}

namespace {

// Returns the full path of a one-coloured PNG. The file goes with the folder object, which
// therefore has to live until the picture has been loaded.
QString writePicture(const QTemporaryDir& folder, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = folder.filePath(QStringLiteral("banner.png"));
    picture.save(path);
    return path;
}

// Lists the buttons in the order of the button group, which the tests expect to be the order of
// the pages.
QStringList advertTexts(const AdvertCard& card)
{
    QStringList texts;
    for (QAbstractButton* button : card.advertButtons->buttons())
        texts << button->text();
    return texts;
}

} // namespace

void TestDesigner::advertLoadFrameAccept()
{
    QTemporaryDir folder;
    const QString path = writePicture(folder, QSize(1600, 1200));
    // A folder that no load in this test touches: loading a picture must not replace the
    // remembered banner path, as the check after accepting shows.
    userSettings->setLastOpenBannerPath(QStringLiteral("/banners"));
    AdvertCard card;
    card.resize(900, 600);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    card.rebuildAdvertButtons();
    QCOMPARE(card.selectedIndex(), -1);
    QCOMPARE(m_surface->paintType(), SurfacePaintType::None);
    card.buttonLoadAdvert->click(); // no page: nothing asked
    QVERIFY(m_prompts.fileNames.isEmpty());

    card.buttonAddAdvertPage->click();
    QCOMPARE(advertTexts(card), QStringList{"Banner 1"});
    QVERIFY(currentProject->changed);
    m_prompts.fileNames << path;
    card.buttonLoadAdvert->click();
    // Loading only starts the framing. The picture waits in the card, the page stays as it is, and
    // no second picture can be loaded until this one is accepted or dropped.
    QVERIFY(card.pendingPicture());
    QVERIFY(card.buttonAcceptAdvert->isEnabled());
    QVERIFY(!card.buttonLoadAdvert->isEnabled());
    QCOMPARE(m_surface->paintType(), SurfacePaintType::ViewAdvert);
    QApplication::processEvents();
    m_surface->grab(); // the first paint places the 16:9 frame

    card.buttonAcceptAdvert->click();
    Page* page = currentProject->examAdvert()->pages[0];
    QCOMPARE(page->items.count(), 1);
    const QImage stored =
        QImage::fromData(static_cast<MediaItem*>(page->items[0])->content(), "PNG");
    // The frame takes the full width of the 1600 by 1200 picture, and 1600 * 9 / 16 gives a height
    // of 900; the rest is cut off.
    QCOMPARE(stored.size(), QSize(1600, 900));
    QVERIFY(!card.pendingPicture());
    QVERIFY(card.buttonLoadAdvert->isEnabled());
    // After accepting, the surface goes back from the framing view to the item stored in the page.
    QCOMPARE(m_surface->paintObject().as<ImageItem>(), page->items[0]);
    QCOMPARE(userSettings->lastOpenBannerPath(), QStringLiteral("/banners"));

    // A frame that covers nothing is refused and the page keeps its picture.
    const QByteArray accepted = static_cast<MediaItem*>(page->items[0])->content();
    m_prompts.fileNames << path;
    card.buttonLoadAdvert->click();
    QApplication::processEvents();
    m_surface->grab();
    // The rectangle lies entirely above and to the left of the surface, so nothing of the picture
    // is inside the frame.
    m_surface->setSingleImageSelectionRect(QRectF(-50, -50, 10, 10));
    card.buttonAcceptAdvert->click();
    QCOMPARE(m_prompts.messages.size(), 1);
    QCOMPARE(static_cast<MediaItem*>(page->items[0])->content(), accepted);
}

void TestDesigner::advertButtonsFollowAddsAndDeletes()
{
    AdvertCard card;
    card.rebuildAdvertButtons();
    for (int i = 0; i < 3; ++i)
        card.buttonAddAdvertPage->click();
    QCOMPARE(advertTexts(card), (QStringList{"Banner 1", "Banner 2", "Banner 3"}));
    // Each added page is selected at once, so after three additions the last index is selected.
    QCOMPARE(card.selectedIndex(), 2);
    Page* first = currentProject->examAdvert()->pages[0];

    card.selectAdvert(1);
    m_prompts.answers << Prompts::Answer::No;
    card.buttonDeleteAdvertPage->click();
    QCOMPARE(currentProject->examAdvert()->pages.count(), 3);
    m_prompts.answers << Prompts::Answer::Yes;
    card.buttonDeleteAdvertPage->click();
    QCOMPARE(m_prompts.questionsAsked, QStringList(2, messageText(msg::ConfirmDelete)));
    QCOMPARE(currentProject->examAdvert()->pages.count(), 2);
    // The labels come from the positions: the former "Banner 3" is now called "Banner 2".
    QCOMPARE(advertTexts(card), (QStringList{"Banner 1", "Banner 2"}));
    // After the deletion of index 1 the page before it is selected.
    QCOMPARE(card.selectedIndex(), 0);
    QCOMPARE(currentProject->examAdvert()->pages[0], first);

    // Deleting the only page leaves nothing selected and an empty surface.
    currentProject->examAdvert()->pages.remove(1);
    card.rebuildAdvertButtons();
    m_prompts.answers << Prompts::Answer::Yes;
    card.buttonDeleteAdvertPage->click();
    QVERIFY(advertTexts(card).isEmpty());
    QCOMPARE(card.selectedIndex(), -1);
    QCOMPARE(m_surface->paintType(), SurfacePaintType::None);
}

void TestDesigner::advertFramingDroppedByAnotherButton()
{
    QTemporaryDir folder;
    const QString path = writePicture(folder, QSize(320, 240));
    AdvertCard card;
    card.rebuildAdvertButtons();
    card.buttonAddAdvertPage->click();
    card.buttonAddAdvertPage->click();
    card.selectAdvert(0);
    m_prompts.fileNames << path;
    card.buttonLoadAdvert->click();
    QVERIFY(card.pendingPicture());
    // Adding the pages has set the flag, so it is cleared here to see whether dropping the framing
    // counts as an edit.
    currentProject->changed = false;
    card.advertButtons->button(1)->click();
    QVERIFY(!card.pendingPicture());
    QCOMPARE(card.selectedIndex(), 1);
    // The picture was loaded while page 0 was selected but not accepted, so the page must still be
    // without items.
    QVERIFY(currentProject->examAdvert()->pages[0]->items.isEmpty());
    QVERIFY(!currentProject->changed);

    m_prompts.fileNames << path;
    card.buttonLoadAdvert->click();
    // The second way to leave the framing without storing the picture; afterwards another one can
    // be loaded.
    card.buttonAdvertClear->click();
    QVERIFY(!card.pendingPicture());
    QVERIFY(card.buttonLoadAdvert->isEnabled());
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"
