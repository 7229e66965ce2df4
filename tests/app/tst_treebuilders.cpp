// The exam tree as rows of a tree view (shapes, texts, images, check boxes
// following the model's flags), the panels that list exam properties and
// attached files, caption fitting and the name edits.
#include "MessageTable.h"
#include "ShownText.h"
#include "designer/ExamTreeModel.h"
#include "designer/ItemPanels.h"
#include "widgets/NameEdit.h"

#include "ExamTree.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// Lets QTest carry the marks as a data column and QFETCH them again.
Q_DECLARE_METATYPE(CheckMark)

// Two folders of questions named q0, q1, ... under one root, shown as rows
// that carry the nodes' names, and a spare question and a spare folder of
// three questions that no row shows yet.
struct FolderTree
{
    FolderTree()
    {
        for (int f = 0; f < 2; ++f) {
            folders[f] = project.addNew<ExamContainer>();
            // Both folders use the same names q0 to q4, so a row moved between them shows up as a
            // repeated name.
            for (int q = 0; q < 5; ++q)
                folders[f]->addNew<Question>()->setName(QStringLiteral("q%1").arg(q));
        }
        spare.setName(QStringLiteral("new"));
        spareFolder.setName(QStringLiteral("folder"));
        for (int q = 0; q < 3; ++q)
            spareFolder.addNew<Question>()->setName(QStringLiteral("f%1").arg(q));
        // Rows that stand for no exam node, such as a header or a footer, show "content".
        model.setTextFunction([](const ExamTreeModel& tree, const QModelIndex& index) {
            const ExamNode* node = tree.examNode(index);
            return node ? node->name() : QStringLiteral("content");
        });
        // The rows are built last, when both folders are filled. The spare nodes stay outside the
        // project, for the tests to add.
        model.addNode(project, {}, TreeShape::Nodes);
    }

    // Looked up anew on each call, because an index held across an insertion, removal or move may
    // no longer be right.
    QModelIndex folder(int f) const { return model.indexOf(folders[f]); }
    // Goes by the question's place in the folder's own node list. The edits below change only
    // rows, so question(0, 2) still means q2 after its row has moved.
    QModelIndex question(int f, int q) const { return model.indexOf(folders[f]->nodes[q]); }

    ExamProject project{true};
    ExamContainer* folders[2] = {};
    Question spare{true};
    ExamContainer spareFolder{true};
    // Declared last and so destroyed first, while the nodes that its rows refer to still exist.
    ExamTreeModel model;
};

using TreeEdit = std::function<void(FolderTree&)>;
// Lets a table row hold a whole edit as a function, which numberingFollowsEdits() then applies to
// a fresh tree.
Q_DECLARE_METATYPE(TreeEdit)

namespace {

// Project "Exam" > subject "Maths" > questions "1" (two pages) and "2"
// (no page); subject "Physics" empty.
std::unique_ptr<ExamProject> sampleProject()
{
    auto project = std::make_unique<ExamProject>(true);
    project->setName(QStringLiteral("Exam"));
    auto* maths = project->addNew<ExamContainer>();
    maths->setName(QStringLiteral("Maths"));
    auto* first = maths->addNew<Question>();
    first->setName(QStringLiteral("1"));
    // The two pages give this question four content rows, with header and footer; question "2" has
    // just those two.
    first->body()->pages.add(std::make_unique<Page>());
    first->body()->pages.add(std::make_unique<Page>());
    maths->addNew<Question>()->setName(QStringLiteral("2"));
    project->addNew<ExamContainer>()->setName(QStringLiteral("Physics"));
    return project;
}

// Flattens the tree depth first, each row as text and image number, such as "Maths/1", followed by
// the rows below it.
QStringList texts(const ExamTreeModel& model, const QModelIndex& parent = {})
{
    QStringList result;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        result << index.data().toString() + QLatin1Char('/') +
                      index.data(ExamTreeModel::ImageIndexRole).toString();
        result += texts(model, index);
    }
    return result;
}

