#include "ExamTree.h"

#include <QtTest>

namespace {

// A question complete for publishing: a choice grid with a key and one page.
TExamDocument* addQuestion(TExamContainer& subject, const QString& name)
{
    auto* doc = subject.AddNew<TExamDocument>();
    doc->SetName(name);
    doc->SetQuestionType(qtChoice);
    doc->SetAnswerType(atAlphabet);
    doc->SetDescriptionForm(dfHorizontal);
    doc->SetAnswer(QStringLiteral("A    "));
    doc->Body()->Pages.Add(std::make_unique<TPage>());
    return doc;
}

QStringList names(const TExamContainer& container)
{
    QStringList out;
    for (const auto& node : container.Nodes)
        out << node->Name();
    return out;
}

} // namespace

class TestPreparation : public QObject
{
    Q_OBJECT
private slots:
    void keyIdentifier_data();
    void keyIdentifier();
    void readyForUse_data();
    void readyForUse();
    void uploadAble_data();
    void uploadAble();
    void mixingMovesOnlyMoveableQuestions();
    void mixingLeavesOtherContainersAlone();
    void mixingTheProjectRenumbers();
    void nestedNumbering();
    void ordersAndAnswerable();
    void checkEqualIdentifiers();
    void buildCheckedDocuments();
    void uniqueTemplatesAndGuids();
    void copyFromBaseQuestion();
};

void TestPreparation::keyIdentifier_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("moveable");
    QTest::addColumn<int>("difficulty");
    QTest::addColumn<QString>("key");

    QTest::newRow("horizontal") << int(dfHorizontal) << true << int(qdModerate) << "1.1.1.5.1.1.2";
    QTest::newRow("vertical shares it")
        << int(dfVertical) << true << int(qdModerate) << "1.1.1.5.1.1.2";
    QTest::newRow("no grid form") << int(dfNone) << true << int(qdModerate) << "1.1.0.5.1.1.2";
    QTest::newRow("fixed, very difficult")
        << int(dfVertical) << false << int(qdVeryDifficult) << "1.1.1.5.1.0.4";
}

void TestPreparation::keyIdentifier()
{
    QFETCH(int, form);
    QFETCH(bool, moveable);
    QFETCH(int, difficulty);

    TExamDocument doc(true);
    doc.SetQuestionType(qtChoice);
    doc.SetAnswerType(atAlphabet);
    doc.SetDescriptionForm(TDescriptionForm(form));
    doc.SetMoveable(moveable);
    doc.SetQuestionDifficult(TQuestionDifficult(difficulty));
    doc.SetNumerator(7); // scoring values take no part
    QTEST(doc.GetKeyIdentifier(), "key");

    doc.SetQuestionType(qtMatching);
    doc.SetAnswerType(atDigit);
    doc.SetNumberOfVariants(11);
    doc.SetNumberOfBloks(9);
    QVERIFY(doc.GetKeyIdentifier().startsWith(QStringLiteral("2.2.")));
    QVERIFY(doc.GetKeyIdentifier().contains(QStringLiteral(".11.9.")));
}

void TestPreparation::readyForUse_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asBase");
    QTest::addColumn<bool>("asProject");

    QTest::newRow("complete") << "" << true << true;
    QTest::newRow("no pages") << "pages" << true << false;
    QTest::newRow("blank key") << "key" << false << false;
    QTest::newRow("no grid form") << "form" << false << false;
    QTest::newRow("no variants") << "variants" << false << false;
    QTest::newRow("no answer type") << "answerType" << false << false;
}

void TestPreparation::readyForUse()
{
    QFETCH(QString, change);

    TExamContainer subject(true);
    TExamDocument* doc = addQuestion(subject, QStringLiteral("1"));
    if (change == u"pages")
        doc->Body()->Clear();
    else if (change == u"key")
        doc->SetAnswer(QStringLiteral("     "));
    else if (change == u"form")
        doc->SetDescriptionForm(dfNone);
    else if (change == u"variants")
        doc->StoreRaw(qtChoice, qdVeryEasy, atAlphabet, dfHorizontal, 0, 1);
    else if (change == u"answerType")
        doc->StoreRaw(qtChoice, qdVeryEasy, atNone, dfHorizontal, 5, 1);

    QTEST(doc->IsReadyForUse(true), "asBase");
    QTEST(doc->IsReadyForUse(false), "asProject");
}

