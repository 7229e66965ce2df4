#include "ExamTree.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {
class RecordingStore : public TClusterStore
{
public:
    void WriteStream(const QByteArray&, quint32) override {}
    QByteArray ReadStream(quint32) override { return {}; }
    void Deletecluster_UnState(quint32 index) override { released << index; }
    void ClearGarbageTail() override {}
    quint32 FreeClusterIndex() override { return 0; }
    QList<quint32> released;
};
} // namespace

class TestExamTree : public QObject
{
    Q_OBJECT
private slots:
    void newDocumentDefaults();
    void newRootDefaults();
    void setterResetsAnswerKey();
    void positiveSetters_data();
    void positiveSetters();
    void documentParams();
    void canDragAccept();
    void recursiveCheck();
    void removeDataBaseResource();
    void nodeTypeToString();
    void numbering();
    void moveBetweenParentsMovesOwnership();
    void delimitedProperty_data();
    void delimitedProperty();
    void clearEmptiesOwnedLists();
    void questionBaseRoot();
};

void TestExamTree::newDocumentDefaults()
{
    TExamDocument doc(true);
    QCOMPARE(doc.NodeType(), entDocument);
    QVERIFY(doc.TrueAnswer().isEmpty());
    QCOMPARE(doc.NumberOfVariants(), quint8(5));
    QCOMPARE(doc.NumberOfBloks(), quint8(1));
    QCOMPARE(doc.Numerator(), 1.0);
    QCOMPARE(doc.Denominator(), 1.0);
    QCOMPARE(doc.WrongRightLeadCoef(), 4.0);
    QVERIFY(doc.Moveable());
    QVERIFY(!doc.Ready());
    QCOMPARE(doc.Header()->ColonType(), ctHeader);
    QCOMPARE(doc.Footer()->ColonType(), ctFooter);
    QVERIFY(!doc.GUID().isNull());
    QVERIFY(TExamDocument(false).GUID().isNull());
}

void TestExamTree::newRootDefaults()
{
    TExamTreeBase root(true);
    QCOMPARE(root.NodeType(), entContainer);
    QVERIFY(root.SubjectInternalNumbering());
    QVERIFY(root.AutoShowExamResult());
    QVERIFY(root.Changed);
    QVERIFY(root.UploadExam == nullptr);
    // A new question made from the root's parameters must have a usable
    // denominator: the root starts with the values of a new question.
    TExamDocument fresh(false);
    TDefaultDocumentParams fromDocument;
    fresh.GetDocumentParams(fromDocument);
    QVERIFY(root.DefaultDocumentParams == fromDocument);
    QCOMPARE(root.DefaultDocumentParams.Denominator, 1.0);
}

void TestExamTree::setterResetsAnswerKey()
{
    TExamDocument doc(true);
    doc.SetQuestionType(qtChoice);
    QVERIFY(doc.TrueAnswer().isEmpty()); // answer type still none
    doc.SetAnswerType(atAlphabet);
    QCOMPARE(doc.TrueAnswer(), QString(5, QLatin1Char(' ')));
    doc.SetNumberOfBloks(3);
    QCOMPARE(doc.TrueAnswer(), QString(15, QLatin1Char(' ')));
    // An equal value keeps a key already entered.
    doc.StoreRawAnswers(QStringLiteral("A") + QString(14, QLatin1Char(' ')), QStringLiteral("x"));
    doc.SetNumberOfBloks(3);
    doc.SetQuestionType(qtChoice);
    QCOMPARE(doc.TrueAnswer().at(0), QLatin1Char('A'));
    doc.SetNumberOfVariants(4);
    QCOMPARE(doc.TrueAnswer(), QString(12, QLatin1Char(' ')));
    QCOMPARE(doc.ExaminerAnswer(), QStringLiteral("x")); // not touched by the reset
    doc.SetQuestionType(qtNone);
    QVERIFY(doc.TrueAnswer().isEmpty());
}

void TestExamTree::positiveSetters_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    QTest::newRow("zero") << 0.0 << 1.0;
    QTest::newRow("negative") << -2.0 << 1.0;
    QTest::newRow("half") << 0.5 << 0.5;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 1.0;
    QTest::newRow("large") << 1e9 << 1e9;
}