// Reads the panels back from the layout in their shown order. A panel gives its tag and the "name"
// property set by the test, such as "0:Group"; other widgets give their object name, and items
// without a widget are left out.
QStringList panelCaptions(QScrollArea& box)
{
    QStringList captions;
    auto* column = qobject_cast<QVBoxLayout*>(box.widget()->layout());
    for (int i = 0; i < column->count(); ++i) {
        QWidget* widget = column->itemAt(i)->widget();
        if (auto* panel = qobject_cast<ItemPanel*>(widget))
            captions << QStringLiteral("%1:%2")
                            .arg(panel->tag())
                            .arg(panel->property("name").toString());
        else if (widget)
            captions << widget->objectName();
    }
    return captions;
}

} // namespace

// Most tests build rows from a small exam tree, change the model and compare what its indexes
// report. The exam nodes belong to the test and outlive the model's rows, so removing a row can be
// told apart from removing a node. The later tests build real panels in a scroll area and drive
// them with clicks and resizes.
class TestTreeBuilders : public QObject
{
    Q_OBJECT
private slots:
    // The expected captions, such as "Header" and "Page 1", are in one language, so it is fixed
    // before the first test.
    void initTestCase() { setLanguageIndex(0); }
    void designerShape();
    void nodesShape();
    void lookupFollowsEdits();
    void moveRow();
    void aFolderIsOneInsertion();
    void numberingFollowsEdits_data();
    void numberingFollowsEdits();
    void dragStaysInsideItsTree();
    void nodeCheck_data();
    void nodeCheck();
    void recursiveUncheck();
    void checkEqualStopsAtFirstNonQuestion();
    void checkClickOnlyReports();
    void fitCaption_data();
    void fitCaption();
    void panelsRebuiltAfterEdits();
    void filePanelsAndHandlers();
    void fileNamesShowAsPlainText();
    void nameEditSwallowsEnter();
};

void TestTreeBuilders::designerShape()
{
    auto project = sampleProject();
    ExamTreeModel model;
    // This shape adds the content rows at once. Question "2" has no page and still gets a header
    // and a footer.
    model.addNode(*project, {}, TreeShape::Designer);
    QCOMPARE(texts(model),
             (QStringList{"Exam/0", "Maths/1", "1/2", "Header/3", "Page 1/4", "Page 2/4",
                          "Footer/5", "2/2", "Header/3", "Footer/5", "Physics/1"}));
    // Without setCheckable() the role gives no value at all, so a view draws no box; an unchecked
    // state would draw an empty one.
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole), QVariant());
}