void TestPreparation::uploadAble_data()
{
    // One word per subject: 'q' a complete question, 'p' one without
    // pages, 'k' one whose key holds only blanks.
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("subjectIndex");
    QTest::addColumn<int>("questionIndex");

    QTest::newRow("complete") << QStringList{"qq", "q"} << int(eusOk) << 0 << 0;
    QTest::newRow("no subjects") << QStringList{} << int(eusEmpty) << 0 << 0;
    QTest::newRow("empty second subject")
        << QStringList{"qq", ""} << int(eusEmptySubject) << 2 << 0;
    QTest::newRow("first problem wins") << QStringList{"qp", ""} << int(eusEmptyQuestion) << 1 << 2;
    QTest::newRow("blank key") << QStringList{"q", "qqk"} << int(eusEmptyAnswer) << 2 << 3;
    QTest::newRow("pages checked before the key")
        << QStringList{"q", "pk"} << int(eusEmptyQuestion) << 2 << 1;
}

void TestPreparation::uploadAble()
{
    QFETCH(QStringList, layout);
    QFETCH(int, subjectIndex);
    QFETCH(int, questionIndex);

    TExamTreeBase project(true);
    for (const QString& questions : layout) {
        auto* subject = project.AddNew<TExamContainer>();
        subject->SetName(QStringLiteral("S%1").arg(project.Nodes.Count()));
        for (QChar kind : questions) {
            TExamDocument* doc =
                addQuestion(*subject, QStringLiteral("Q%1").arg(subject->Nodes.Count() + 1));
            if (kind == u'p')
                doc->Body()->Clear();
            else if (kind == u'k')
                doc->SetAnswer(QStringLiteral("     "));
        }
    }

    const TExamUploadAbleError error = project.UploadAble();
    QTEST(int(error.State), "state");
    QCOMPARE(error.SubjectIndex, subjectIndex);
    QCOMPARE(error.QuestionIndex, questionIndex);
    QCOMPARE(error.SubjectName, subjectIndex ? QStringLiteral("S%1").arg(subjectIndex) : QString());
    QCOMPARE(error.QuestionName,
             questionIndex ? QStringLiteral("Q%1").arg(questionIndex) : QString());
}

void TestPreparation::mixingMovesOnlyMoveableQuestions()
{
    TExamContainer subject(true);
    subject.SetDoMix(true);
    for (int i = 1; i <= 5; ++i)
        addQuestion(subject, QString::number(i))->SetMoveable(i != 2 && i != 4);

    // Always drawing 0: [1 3 5] -> swap(2,0) [5 3 1] -> swap(1,0) [3 5 1].
    QList<int> bounds;
    subject.MakeMixer([&bounds](int bound) {
        bounds << bound;
        return 0;
    });
    QCOMPARE(bounds, (QList<int>{3, 2}));
    QCOMPARE(names(subject), (QStringList{"3", "2", "5", "4", "1"}));
    for (const auto& node : subject.Nodes)
        QCOMPARE(node->Parent(), &subject);

    // Drawing the last index each time keeps the order.
    subject.MakeMixer([](int bound) { return bound - 1; });
    QCOMPARE(names(subject), (QStringList{"3", "2", "5", "4", "1"}));
}

void TestPreparation::mixingLeavesOtherContainersAlone()
{
    const auto neverDraw = [](int) -> int {
        QTest::qFail("no draw expected", __FILE__, __LINE__);
        return 0;
    };
    TExamContainer notMixed(true);
    for (int i = 1; i <= 3; ++i)
        addQuestion(notMixed, QString::number(i));
    notMixed.MakeMixer(neverDraw);
    QCOMPARE(names(notMixed), (QStringList{"1", "2", "3"}));

    TExamContainer oneMoveable(true);
    oneMoveable.SetDoMix(true);
    for (int i = 1; i <= 3; ++i)
        addQuestion(oneMoveable, QString::number(i))->SetMoveable(i == 2);
    oneMoveable.MakeMixer(neverDraw);
    QCOMPARE(names(oneMoveable), (QStringList{"1", "2", "3"}));
}