void TestExamTree::positiveSetters()
{
    QFETCH(double, value);
    QFETCH(double, stored);
    TExamDocument doc(true);
    doc.SetNumerator(value);
    doc.SetDenominator(value);
    QCOMPARE(doc.Numerator(), stored);
    QCOMPARE(doc.Denominator(), stored);
    TDefaultDocumentParams params;
    params.Numerator = value;
    params.Denominator = value;
    doc.SetDocumentParams(params);
    QCOMPARE(doc.Numerator(), stored);
    QCOMPARE(doc.Denominator(), stored);
}

void TestExamTree::documentParams()
{
    TExamDocument doc(true);
    doc.SetQuestionType(qtMatching);
    doc.SetAnswerType(atDigit);
    doc.SetMoveable(false);
    doc.SetQuestionDifficult(qdDifficult);
    TDefaultDocumentParams params;
    params.Moveable = true;
    params.QuestionDifficult = qdEasy;
    doc.GetDocumentParams(params);
    QVERIFY(params.Moveable); // left as the record held it
    QCOMPARE(params.QuestionDifficult, qdEasy);
    QCOMPARE(params.QuestionType, qtMatching);
    QCOMPARE(params.AnswerType, atDigit);

    params.NumberOfVariants = 4;
    params.NumberOfBloks = 2;
    doc.StoreRawAnswers(QStringLiteral("1   2   "), QString());
    doc.SetDocumentParams(params);
    QCOMPARE(doc.TrueAnswer(), QString(8, QLatin1Char(' '))); // always reset
    QVERIFY(!doc.Moveable());
    QCOMPARE(doc.QuestionDifficult(), qdDifficult);
}

void TestExamTree::canDragAccept()
{
    TExamDataBase base(QStringLiteral("/x/Biology.tqqbf"), nullptr);
    auto* folder = base.AddNew<TExamContainer>();
    auto* nested = folder->AddNew<TExamContainer>();
    auto* question = nested->AddNew<TExamDocument>();
    auto* other = base.AddNew<TExamContainer>();

    QVERIFY(!folder->CanDragAccept(folder));  // onto itself
    QVERIFY(!nested->CanDragAccept(folder));  // onto a descendant
    QVERIFY(!base.CanDragAccept(question));   // question onto the base root
    QVERIFY(!question->CanDragAccept(other)); // a question accepts nothing
    QVERIFY(other->CanDragAccept(question));
    QVERIFY(folder->CanDragAccept(question));
    QVERIFY(base.CanDragAccept(nested));
    QVERIFY(other->CanDragAccept(folder));

    TExamTreeBase project(true);
    auto* subject = project.AddNew<TExamContainer>();
    auto* projectQuestion = subject->AddNew<TExamDocument>();
    QVERIFY(project.CanDragAccept(projectQuestion)); // only the base root refuses questions
}

void TestExamTree::recursiveCheck()
{
    TExamTreeBase project(true);
    auto* subject = project.AddNew<TExamContainer>();
    auto* question = subject->AddNew<TExamDocument>();
    project.DoRecursiveCheck(true);
    QVERIFY(project.Checked() && subject->Checked() && question->Checked());
    subject->DoRecursiveCheck(false);
    QVERIFY(project.Checked() && !subject->Checked() && !question->Checked());
}

void TestExamTree::removeDataBaseResource()
{
    TExamDataBase base(QStringLiteral("b.tqqbf"), nullptr);
    auto* top = base.AddNew<TExamContainer>();
    top->SetClusterIndex(10);
    auto* inner1 = top->AddNew<TExamContainer>();
    inner1->SetClusterIndex(11);
    auto* q1 = inner1->AddNew<TExamDocument>();
    q1->SetClusterIndex(12);
    auto* inner2 = top->AddNew<TExamContainer>();
    inner2->SetClusterIndex(13);
    auto* q2 = inner2->AddNew<TExamDocument>();
    q2->SetClusterIndex(14);
    auto* file = top->Files.Add(std::make_unique<TExamFile>(TOnFileChangedEvent()));
    file->FileClusterIndex = 99;

    RecordingStore store;
    top->RemoveDataBaseResource(store);
    QCOMPARE(store.released, (QList<quint32>{10, 11, 12, 13, 14})); // files' chains stay
}

void TestExamTree::nodeTypeToString()
{
    QCOMPARE(TExamNode::NodeTypeToString(entContainer), QStringLiteral("container"));
    QCOMPARE(TExamNode::NodeTypeToString(entDocument), QStringLiteral("document"));
    QCOMPARE(TExamNode::NodeTypeToString(entNone), QStringLiteral("none"));
    QCOMPARE(TExamNode::NodeTypeToString(TExamNodeType(7)), QStringLiteral("none"));
}