void TestTreeBuilders::nodesShape()
{
    auto project = sampleProject();
    ExamTreeModel model;
    model.setCheckable(true);
    model.addNode(*project, {}, TreeShape::Nodes);
    QCOMPARE(texts(model), (QStringList{"Exam/0", "Maths/1", "1/2", "2/2", "Physics/1"}));
    // A question-base question gets its content rows when it is loaded.
    Question* first = project->nodes[0]->asContainer()->nodes[0]->asQuestion();
    model.addQuestionContent(model.indexOf(first));
    // Header, two pages and footer. The Nodes shape had left them out until this call.
    QCOMPARE(model.rowCount(model.indexOf(first)), 4);
    QCOMPARE(model.indexOf(first).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

void TestTreeBuilders::lookupFollowsEdits()
{
    auto project = sampleProject();
    ExamTreeModel model;
    model.addNode(*project, {}, TreeShape::Designer);
    Question* first = project->nodes[0]->asContainer()->nodes[0]->asQuestion();
    Page* second = first->body()->pages[1];
    const QModelIndex page = model.indexOf(second);
    QCOMPARE(model.page(page), second);
    // Levels count from 0 at the top row: Exam 0, Maths 1, the question 2, its page 3.
    QCOMPARE(model.level(page), 3);
    QCOMPARE(model.examNode(page.parent()), first);

    // Takes the rows below along: the page must not be found afterwards either, although both
    // objects still exist in the project.
    model.removeRow(model.indexOf(first));
    QVERIFY(!model.indexOf(first).isValid());
    QVERIFY(!model.indexOf(second).isValid());
    // Question "2" moves up to row 0, so the look-up gives the current row and not the one from
    // when it was added.
    QCOMPARE(model.indexOf(project->nodes[0]->asContainer()->nodes[1]).row(), 0);

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.indexOf(project.get()).isValid());
}

void TestTreeBuilders::moveRow()
{
    auto project = sampleProject();
    ExamTreeModel model;
    model.addNode(*project, {}, TreeShape::Nodes);
    ExamContainer* maths = project->nodes[0]->asContainer();
    ExamNode* second = maths->nodes[1];
    const QModelIndex root = model.indexOf(project.get());
    // Down past the next sibling, then to the top of another parent.
    model.moveRow(model.indexOf(second), model.indexOf(maths), 0);
    QCOMPARE(model.indexOf(second).row(), 0);
    // Root now holds "2", Maths and Physics in that order, and Maths keeps only question "1".
    model.moveRow(model.indexOf(second), root, 0);
    QCOMPARE(model.indexOf(second).parent(), root);
    QCOMPARE(model.indexOf(second).row(), 0);
    QCOMPARE(model.indexOf(maths).row(), 1);
    QCOMPARE(model.rowCount(model.indexOf(maths)), 1);
    // The target position is counted before the row is taken out: 3 means after the last of three
    // rows, and once the row has left its old place it ends up as row 2.
    model.moveRow(model.indexOf(second), root, 3);
    QCOMPARE(model.indexOf(second).row(), 2);
}

void TestTreeBuilders::aFolderIsOneInsertion()
{
    FolderTree tree;
    QSignalSpy inserted(&tree.model, &QAbstractItemModel::rowsInserted);
    const QModelIndex question = tree.question(0, 1);
    tree.model.addQuestionContent(question);
    // Header and footer arrive as one announced range, rows 0 to 1, and not as one signal for each
    // row.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(0).value<QModelIndex>(), question);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 1); // header and footer

    inserted.clear();
    ExamTreeModel other;
    other.addNode(tree.project, {}, TreeShape::Designer);
    // A second model over the same project has its own rows, so filling it must not signal
    // anything in the first.
    QCOMPARE(inserted.count(), 0);
    QSignalSpy otherInserted(&other, &QAbstractItemModel::rowsInserted);
    const QModelIndex folder =
        other.addNode(tree.spareFolder, other.indexOf(&tree.project), TreeShape::Designer);
    // The folder comes with three questions and their content, yet the views hear of a single
    // insertion, that of the folder's row.
    QCOMPARE(otherInserted.count(), 1);
    // The new folder follows the two that the project already has.
    QCOMPARE(folder.row(), 2);
    QCOMPARE(other.rowCount(folder), 3);
    QCOMPARE(other.rowCount(other.index(2, 0, folder)), 2); // header and footer
}

void TestTreeBuilders::numberingFollowsEdits_data()
{
    // Each edit touches folder 0 or moves one of its rows. The columns hold the names expected in
    // both folders, so a change that reaches the wrong folder is noticed.
    QTest::addColumn<TreeEdit>("edit");
    QTest::addColumn<QStringList>("first");  // the first folder's rows after the edit
    QTest::addColumn<QStringList>("second"); // the second folder's

    const QStringList five = {"q0", "q1", "q2", "q3", "q4"};
    // Without a position the row is added at the end.
    QTest::newRow("append") << TreeEdit([](FolderTree& t) {
        t.model.insertObject(&t.spare, t.folder(0));
    }) << QStringList{"q0", "q1", "q2", "q3", "q4", "new"}
                            << five;
    QTest::newRow("insert at the top")
        << TreeEdit([](FolderTree& t) { t.model.insertObject(&t.spare, t.folder(0), 0); })
        << QStringList{"new", "q0", "q1", "q2", "q3", "q4"} << five;
    QTest::newRow("insert in the middle")
        << TreeEdit([](FolderTree& t) { t.model.insertObject(&t.spare, t.folder(0), 2); })
        << QStringList{"q0", "q1", "new", "q2", "q3", "q4"} << five;
    // The folder counts as one row among the questions; its own three rows are checked inside the
    // edit.
    QTest::newRow("add a folder") << TreeEdit([](FolderTree& t) {
        const QModelIndex added = t.model.addNode(t.spareFolder, t.folder(0), TreeShape::Nodes);
        QCOMPARE(t.model.rowCount(added), 3);
    }) << QStringList{"q0", "q1", "q2", "q3", "q4", "folder"}
                                  << five;
    QTest::newRow("remove the first")
        << TreeEdit([](FolderTree& t) { t.model.removeRow(t.question(0, 0)); })
        << QStringList{"q1", "q2", "q3", "q4"} << five;
    QTest::newRow("remove from the middle")
        << TreeEdit([](FolderTree& t) { t.model.removeRow(t.question(0, 2)); })
        << QStringList{"q0", "q1", "q3", "q4"} << five;
    QTest::newRow("remove the last")
        << TreeEdit([](FolderTree& t) { t.model.removeRow(t.question(0, 4)); })
        << QStringList{"q0", "q1", "q2", "q3"} << five;
    // Moving up needs no correction: q3 goes from row 3 to position 1 and ends up in row 1.
    QTest::newRow("move up") << TreeEdit([](FolderTree& t) {
        t.model.moveRow(t.question(0, 3), t.folder(0), 1);
    }) << QStringList{"q0", "q3", "q1", "q2", "q4"}
                             << five;
    // Position 4 is counted while q1 is still in place, so it means "before q4". After q1 has left
    // row 1, that is row 3.
    QTest::newRow("move down") << TreeEdit([](FolderTree& t) {
        t.model.moveRow(t.question(0, 1), t.folder(0), 4);
    }) << QStringList{"q0", "q2", "q3", "q1", "q4"}
                               << five;
    // A position of -1 stands for the end.
    QTest::newRow("move to the end")
        << TreeEdit([](FolderTree& t) { t.model.moveRow(t.question(0, 0), t.folder(0), -1); })
        << QStringList{"q1", "q2", "q3", "q4", "q0"} << five;
    // Both folders change their numbers here: q3 and q4 close the gap in the first, and all five
    // rows of the second move down by one.
    QTest::newRow("move to the top of another folder")
        << TreeEdit([](FolderTree& t) { t.model.moveRow(t.question(0, 2), t.folder(1), 0); })
        << QStringList{"q0", "q1", "q3", "q4"} << QStringList{"q2", "q0", "q1", "q2", "q3", "q4"};
    // Between two parents the position needs no correction: q4 becomes row 3, before the second
    // folder's own q3.
    QTest::newRow("move into the middle of another folder")
        << TreeEdit([](FolderTree& t) { t.model.moveRow(t.question(0, 4), t.folder(1), 3); })
        << QStringList{"q0", "q1", "q2", "q3"} << QStringList{"q0", "q1", "q2", "q4", "q3", "q4"};
    // Content is added, removed and added elsewhere, and the numbering of the questions above it
    // must not be touched.
    QTest::newRow("content below a question") << TreeEdit([](FolderTree& t) {
        t.model.addQuestionContent(t.question(0, 2));
        t.model.removeChildren(t.question(0, 2));
        t.model.addQuestionContent(t.question(0, 3));
    }) << five << five;
}

// Every row knows its place after each kind of edit: the rows' numbers, the
// look-up by object and the signals the views see (checked by Qt's model
// tester) agree with the order of the rows.
void TestTreeBuilders::numberingFollowsEdits()
{
    QFETCH(TreeEdit, edit);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);

    FolderTree tree;
    // Attached before the edit, because it checks the signals as they come; in this mode what it
    // finds counts as a test failure.
    QAbstractItemModelTester tester(&tree.model,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    edit(tree);
    // A QCOMPARE that fails inside an edit leaves only that function, so the failure has to be
    // asked for here.
    if (QTest::currentTestFailed())
        return;
    const QStringList expected[] = {first, second};
    for (int f = 0; f < 2; ++f) {
        const QModelIndex folder = tree.folder(f);
        QStringList names;
        for (int row = 0; row < tree.model.rowCount(folder); ++row) {
            const QModelIndex index = tree.model.index(row, 0, folder);
            QCOMPARE(index.row(), row);
            names << index.data().toString();
        }
        QCOMPARE(names, expected[f]);
    }
    // Each row is found where it is, and the rows below it know their parent.
    const std::function<void(const QModelIndex&)> checkBelow = [&](const QModelIndex& parent) {
        for (int row = 0; row < tree.model.rowCount(parent); ++row) {
            const QModelIndex index = tree.model.index(row, 0, parent);
            QCOMPARE(tree.model.parent(index), parent);
            // Rows without an exam node cannot be looked up this way; for them only the parent is
            // checked.
            if (const ExamNode* node = tree.model.examNode(index))
                QCOMPARE(tree.model.indexOf(node), index);
            checkBelow(index);
        }
    };
    // The invalid index stands for the invisible root, so the walk covers the whole tree.
    checkBelow({});
}

void TestTreeBuilders::dragStaysInsideItsTree()
{
    auto project = sampleProject();
    ExamTreeModel model;
    model.addNode(*project, {}, TreeShape::Nodes);
    const QModelIndex maths = model.indexOf(project->nodes[0]);
    const QModelIndex physics = model.indexOf(project->nodes[1]);
    QVERIFY(!(model.flags(maths) & Qt::ItemIsDragEnabled)); // no rules, no drag

    QStringList dropped;
    ExamTreeModel::DragRules rules;
    rules.canDrag = [](const QModelIndex&) { return true; };
    // Physics is the only target allowed, which makes the project's row the refused case below.
    rules.canDrop = [&](const QModelIndex&, const QModelIndex& target) {
        return target == physics;
    };
    rules.drop = [&](const QModelIndex& dragged, const QModelIndex& target) {
        dropped << dragged.data().toString() + QLatin1String(">") + target.data().toString();
        return true;
    };
    model.setDragRules(rules);
    QVERIFY(model.flags(maths) & Qt::ItemIsDragEnabled);
    // mimeData() hands over a new object that the caller has to delete.
    std::unique_ptr<QMimeData> data(model.mimeData({maths}));
    QCOMPARE(model.draggedRow(data.get()), maths);
    // A row of -1 means a drop on the target itself and not between two of its rows.
    QVERIFY(
        !model.canDropMimeData(data.get(), Qt::MoveAction, -1, 0, model.indexOf(project.get())));
    QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, physics));
    QCOMPARE(dropped, QStringList{"Maths>Physics"});

    // Another tree showing the same project does not take this tree's drag.
    ExamTreeModel other;
    other.setDragRules(rules);
    other.addNode(*project, {}, TreeShape::Nodes);
    // Same project and same rules, so the refusal can only come from the data belonging to the
    // first model.
    QVERIFY(!other.draggedRow(data.get()).isValid());
    QVERIFY(
        !other.dropMimeData(data.get(), Qt::MoveAction, -1, 0, other.indexOf(project->nodes[1])));
}

