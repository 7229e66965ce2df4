/*
 * Exercises the exam tree model: defaults, answer key resets, drag rules, walks over subtrees,
 * numbering, ownership and the announcement of freed projects. Tests build small trees with
 * addNew, which hands back a raw pointer while the parent keeps the node, so the pointers are good
 * only as long as the root or the new owner lives. RecordingStore takes the place of a real
 * cluster store where released clusters have to be compared. State outlives a test in one place:
 * the last slot fills freedAtExit, whose destructor gives the verdict after main() has returned.
 */
#include "ExamTree.h"

#include <QtTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {
// A store without storage: reads give empty data, writes are dropped, and only the freeing of
// chains leaves a trace that a test can compare.
class RecordingStore : public ClusterStore
{
public:
    void writeStream(const QByteArray&, quint32) override {}
    QByteArray readStream(quint32) override { return {}; }
    // Appends without looking for duplicates, so a cluster released twice shows up as an extra
    // entry, and the order of the calls is kept too.
    void freeChainInMemory(quint32 index) override { released << index; }
    void clearGarbageTail() override {}
    quint32 freeClusterIndex() override { return 0; }
    qsizetype firstRecordWithoutOwnChain(const std::vector<quint32>&) const override { return -1; }
    QList<quint32> released;
};

// A project still held when the program ends is freed among the static
// objects, after main() returned. This holder is made before main(), so it
// goes after every static made while the tests ran, the list of release
// handlers included; its project must still be announced to them. The
// verdict can only come from here: a failure ends the process with a
// failing status.
struct ProjectFreedAtExit
{
    // With no project held it does nothing, so a run that selects other test functions still ends
    // normally. Otherwise it first makes sure that the handler is alive, then frees the project
    // and looks at the count.
    ~ProjectFreedAtExit()
    {
        if (!project)
            return;
        // The handler's copy of releases lives as long as the handler does.
        if (releases.use_count() < 2)
            fail("the release handlers were destroyed before the last project");
        // The project's destructor runs inside this call, so the handler has already raised the
        // count when the next line reads it.
        project.reset();
        if (*releases != 1)
            fail("the last project was not announced to the release handlers");
    }
    // The test's own exit status is settled by now, and calling exit() again from a static
    // destructor is undefined. _Exit ends the process at once with the failing status and runs no
    // further destructors.
    [[noreturn]] static void fail(const char* what)
    {
        std::fprintf(stderr, "FAIL!  : after main(): %s\n", what);
        std::_Exit(EXIT_FAILURE);
    }

    // Null until projectFreedAtExitIsAnnounced fills it.
    std::unique_ptr<ExamProject> project;
    // Shared with the lambda registered as release handler: two owners while the handler exists,
    // one after it was destroyed. The count itself stays readable in both cases.
    std::shared_ptr<int> releases;
};
ProjectFreedAtExit freedAtExit;
} // namespace

class TestExamTree : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared here. A slot whose name ends in _data is not
    // a test but fills the table for the slot of the same name without that ending.
    void newQuestionDefaults();
    void newRootDefaults();
    void setterResetsAnswerKey();
    void positiveSetters_data();
    void positiveSetters();
    void questionParams();
    void canDragAccept();
    void recursiveCheck();
    void removeStoredRecords();
    void nodeTypeToString();
    void numbering();
    void moveBetweenParentsMovesOwnership();
    void delimitedProperty_data();
    void delimitedProperty();
    void clearEmptiesOwnedLists();
    void questionBaseRoot();
    // Has to stay last: the handler it registers counts each project announced from then on, while
    // the destructor of freedAtExit accepts exactly one. A later test that frees an ExamProject
    // would push the count past 1.
    void projectFreedAtExitIsAnnounced();
};