void TestExamTree::numbering()
{
    TExamTreeBase project(true);
    auto* first = project.AddNew<TExamContainer>();
    auto* second = project.AddNew<TExamContainer>();
    for (int i = 0; i < 3; ++i)
        first->AddNew<TExamDocument>();
    for (int i = 0; i < 2; ++i)
        second->AddNew<TExamDocument>();
    first->SetName(QStringLiteral("Maths"));
    auto names = [&] {
        QStringList out;
        for (auto* subject : {first, second})
            for (const auto& node : subject->Nodes)
                out << node->Name();
        return out;
    };
    project.MakeNumbering(true);
    QCOMPARE(names(), (QStringList{"1", "2", "3", "1", "2"}));
    project.SetSubjectInternalNumbering(false);
    QCOMPARE(names(), (QStringList{"1", "2", "3", "4", "5"}));
    second->Nodes[0]->SetName(QStringLiteral("x"));
    project.SetSubjectInternalNumbering(false); // unchanged value: no renumbering
    QCOMPARE(names().at(3), QStringLiteral("x"));
    project.SetSubjectInternalNumbering(true);
    QCOMPARE(names(), (QStringList{"1", "2", "3", "1", "2"}));
    QCOMPARE(first->Name(), QStringLiteral("Maths"));
}

void TestExamTree::moveBetweenParentsMovesOwnership()
{
    TExamTreeBase project(true);
    auto* from = project.AddNew<TExamContainer>();
    auto* to = project.AddNew<TExamContainer>();
    auto* question = from->AddNew<TExamDocument>();
    QCOMPARE(question->Parent(), from);
    to->Append(from->Extract(question));
    QCOMPARE(from->Nodes.Count(), 0);
    QCOMPARE(to->Nodes.Count(), 1);
    QCOMPARE(question->Parent(), to);
    QCOMPARE(to->Nodes[0], question);
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, from->Nodes[0]);
}

void TestExamTree::delimitedProperty_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringList{"A", "B"} << "Group { A,B }";
    QTest::newRow("blank inside") << QStringList{"Class 1", "2"} << "Group { \"Class 1\",2 }";
    QTest::newRow("comma and quote")
        << QStringList{"a,b", "say \"hi\""} << "Group { \"a,b\",\"say \"\"hi\"\"\" }";
    QTest::newRow("none") << QStringList{} << "Group {  }";
    QTest::newRow("one empty") << QStringList{""} << "Group { \"\" }";
    QTest::newRow("control character") << QStringList{"a\tb"} << "Group { \"a\tb\" }";
}

void TestExamTree::delimitedProperty()
{
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    TExamProperty property(QStringLiteral("Group"));
    property.Strings = values;
    QCOMPARE(property.GetDelimited(), expected);
}

void TestExamTree::clearEmptiesOwnedLists()
{
    TExamTreeBase project(true);
    const QUuid guid = project.GUID();
    project.AddNew<TExamContainer>()->AddNew<TExamDocument>();
    project.ExamProperties()->Values.Add(std::make_unique<TExamProperty>(QStringLiteral("Name")));
    project.ExamAdvert()->Pages.Add(std::make_unique<TPage>());
    project.SetSubjectInternalNumbering(false);
    project.Changed = false;
    project.FileName = QStringLiteral("/tmp/a.tqproj");
    project.Clear(false);
    QCOMPARE(project.Nodes.Count(), 0);
    QCOMPARE(project.ExamProperties()->Values.Count(), 0);
    QCOMPARE(project.ExamAdvert()->Pages.Count(), 0);
    QVERIFY(project.SubjectInternalNumbering());
    QVERIFY(project.Changed);
    QVERIFY(project.FileName.isEmpty());
    QVERIFY(project.GUID().isNull());
    QVERIFY(guid != project.GUID());
}

void TestExamTree::questionBaseRoot()
{
    auto store = std::make_unique<RecordingStore>();
    auto* raw = store.get();
    TExamDataBase base(QStringLiteral("/data/My.Biology.tqqbf"), std::move(store));
    QCOMPARE(base.Name(), QStringLiteral("My.Biology"));
    QVERIFY(base.GUID().isNull());
    QCOMPARE(base.BaseFileSystem.get(), raw);
    QCOMPARE(base.NodeType(), entContainer);
}

QTEST_GUILESS_MAIN(TestExamTree)
#include "tst_examtree.moc"