void TestTreeBuilders::nodeCheck_data()
{
    // The first flag is that of the node passed to doNodeCheck(), the second that of the node
    // whose row is changed. The other two columns are the row's mark before and after.
    QTest::addColumn<bool>("selfChecked");
    QTest::addColumn<bool>("dataChecked");
    QTest::addColumn<CheckMark>("before");
    QTest::addColumn<CheckMark>("after");

    const auto u = CheckMark::Unchecked, c = CheckMark::Checked;
    const auto ud = CheckMark::UncheckedDisabled, cd = CheckMark::CheckedDisabled;
    // self not checked: checked boxes lose their mark, whatever the data.
    QTest::newRow("off: checked") << false << true << c << u;
    // A disabled box changes its mark but stays disabled; the same holds when it is ticked in the
    // second group.
    QTest::newRow("off: checked disabled") << false << true << cd << ud;
    QTest::newRow("off: unchecked stays") << false << true << u << u;
    QTest::newRow("off: unchecked disabled stays") << false << false << ud << ud;
    // self and data checked: unchecked boxes take the mark.
    QTest::newRow("on, data on: unchecked") << true << true << u << c;
    QTest::newRow("on, data on: unchecked disabled") << true << true << ud << cd;
    QTest::newRow("on, data on: checked stays") << true << true << c << c;
    // self checked, data not: nothing changes.
    QTest::newRow("on, data off: unchecked") << true << false << u << u;
    QTest::newRow("on, data off: checked") << true << false << c << c;
    QTest::newRow("on, data off: checked disabled") << true << false << cd << cd;
}