void TestPreparation::mixingTheProjectRenumbers()
{
    TExamTreeBase project(true);
    project.SetDoMix(true); // the root itself is never mixed
    auto* first = project.AddNew<TExamContainer>();
    auto* second = project.AddNew<TExamContainer>();
    first->SetDoMix(true);
    QList<TExamDocument*> firstQuestions;
    for (int i = 0; i < 3; ++i)
        firstQuestions << addQuestion(*first, QString());
    addQuestion(*second, QString());
    project.SetSubjectInternalNumbering(false);

    project.MakeMixer([](int) { return 0; });
    QCOMPARE(project.Nodes[0], first);
    // [a b c] -> swap(2,0) [c b a] -> swap(1,0) [b c a]
    QCOMPARE(first->Nodes[0], firstQuestions[1]);
    QCOMPARE(first->Nodes[1], firstQuestions[2]);
    QCOMPARE(names(*first), (QStringList{"1", "2", "3"}));
    QCOMPARE(names(*second), (QStringList{"4"}));
}

void TestPreparation::nestedNumbering()
{
    TExamTreeBase project(true);
    auto* subject = project.AddNew<TExamContainer>();
    addQuestion(*subject, QString());
    auto* nested = subject->AddNew<TExamContainer>();
    nested->SetName(QStringLiteral("folder"));
    addQuestion(*nested, QString());
    addQuestion(*nested, QString());
    addQuestion(*subject, QString());

    project.MakeNumbering(true);
    QCOMPARE(names(*subject), (QStringList{"1", "folder", "2"}));
    QCOMPARE(names(*nested), (QStringList{"1", "2"}));
    project.MakeNumbering(false);
    QCOMPARE(names(*subject), (QStringList{"1", "folder", "4"}));
    QCOMPARE(names(*nested), (QStringList{"2", "3"}));
}

void TestPreparation::ordersAndAnswerable()
{
    TExamTreeBase project(true);
    auto* loose = addQuestion(project, QString()); // not a subject
    loose->SetOrder(-7);
    auto* subject = project.AddNew<TExamContainer>();
    auto* nested = subject->AddNew<TExamContainer>();
    nested->SetOrder(-7);
    auto* deep = addQuestion(*nested, QString());
    auto* question = addQuestion(*subject, QString());

    project.SetOrdersRecursively();
    QCOMPARE(subject->Order(), 1);
    QCOMPARE(question->Order(), 1);
    QCOMPARE(loose->Order(), -7);
    QCOMPARE(nested->Order(), -7);

    project.MakeAnswerable();
    QVERIFY(question->Ready());
    QVERIFY(!loose->Ready());
    QVERIFY(!deep->Ready());
}

void TestPreparation::checkEqualIdentifiers()
{
    TExamContainer folder(true);
    auto* a = addQuestion(folder, QString());
    auto* b = addQuestion(folder, QString());
    auto* other = addQuestion(folder, QString());
    other->SetNumberOfBloks(2);
    auto* sameGridOtherScore = addQuestion(folder, QString());
    sameGridOtherScore->SetNumerator(5);
    other->SetChecked(true);

    a->DoCheckEqualIdentifiersInContainer(false, nullptr);
    QVERIFY(a->Checked());
    QVERIFY(b->Checked());
    QVERIFY(sameGridOtherScore->Checked());
    QVERIFY(!other->Checked());

    folder.DoCheckEqualIdentifiersInContainer(true, a); // a container: nothing
    QVERIFY(a->Checked());
    QVERIFY(!folder.Checked());
}

void TestPreparation::buildCheckedDocuments()
{
    TExamContainer base(true);
    auto* ready = addQuestion(base, QString());
    auto* unchecked = addQuestion(base, QString());
    auto* nested = base.AddNew<TExamContainer>();
    auto* withoutPages = addQuestion(*nested, QString());
    withoutPages->Body()->Clear();
    auto* notReady = addQuestion(*nested, QString());
    notReady->SetAnswer(QStringLiteral("     "));
    base.DoRecursiveCheck(true);
    unchecked->SetChecked(false);

    const QList<std::tuple<bool, bool, QList<TExamDocument*>>> cases{
        {false, false, {ready, withoutPages, notReady}},
        {true, true, {ready, withoutPages}},
        {true, false, {ready}},
    };
    for (const auto& [onlyReady, isBase, expected] : cases) {
        QList<TExamDocument*> list;
        base.BuildCheckedDocuments(list, onlyReady, isBase);
        QCOMPARE(list, expected);
    }
}