void TestExamTree::newQuestionDefaults()
{
    Question doc(true);
    QCOMPARE(doc.nodeType(), ExamNodeType::Question);
    QVERIFY(doc.trueAnswer().isEmpty());
    QCOMPARE(doc.numberOfVariants(), quint8(5));
    QCOMPARE(doc.numberOfBlocks(), quint8(1));
    QCOMPARE(doc.numerator(), 1.0);
    QCOMPARE(doc.denominator(), 1.0);
    QCOMPARE(doc.wrongRightLeadCoef(), 4.0);
    QVERIFY(doc.moveable());
    QVERIFY(!doc.ready());
    QCOMPARE(doc.header()->colonType(), HeaderFooterKind::Header);
    QCOMPARE(doc.footer()->colonType(), HeaderFooterKind::Footer);
    QVERIFY(!doc.guid().isNull());
    // The constructor's flag decides on the identity: true gives the question a GUID, false leaves
    // it null.
    QVERIFY(Question(false).guid().isNull());
}

void TestExamTree::newRootDefaults()
{
    ExamProject root(true);
    QCOMPARE(root.nodeType(), ExamNodeType::Container);
    QVERIFY(root.subjectInternalNumbering());
    QVERIFY(root.autoShowExamResult());
    QVERIFY(root.changed);
    QVERIFY(root.uploadExam == nullptr);
    // A new question made from the root's parameters must have a usable
    // denominator: the root starts with the values of a new question.
    Question fresh(false);
    DefaultQuestionParams fromDocument;
    // This call leaves moveable and questionDifficult as they are, so for those two the comparison
    // below is against the values of a default-constructed DefaultQuestionParams.
    fresh.getQuestionParams(fromDocument);
    QVERIFY(root.defaultQuestionParams == fromDocument);
    // Equality alone would also hold if both sides had a denominator of 0, so the number is
    // checked as well.
    QCOMPARE(root.defaultQuestionParams.denominator, 1.0);
}

void TestExamTree::setterResetsAnswerKey()
{
    Question doc(true);
    doc.setQuestionType(QuestionType::Choice);
    QVERIFY(doc.trueAnswer().isEmpty()); // answer type still none
    // Once both types are set, the key becomes one blank for each variant of each block: 5
    // variants * 1 block = 5.
    doc.setAnswerType(AnswerType::Alphabet);
    QCOMPARE(doc.trueAnswer(), QString(5, QLatin1Char(' ')));
    // 5 variants * 3 blocks = 15 blanks.
    doc.setNumberOfBlocks(3);
    QCOMPARE(doc.trueAnswer(), QString(15, QLatin1Char(' ')));
    // An equal value keeps a key already entered.
    doc.storeRawAnswers(QStringLiteral("A") + QString(14, QLatin1Char(' ')), QStringLiteral("x"));
    doc.setNumberOfBlocks(3);
    doc.setQuestionType(QuestionType::Choice);
    // A reset in either of the two calls above would have put a blank here.
    QCOMPARE(doc.trueAnswer().at(0), QLatin1Char('A'));
    // A different value does reset the key: 4 variants * 3 blocks = 12 blanks, and the A is gone.
    doc.setNumberOfVariants(4);
    QCOMPARE(doc.trueAnswer(), QString(12, QLatin1Char(' ')));
    QCOMPARE(doc.examinerAnswer(), QStringLiteral("x")); // not touched by the reset
    // With the question type back at None the key has length 0, not 12 blanks.
    doc.setQuestionType(QuestionType::None);
    QVERIFY(doc.trueAnswer().isEmpty());
}

void TestExamTree::positiveSetters_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    // Zero, negative values and NaN fall back to 1.0; other values are stored unchanged.
    QTest::newRow("zero") << 0.0 << 1.0;
    QTest::newRow("negative") << -2.0 << 1.0;
    QTest::newRow("half") << 0.5 << 0.5;
    // Comparisons with NaN are false, so a plain "value <= 0" test would let it through; this row
    // pins the fallback.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 1.0;
    QTest::newRow("large") << 1e9 << 1e9;
}

void TestExamTree::positiveSetters()
{
    QFETCH(double, value);
    QFETCH(double, stored);
    Question doc(true);
    doc.setNumerator(value);
    doc.setDenominator(value);
    QCOMPARE(doc.numerator(), stored);
    QCOMPARE(doc.denominator(), stored);
    DefaultQuestionParams params;
    // The params fields take the raw value, so the fallback has to happen in setQuestionParams:
    // for the second row -2.0 goes in and 1.0 has to come out.
    params.numerator = value;
    params.denominator = value;
    doc.setQuestionParams(params);
    QCOMPARE(doc.numerator(), stored);
    QCOMPARE(doc.denominator(), stored);
}