void TestTreeBuilders::nodeCheck()
{
    QFETCH(bool, selfChecked);
    QFETCH(bool, dataChecked);
    QFETCH(CheckMark, before);
    QFETCH(CheckMark, after);

    auto project = sampleProject();
    ExamNode* self = project->nodes[0];
    ExamNode* data = project->nodes[1];
    self->setChecked(selfChecked);
    data->setChecked(dataChecked);
    ExamTreeModel model;
    model.setCheckable(true);
    model.addNode(*project, {}, TreeShape::Nodes);
    const QModelIndex index = model.indexOf(data);
    // Puts the row into its starting state by hand, independent of the node's flag, so that
    // combinations where the two disagree can be tested.
    model.setCheckMark(index, before);
    model.doNodeCheck(*self, index);
    QCOMPARE(model.checkMark(index), after);
    const bool enabled = after == CheckMark::Unchecked || after == CheckMark::Checked;
    // Only the two enabled marks let the user click the box.
    QCOMPARE(bool(model.flags(index) & Qt::ItemIsUserCheckable), enabled);
}

void TestTreeBuilders::recursiveUncheck()
{
    auto project = sampleProject();
    ExamTreeModel model;
    model.setCheckable(true);
    model.addNode(*project, {}, TreeShape::Nodes);
    ExamContainer* maths = project->nodes[0]->asContainer();
    // The nodes' flags are set first, as the model then only copies them to its rows.
    maths->doRecursiveCheck(true);
    model.doTreeRecursiveCheck(*maths, model.indexOf(maths));
    // Gives the second question a disabled mark, to see that removing the tick keeps it disabled.
    model.setCheckMark(model.indexOf(maths->nodes[1]), CheckMark::CheckedDisabled);
    QCOMPARE(model.checkMark(model.indexOf(maths->nodes[0])), CheckMark::Checked);

    maths->doRecursiveCheck(false);
    model.doTreeRecursiveCheck(*maths, model.indexOf(maths));
    QCOMPARE(model.checkMark(model.indexOf(maths)), CheckMark::Unchecked);
    QCOMPARE(model.checkMark(model.indexOf(maths->nodes[0])), CheckMark::Unchecked);
    QCOMPARE(model.checkMark(model.indexOf(maths->nodes[1])), CheckMark::UncheckedDisabled);
    // The rest of the tree is left alone.
    QCOMPARE(model.checkMark(model.indexOf(project.get())), CheckMark::Unchecked);
}