void TestPreparation::uniqueTemplatesAndGuids()
{
    TExamTreeBase project(true);
    auto* first = project.AddNew<TExamContainer>();
    auto* second = project.AddNew<TExamContainer>();
    auto* fixed = addQuestion(*first, QString());
    fixed->SetMoveable(false);
    fixed->SetQuestionDifficult(qdDifficult);
    auto* sameKey = addQuestion(*first, QString());
    sameKey->SetMoveable(false);
    sameKey->SetQuestionDifficult(qdDifficult);
    auto* matching = addQuestion(*first, QString());
    matching->SetQuestionType(qtMatching);
    addQuestion(*first->AddNew<TExamContainer>(), QString())->SetNumberOfBloks(3); // not direct
    auto* inSecond = addQuestion(*second, QString());

    const auto templates = first->GenerateUnicalDocuments();
    QCOMPARE(templates.size(), size_t(2));
    for (const TExamDocument* source : {fixed, matching}) {
        const auto found = templates.find(source->GetKeyIdentifier());
        QVERIFY(found != templates.end());
        const TExamDocument& made = *found->second;
        QCOMPARE(made.GetKeyIdentifier(), source->GetKeyIdentifier());
        QVERIFY(made.TrueAnswer().isEmpty());
        QVERIFY(made.GUID().isNull());
        QVERIFY(!made.Parent());
    }

    QVERIFY(!project.IsUnicalGUID(inSecond->GUID()));
    QVERIFY(!project.IsUnicalGUID(fixed->GUID()));
    QVERIFY(project.IsUnicalGUID(second->GUID()));
    QVERIFY(project.IsUnicalGUID(QUuid::createUuid()));
}

void TestPreparation::copyFromBaseQuestion()
{
    TExamContainer base(true);
    TExamDocument* source = addQuestion(base, QString());
    source->SetQuestionType(qtMatching);
    source->SetAnswerType(atDigit);
    source->SetDescriptionForm(dfVertical);
    source->SetNumberOfVariants(3);
    source->SetNumberOfBloks(2);
    source->SetMoveable(false);
    source->SetQuestionDifficult(qdVeryDifficult);
    source->SetAnswer(QStringLiteral("1.2 0 "));
    source->Body()->Pages.Add(std::make_unique<TPage>());
    source->Header()->SetColonType(ctFooter);

    // A project question made from the template of the same key keeps its
    // answer type, so its key is not reset and takes the base key.
    TExamDocument sameKey(true);
    sameKey.SetQuestionType(qtMatching);
    sameKey.SetAnswerType(atDigit);
    sameKey.SetNumberOfVariants(3);
    sameKey.SetNumberOfBloks(2);
    sameKey.CopyIdentifierParams(*source);
    sameKey.SetAnswer(source->TrueAnswer());
    sameKey.CopyDataFrom(*source);
    QCOMPARE(sameKey.GUID(), source->GUID());
    QCOMPARE(sameKey.GetKeyIdentifier(), source->GetKeyIdentifier());
    QCOMPARE(sameKey.DescriptionForm(), dfVertical);
    QCOMPARE(sameKey.Answer(), QStringLiteral("1.2 0 "));
    QCOMPARE(sameKey.Body()->Pages.Count(), 2);

    // Another answer type goes through its setter and resets the key.
    TExamDocument otherType(true);
    otherType.SetQuestionType(qtChoice);
    otherType.SetAnswerType(atAlphabet);
    otherType.CopyIdentifierParams(*source);
    QCOMPARE(otherType.AnswerType(), atDigit);
    QCOMPARE(otherType.TrueAnswer(), QStringLiteral("      "));

    source->ClearData();
    QVERIFY(source->Body()->Pages.IsEmpty());
    QCOMPARE(source->Header()->ColonType(), ctHeader);
    QCOMPARE(source->Footer()->ColonType(), ctFooter);
    QCOMPARE(source->Answer(), QStringLiteral("1.2 0 ")); // only the content goes
    QCOMPARE(sameKey.Body()->Pages.Count(), 2);
}

QTEST_APPLESS_MAIN(TestPreparation)
#include "tst_preparation.moc"