void TestExamTree::questionParams()
{
    Question doc(true);
    doc.setQuestionType(QuestionType::Matching);
    doc.setAnswerType(AnswerType::Digit);
    doc.setMoveable(false);
    doc.setQuestionDifficult(QuestionDifficulty::Difficult);
    DefaultQuestionParams params;
    // Both fields are set to differ from the question's own values, so a copy in either direction
    // would be noticed.
    params.moveable = true;
    params.questionDifficult = QuestionDifficulty::Easy;
    doc.getQuestionParams(params);
    QVERIFY(params.moveable); // left as the record held it
    QCOMPARE(params.questionDifficult, QuestionDifficulty::Easy);
    QCOMPARE(params.questionType, QuestionType::Matching);
    QCOMPARE(params.answerType, AnswerType::Digit);

    params.numberOfVariants = 4;
    params.numberOfBlocks = 2;
    // The text is already 4 * 2 = 8 characters long. Only a real reset, not a mere change of
    // length, can turn it into blanks.
    doc.storeRawAnswers(QStringLiteral("1   2   "), QString());
    doc.setQuestionParams(params);
    QCOMPARE(doc.trueAnswer(), QString(8, QLatin1Char(' '))); // always reset
    // Neither direction carries moveable or the difficulty: the question keeps false and Difficult
    // although params holds true and Easy.
    QVERIFY(!doc.moveable());
    QCOMPARE(doc.questionDifficult(), QuestionDifficulty::Difficult);
}

void TestExamTree::canDragAccept()
{
    // The tree is base > folder > nested > question, with other beside folder. In the checks below
    // the object called is the drop target and the argument is the dragged node.
    QuestionBase base(QStringLiteral("/x/Biology.tqqbf"), nullptr);
    auto* folder = base.addNew<ExamContainer>();
    auto* nested = folder->addNew<ExamContainer>();
    auto* question = nested->addNew<Question>();
    auto* other = base.addNew<ExamContainer>();

    QVERIFY(!folder->canDragAccept(folder));  // onto itself
    // Accepting this would make folder a child of its own descendant and cut the two off from the
    // root in a cycle.
    QVERIFY(!nested->canDragAccept(folder));  // onto a descendant
    QVERIFY(!base.canDragAccept(question));   // question onto the base root
    QVERIFY(!question->canDragAccept(other)); // a question accepts nothing
    QVERIFY(other->canDragAccept(question));
    // Already being somewhere below the target is no obstacle: question may move up from nested to
    // folder.
    QVERIFY(folder->canDragAccept(question));
    QVERIFY(base.canDragAccept(nested));
    QVERIFY(other->canDragAccept(folder));

    ExamProject project(true);
    auto* subject = project.addNew<ExamContainer>();
    auto* projectQuestion = subject->addNew<Question>();
    QVERIFY(project.canDragAccept(projectQuestion)); // only the base root refuses questions
}

void TestExamTree::recursiveCheck()
{
    ExamProject project(true);
    auto* subject = project.addNew<ExamContainer>();
    auto* question = subject->addNew<Question>();
    project.doRecursiveCheck(true);
    QVERIFY(project.checked() && subject->checked() && question->checked());
    // Starts in the middle of the tree: the new state goes down to the question but not up, so the
    // project stays checked although nothing below it is.
    subject->doRecursiveCheck(false);
    QVERIFY(project.checked() && !subject->checked() && !question->checked());
}