void TestTreeBuilders::checkEqualStopsAtFirstNonQuestion()
{
    // Subject: question a, question b, folder, question c; all checked.
    ExamProject project(true);
    auto* subject = project.addNew<ExamContainer>();
    auto* a = subject->addNew<Question>();
    auto* b = subject->addNew<Question>();
    auto* folder = subject->addNew<ExamContainer>();
    auto* c = subject->addNew<Question>();
    for (ExamNode* node : std::initializer_list<ExamNode*>{a, b, folder, c})
        node->setChecked(true);
    // Gives the questions different flags, so a walk that copied the first one's state to all of
    // them would be noticed.
    b->setChecked(false);

    ExamTreeModel model;
    model.setCheckable(true);
    model.addNode(project, {}, TreeShape::Nodes);
    // Works down the subject's rows: a takes its tick, b has none to take, and the folder ends the
    // walk. So c stays unchecked although its flag is set.
    model.doTreeCheckEqual(*a, model.indexOf(subject));
    QCOMPARE(model.checkMark(model.indexOf(a)), CheckMark::Checked);
    QCOMPARE(model.checkMark(model.indexOf(b)), CheckMark::Unchecked);
    QCOMPARE(model.checkMark(model.indexOf(folder)), CheckMark::Unchecked);
    QCOMPARE(model.checkMark(model.indexOf(c)), CheckMark::Unchecked);
    // Called on a question's row it does nothing.
    model.doTreeCheckEqual(*c, model.indexOf(c));
    QCOMPARE(model.checkMark(model.indexOf(c)), CheckMark::Unchecked);
}