void TestExamTree::removeStoredRecords()
{
    QuestionBase base(QStringLiteral("b.tqqbf"), nullptr);
    auto* top = base.addNew<ExamContainer>();
    top->setClusterIndex(10);
    auto* inner1 = top->addNew<ExamContainer>();
    inner1->setClusterIndex(11);
    auto* q1 = inner1->addNew<Question>();
    q1->setClusterIndex(12);
    auto* inner2 = top->addNew<ExamContainer>();
    inner2->setClusterIndex(13);
    auto* q2 = inner2->addNew<Question>();
    q2->setClusterIndex(14);
    inner2->addNew<Question>(); // never stored: cluster 0 is the base's own
    // A plain node (only a crafted base holds one) has no record: its index
    // may be another record's.
    inner2->addNew<ExamNode>()->setClusterIndex(13);
    // add returns a raw pointer to the entry that the list now owns, which allows the cluster to
    // be set afterwards.
    auto* file = top->files.add(std::make_unique<ExamFile>(FileChangedHandler()));
    file->fileClusterIndex = 99;
    inner2->files.add(std::make_unique<ExamFile>(FileChangedHandler()))->fileClusterIndex = 98;
    top->files.add(std::make_unique<ExamFile>(FileChangedHandler())); // never stored

    RecordingStore store;
    // Each node releases its own record, then its attached files, then its children in order: 10
    // and 99 for top, 11 and 12 for the first inner folder, 13, 98 and 14 for the second. Index 0
    // is skipped for the question and the file alike. The plain node shares 13 with inner2, so
    // releasing it would list 13 twice.
    top->removeStoredRecords(store);
    // A folder's attached files go with it.
    QCOMPARE(store.released, (QList<quint32>{10, 99, 11, 12, 13, 98, 14}));
}

void TestExamTree::nodeTypeToString()
{
    QCOMPARE(ExamNode::nodeTypeToString(ExamNodeType::Container), QStringLiteral("container"));
    // Question is written as "document", so code that compares this text must not expect
    // "question".
    QCOMPARE(ExamNode::nodeTypeToString(ExamNodeType::Question), QStringLiteral("document"));
    QCOMPARE(ExamNode::nodeTypeToString(ExamNodeType::None), QStringLiteral("none"));
    // A value outside the three above gives the same text as None.
    QCOMPARE(ExamNode::nodeTypeToString(ExamNodeType(7)), QStringLiteral("none"));
}

void TestExamTree::numbering()
{
    ExamProject project(true);
    auto* first = project.addNew<ExamContainer>();
    auto* second = project.addNew<ExamContainer>();
    for (int i = 0; i < 3; ++i)
        first->addNew<Question>();
    for (int i = 0; i < 2; ++i)
        second->addNew<Question>();
    first->setName(QStringLiteral("Maths"));
    // Lists the questions of both subjects in tree order: indexes 0 to 2 belong to first, 3 and 4
    // to second. It reads the tree anew at each call.
    auto names = [&] {
        QStringList out;
        for (auto* subject : {first, second})
            for (const auto& node : subject->nodes)
                out << node->name();
        return out;
    };
    // Internal numbering is on in a new project, so the count starts again at 1 in the second
    // subject.
    project.makeNumbering(true);
    QCOMPARE(names(), (QStringList{"1", "2", "3", "1", "2"}));
    // A changed value renumbers at once, without a call of makeNumbering, and the count now runs
    // on across subjects.
    project.setSubjectInternalNumbering(false);
    QCOMPARE(names(), (QStringList{"1", "2", "3", "4", "5"}));
    second->nodes[0]->setName(QStringLiteral("x"));
    project.setSubjectInternalNumbering(false); // unchanged value: no renumbering
    // Index 3 is the renamed question; a renumbering would have turned it back into 4.
    QCOMPARE(names().at(3), QStringLiteral("x"));
    // Numbering overwrites names that were set by hand: the x becomes 1 here.
    project.setSubjectInternalNumbering(true);
    QCOMPARE(names(), (QStringList{"1", "2", "3", "1", "2"}));
    // Only the questions are numbered; a subject keeps its name.
    QCOMPARE(first->name(), QStringLiteral("Maths"));
}