void TestTreeBuilders::checkClickOnlyReports()
{
    auto project = sampleProject();
    ExamTreeModel model;
    model.setCheckable(true);
    model.addNode(*project, {}, TreeShape::Nodes);
    QSignalSpy clicked(&model, &ExamTreeModel::checkClicked);
    const QModelIndex maths = model.indexOf(project->nodes[0]);
    // Success here means that the click was reported, not that the box changed: the mark stays
    // until someone calls setCheckMark().
    QVERIFY(model.setData(maths, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(model.checkMark(maths), CheckMark::Unchecked);
    model.setCheckMark(maths, CheckMark::CheckedDisabled);
    // A disabled box refuses the click and sends no signal.
    QVERIFY(!model.setData(maths, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(clicked.count(), 1);
}

void TestTreeBuilders::fitCaption_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");

    QTest::newRow("fits") << QStringLiteral("Group { A,B }") << 1000;
    // The real width depends on the font, so -1 is replaced by the measured one in the test.
    QTest::newRow("exactly fits") << QStringLiteral("Group") << -1;
    QTest::newRow("shortened") << QStringLiteral("A rather long property name { x, y }") << 80;
    QTest::newRow("one character, no room") << QStringLiteral("W") << 0;
    // No width can satisfy this, so the result has to be "W...", one character and the dots.
    QTest::newRow("never below one character") << QStringLiteral("Wide") << -50;
}

void TestTreeBuilders::fitCaption()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 10));
    if (width == -1)
        width = metrics.horizontalAdvance(text);
    // The leading colons reach the free function; without them the name would mean this test
    // method.
    const QString fitted = ::fitCaption(metrics, width, text);
    const int full = metrics.horizontalAdvance(text);
    // A text that fits comes back unchanged, and so does a single character, which cannot be
    // shortened further.
    if (full <= width || text.size() == 1) {
        QCOMPARE(fitted, text);
        return;
    }
    QVERIFY(fitted.endsWith(QLatin1String("...")));
    const QString kept = fitted.chopped(3);
    QVERIFY(!kept.isEmpty());
    QVERIFY(text.startsWith(kept));
    // It fits, or it kept its last character; one character more would not fit.
    QVERIFY(metrics.horizontalAdvance(fitted) <= width || kept.size() == 1);
    // When only the last character was cut, one more would give back the full text without dots,
    // and that is known not to fit.
    if (kept.size() + 1 < text.size())
        QVERIFY(metrics.horizontalAdvance(text.left(kept.size() + 1) + QLatin1String("...")) >
                width);
}

void TestTreeBuilders::panelsRebuiltAfterEdits()
{
    ExamProperties properties;
    for (const char* name : {"Group", "Form", "Class"}) {
        auto* property =
            properties.values.add(std::make_unique<ExamProperty>(QString::fromLatin1(name)));
        property->strings = QStringList{QStringLiteral("A"), QStringLiteral("B")};
    }
    QScrollArea box;
    box.resize(1000, 300);
    auto* top = new QLabel(QStringLiteral("title"));
    top->setObjectName(QStringLiteral("top"));
    auto* bottom = new QLabel(QStringLiteral("add"));
    bottom->setObjectName(QStringLiteral("bottom"));
    QStringList edited;
    PanelHandlers handlers;
    // The tag is the property's place in the list, so a panel with an outdated tag would report
    // the wrong name.
    handlers.edit = [&](ItemPanel& panel) { edited << properties.values[panel.tag()]->name; };
    const auto build = [&] {
        initPropertyPanels(properties, box, top, bottom, {}, handlers);
        // Gives each panel a name that panelCaptions() can read, because the shown caption may be
        // shortened.
        for (const auto& property : properties.values)
            property->control->setProperty("name", property->name);
    };
    build();
    QCOMPARE(panelCaptions(box), (QStringList{"top", "0:Group", "1:Form", "2:Class", "bottom"}));
    QVERIFY(!qobject_cast<ItemPanel*>(properties.values[0]->control.data())->viewButton);

    // Deleting the second: the rest are numbered 0 and 1 again.
    freePropertyPanels(properties);
    // The panels are gone and the pointers to them cleared, while the title and the add label
    // survive: the next build puts the same two back in.
    QVERIFY(!properties.values[1]->control);
    properties.values.remove(1);
    build();
    QCOMPARE(panelCaptions(box), (QStringList{"top", "0:Group", "1:Class", "bottom"}));
    // "Class" had tag 2 before the removal. With that tag the handler would reach past the two
    // properties left.
    qobject_cast<ItemPanel*>(properties.values[1]->control.data())->editButton->click();
    QCOMPARE(edited, QStringList{"Class"});

    // A panel wide enough shows the whole delimited text.
    auto* panel = qobject_cast<ItemPanel*>(properties.values[0]->control.data());
    panel->resize(2000, panel->height());
    refitPropertyPanelCaption(properties, 0, 400);
    QCOMPARE(panel->caption(), QStringLiteral("Group { A,B }"));
    // With the same 400, a panel only 410 wide has hardly any room left for its caption, so it is
    // cut.
    panel->resize(410, panel->height());
    refitPropertyPanelCaption(properties, 0, 400);
    QVERIFY(panel->caption().endsWith(QLatin1String("...")));
}