void TestExamTree::moveBetweenParentsMovesOwnership()
{
    ExamProject project(true);
    auto* from = project.addNew<ExamContainer>();
    auto* to = project.addNew<ExamContainer>();
    auto* question = from->addNew<Question>();
    QCOMPARE(question->parent(), from);
    // extract takes the node out without destroying it and append takes it over, so the raw
    // pointer in question still refers to the same object afterwards.
    to->append(from->extract(question));
    QCOMPARE(from->nodes.count(), 0);
    QCOMPARE(to->nodes.count(), 1);
    QCOMPARE(question->parent(), to);
    QCOMPARE(to->nodes[0], question);
    // The old list is really empty, and indexing past its end throws instead of reading stray
    // memory.
    QVERIFY_THROWS_EXCEPTION(ArgumentOutOfRangeError, from->nodes[0]);
}

void TestExamTree::delimitedProperty_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringList{"A", "B"} << "Group { A,B }";
    QTest::newRow("blank inside") << QStringList{"Class 1", "2"} << "Group { \"Class 1\",2 }";
    // A quote inside a quoted value is doubled: say "hi" becomes "say ""hi""". The value with the
    // comma is quoted so that the comma does not read as a separator.
    QTest::newRow("comma and quote")
        << QStringList{"a,b", "say \"hi\""} << "Group { \"a,b\",\"say \"\"hi\"\"\" }";
    // Without values the blanks on both sides of the empty list remain, hence two in a row.
    QTest::newRow("none") << QStringList{} << "Group {  }";
    // The quotes are what tells one empty value from no value at all in the row above.
    QTest::newRow("one empty") << QStringList{""} << "Group { \"\" }";
    // The tab makes the value quoted but is itself written unchanged.
    QTest::newRow("control character") << QStringList{"a\tb"} << "Group { \"a\tb\" }";
}

void TestExamTree::delimitedProperty()
{
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    ExamProperty property(QStringLiteral("Group"));
    property.strings = values;
    QCOMPARE(property.getDelimited(), expected);
}

void TestExamTree::clearEmptiesOwnedLists()
{
    ExamProject project(true);
    const QUuid guid = project.guid();
    project.addNew<ExamContainer>()->addNew<Question>();
    project.examProperties()->values.add(std::make_unique<ExamProperty>(QStringLiteral("Name")));
    project.examAdvert()->pages.add(std::make_unique<Page>());
    // This and the next two lines move the fields away from what clear() has to leave, so that its
    // effect shows.
    project.setSubjectInternalNumbering(false);
    project.changed = false;
    project.fileName = QStringLiteral("/tmp/a.tqproj");
    // Besides emptying the lists, clear(false) leaves the project marked as changed, without a
    // file name and with a null GUID.
    project.clear(false);
    QCOMPARE(project.nodes.count(), 0);
    QCOMPARE(project.examProperties()->values.count(), 0);
    QCOMPARE(project.examAdvert()->pages.count(), 0);
    QVERIFY(project.subjectInternalNumbering());
    QVERIFY(project.changed);
    QVERIFY(project.fileName.isEmpty());
    QVERIFY(project.guid().isNull());
    QVERIFY(guid != project.guid());
}

void TestExamTree::questionBaseRoot()
{
    auto store = std::make_unique<RecordingStore>();
    // Taken before the move, because store is null once the base owns the object.
    auto* raw = store.get();
    QuestionBase base(QStringLiteral("/data/My.Biology.tqqbf"), std::move(store));
    // The folder and only the last extension are removed, so a dot inside the name survives.
    QCOMPARE(base.name(), QStringLiteral("My.Biology"));
    QVERIFY(base.guid().isNull());
    QCOMPARE(base.baseFileSystem.get(), raw);
    QCOMPARE(base.nodeType(), ExamNodeType::Container);
}

void TestExamTree::projectFreedAtExitIsAnnounced()
{
    // Staged here, checked by freedAtExit when the program ends.
    freedAtExit.releases = std::make_shared<int>(0);
    // The lambda captures a copy of the shared pointer, which makes the second owner that the
    // destructor of freedAtExit looks for.
    addProjectReleaseHandler(
        [releases = freedAtExit.releases](const ExamProject&) { ++*releases; });
    // Held by the static object, because a local project would be freed and counted at the end of
    // this slot, long before the program ends.
    freedAtExit.project = std::make_unique<ExamProject>(true);
}

QTEST_GUILESS_MAIN(TestExamTree)
#include "tst_examtree.moc"