void TestTreeBuilders::filePanelsAndHandlers()
{
    ExamContainer folder(true);
    for (const char* name : {"a.pdf", "b.txt"}) {
        auto* file = folder.files.add(std::make_unique<ExamFile>(FileChangedHandler()));
        file->fileName = QString::fromLatin1(name);
    }
    QScrollArea box;
    box.resize(1000, 300);
    QList<int> viewed, removed, resized;
    PanelHandlers handlers;
    handlers.view = [&](ItemPanel& panel) { viewed << panel.tag(); };
    handlers.remove = [&](ItemPanel& panel) { removed << panel.tag(); };
    handlers.resized = [&](ItemPanel& panel) { resized << panel.tag(); };
    // The widgets above and below the list are optional; null leaves them out.
    initFilePanels(folder, box, nullptr, nullptr, {}, handlers);
    box.show(); // a hidden widget gets its resize events only when shown
    auto* second = qobject_cast<ItemPanel*>(folder.files[1]->control.data());
    QVERIFY(second->viewButton);
    second->viewButton->click();
    QCOMPARE(viewed, QList<int>{1});
    // The delete button answers the release of any mouse button.
    QTest::mouseRelease(second->deleteButton, Qt::RightButton);
    QCOMPARE(removed, QList<int>{1});
    // Showing the box may already have resized the panels; clearing the list leaves only the
    // resize made on purpose.
    resized.clear();
    second->resize(900, second->height());
    QCOMPARE(resized, QList<int>{1});
    freeFilePanels(folder);
    // After the panels are freed the file must not keep a pointer to its own.
    QVERIFY(!folder.files[0]->control);
}

void TestTreeBuilders::fileNamesShowAsPlainText()
{
    ExamContainer folder(true);
    folder.files.add(std::make_unique<ExamFile>(FileChangedHandler()))->fileName = MarkupName;
    QScrollArea box;
    initFilePanels(folder, box, nullptr, nullptr, {}, {});
    auto* panel = qobject_cast<ItemPanel*>(folder.files[0]->control.data());
    // Wide enough for the whole name, since a shortened caption would not equal it.
    panel->resize(4000, panel->height());
    refitFilePanelCaption(folder, 0, 400);
    // By default a label guesses whether its text is rich text, so a file name that looks like
    // markup would be formatted and not shown as it is.
    QCOMPARE(panel->captionLabel->textFormat(), Qt::PlainText);
    QCOMPARE(shownText(*panel->captionLabel), MarkupName);
}

void TestTreeBuilders::nameEditSwallowsEnter()
{
    NameEdit edit;
    QSignalSpy finished(&edit, &QLineEdit::editingFinished);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // A new event counts as accepted. Cleared first, the flag shows afterwards that the edit
    // itself accepted the key.
    enter.ignore();
    QCoreApplication::sendEvent(&edit, &enter);
    // A plain line edit lets Return go on to its parent, where it could press a dialog's default
    // button. Here it stops, and editingFinished is still sent once.
    QVERIFY(enter.isAccepted());
    QCOMPARE(finished.count(), 1);
}

// Widgets need a full application object, unlike a test that only starts other programs.
QTEST_MAIN(TestTreeBuilders)
#include "tst_treebuilders.moc"
