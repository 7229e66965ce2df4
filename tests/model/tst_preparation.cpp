/*
 * Checks how an exam tree is prepared for use: the key built from a question's settings, the
 * readiness and upload checks, mixing, numbering, orders, and copying between questions. The tests
 * build small trees in memory through addQuestion, which gives a question that passes both
 * readiness checks, and then spoil or vary single properties so that a result can be traced to
 * them. Mixing takes its draws from a lambda instead of a random source, so the shuffled order is
 * fixed and can be worked out by hand. The slots share no state and can run in any order.
 */
#include "ExamTree.h"

#include <QtTest>

namespace {

// A question complete for publishing: a choice grid with a key and one page.
Question* addQuestion(ExamContainer& subject, const QString& name)
{
    // The container keeps the question and the returned pointer is for adjusting it, so it must
    // not be used after the container is gone.
    auto* doc = subject.addNew<Question>();
    doc->setName(name);
    doc->setQuestionType(QuestionType::Choice);
    doc->setAnswerType(AnswerType::Alphabet);
    doc->setDescriptionForm(DescriptionForm::Horizontal);
    // Set after the answer type, because a change of that type resets the key. The five characters
    // match the default grid of five variants and one block: A is marked in the block and the
    // blanks fill the rest.
    doc->setAnswer(QStringLiteral("A    "));
    doc->body()->pages.add(std::make_unique<Page>());
    return doc;
}

// Lists the direct children in their current order without descending, so a nested container shows
// up under its own name and its questions do not.
QStringList names(const ExamContainer& container)
{
    QStringList out;
    for (const auto& node : container.nodes)
        out << node->name();
    return out;
}

} // namespace

// Qt Test runs a slot ending in _data first and then its partner once per row, so the column names
// given there must match those in QFETCH and QTEST.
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
    void buildCheckedQuestions();
    void uniqueTemplatesAndGuids();
    void copyFromBaseQuestion();
};

void TestPreparation::keyIdentifier_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("moveable");
    QTest::addColumn<int>("difficulty");
    QTest::addColumn<QString>("key");

    // The parts of the key are question type, answer type, grid form, variants, blocks, moveable
    // and difficulty. Here that gives choice 1, alphabet 1, a form present 1, the default 5
    // variants and 1 block, moveable 1 and moderate 2.
    QTest::newRow("horizontal") << int(DescriptionForm::Horizontal) << true
                                << int(QuestionDifficulty::Moderate) << "1.1.1.5.1.1.2";
    // The form counts as present or absent, so horizontal and vertical questions get the same key
    // and fall under one template.
    QTest::newRow("vertical shares it") << int(DescriptionForm::Vertical) << true
                                        << int(QuestionDifficulty::Moderate) << "1.1.1.5.1.1.2";
    QTest::newRow("no grid form") << int(DescriptionForm::None) << true
                                  << int(QuestionDifficulty::Moderate) << "1.1.0.5.1.1.2";
    // Two parts change against the first row: moveable becomes 0 and the difficulty 4.
    QTest::newRow("fixed, very difficult")
        << int(DescriptionForm::Vertical) << false << int(QuestionDifficulty::VeryDifficult)
        << "1.1.1.5.1.0.4";
}

void TestPreparation::keyIdentifier()
{
    QFETCH(int, form);
    QFETCH(bool, moveable);
    QFETCH(int, difficulty);

    Question doc(true);
    doc.setQuestionType(QuestionType::Choice);
    doc.setAnswerType(AnswerType::Alphabet);
    doc.setDescriptionForm(DescriptionForm(form));
    doc.setMoveable(moveable);
    doc.setQuestionDifficult(QuestionDifficulty(difficulty));
    doc.setNumerator(7); // scoring values take no part
    // Compares with the key column of the current row and reports the row's name on a mismatch.
    QTEST(doc.getKeyIdentifier(), "key");

    doc.setQuestionType(QuestionType::Matching);
    doc.setAnswerType(AnswerType::Digit);
    // Unequal numbers, one with two digits, show that variants come before blocks and that the
    // parts are not padded or cut to one digit.
    doc.setNumberOfVariants(11);
    doc.setNumberOfBlocks(9);
    QVERIFY(doc.getKeyIdentifier().startsWith(QStringLiteral("2.2.")));
    QVERIFY(doc.getKeyIdentifier().contains(QStringLiteral(".11.9.")));
}

void TestPreparation::readyForUse_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asBase");
    QTest::addColumn<bool>("asProject");

    // The two flags are the expected results of isReadyForUse(true) and isReadyForUse(false). They
    // differ in the row without pages alone: a base question may lack them, a project question may
    // not.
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

    ExamContainer subject(true);
    Question* doc = addQuestion(subject, QStringLiteral("1"));
    // One branch spoils one property. The row "complete" matches none of them and leaves the
    // question as addQuestion made it. Zero variants and a missing answer type are put in through
    // storeRaw, which takes the whole set of grid values at once.
    if (change == u"pages")
        doc->body()->clear();
    else if (change == u"key")
        doc->setAnswer(QStringLiteral("     "));
    else if (change == u"form")
        doc->setDescriptionForm(DescriptionForm::None);
    else if (change == u"variants")
        doc->storeRaw(QuestionType::Choice, QuestionDifficulty::VeryEasy, AnswerType::Alphabet,
                      DescriptionForm::Horizontal, 0, 1);
    else if (change == u"answerType")
        doc->storeRaw(QuestionType::Choice, QuestionDifficulty::VeryEasy, AnswerType::None,
                      DescriptionForm::Horizontal, 5, 1);

    QTEST(doc->isReadyForUse(true), "asBase");
    QTEST(doc->isReadyForUse(false), "asProject");
}

void TestPreparation::uploadAble_data()
{
    // One word per subject: 'q' a complete question, 'p' one without
    // pages, 'k' one whose key holds only blanks; the word "!" is a complete
    // question directly under the root instead of a subject.
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("subjectIndex");
    QTest::addColumn<int>("questionIndex");

    // Positions count from 1, and 0 means that no subject or question is to blame, as in a layout
    // without a fault.
    QTest::newRow("complete") << QStringList{"qq", "q"} << int(UploadableState::Ok) << 0 << 0;
    QTest::newRow("no subjects") << QStringList{} << int(UploadableState::Empty) << 0 << 0;
    QTest::newRow("empty second subject")
        << QStringList{"qq", ""} << int(UploadableState::EmptySubject) << 2 << 0;
    // The search goes through the subjects in order and into their questions. The second question
    // of subject 1 is met before the empty subject 2, so the result is 1 and 2.
    QTest::newRow("first problem wins")
        << QStringList{"qp", ""} << int(UploadableState::EmptyQuestion) << 1 << 2;
    QTest::newRow("blank key") << QStringList{"q", "qqk"} << int(UploadableState::EmptyAnswer) << 2
                               << 3;
    // Question 1 has no pages and question 2 has a blank key. Were the keys of a subject checked
    // first, the result would name question 2 with EmptyAnswer.
    QTest::newRow("pages checked before the key")
        << QStringList{"q", "pk"} << int(UploadableState::EmptyQuestion) << 2 << 1;
    QTest::newRow("only a question under the root")
        << QStringList{"!"} << int(UploadableState::Empty) << 0 << 0;
    QTest::newRow("questions under the root, no subject")
        << QStringList{"!", "!"} << int(UploadableState::Empty) << 0 << 0;
    QTest::newRow("a question under the root beside a subject")
        << QStringList{"!", "q"} << int(UploadableState::Ok) << 0 << 0;
    // The subject index is the position among all children of the root, so the question in the
    // middle is counted and the empty subject is number 3, not 2.
    QTest::newRow("a question under the root beside an empty subject")
        << QStringList{"q", "!", ""} << int(UploadableState::EmptySubject) << 3 << 0;
}

void TestPreparation::uploadAble()
{
    QFETCH(QStringList, layout);
    QFETCH(int, subjectIndex);
    QFETCH(int, questionIndex);

    ExamProject project(true);
    for (const QString& questions : layout) {
        if (questions == u"!") {
            // The count is taken before the question is added, hence the plus one. For a subject
            // below, it is taken after addNew and needs none, so both names carry the position
            // from 1.
            addQuestion(project, QStringLiteral("R%1").arg(project.nodes.count() + 1));
            continue;
        }
        auto* subject = project.addNew<ExamContainer>();
        subject->setName(QStringLiteral("S%1").arg(project.nodes.count()));
        for (QChar kind : questions) {
            Question* doc =
                addQuestion(*subject, QStringLiteral("Q%1").arg(subject->nodes.count() + 1));
            if (kind == u'p')
                doc->body()->clear();
            else if (kind == u'k')
                doc->setAnswer(QStringLiteral("     "));
        }
    }

    const UploadableError error = project.uploadAble();
    QTEST(int(error.state), "state");
    QCOMPARE(error.subjectIndex, subjectIndex);
    QCOMPARE(error.questionIndex, questionIndex);
    // The names are built from the same positions that uploadAble reports, so this also proves
    // that index and name belong to the same node. With index 0 the name must be empty.
    QCOMPARE(error.subjectName, subjectIndex ? QStringLiteral("S%1").arg(subjectIndex) : QString());
    QCOMPARE(error.questionName,
             questionIndex ? QStringLiteral("Q%1").arg(questionIndex) : QString());
}

void TestPreparation::mixingMovesOnlyMoveableQuestions()
{
    ExamContainer subject(true);
    subject.setDoMix(true);
    // Questions 2 and 4 are fixed and must keep their places, while 1, 3 and 5 trade the places
    // between them.
    for (int i = 1; i <= 5; ++i)
        addQuestion(subject, QString::number(i))->setMoveable(i != 2 && i != 4);

    // Always drawing 0: [1 3 5] -> swap(2,0) [5 3 1] -> swap(1,0) [3 5 1].
    QList<int> bounds;
    // The lambda stands in for the random source: it gets an exclusive upper bound and returns an
    // index below it. Recording the bounds shows how many draws were made and over what range.
    subject.makeMixer([&bounds](int bound) {
        bounds << bound;
        return 0;
    });
    // Three moveable questions need two draws, with bounds 3 and 2, since the last one left has
    // nowhere to go. The extra parentheses keep the comma in the braces from splitting the macro's
    // arguments.
    QCOMPARE(bounds, (QList<int>{3, 2}));
    // The shuffled order 3, 5, 1 is laid back into places 1, 3 and 5, around the fixed 2 and 4.
    QCOMPARE(names(subject), (QStringList{"3", "2", "5", "4", "1"}));
    // Mixing moves nodes within the list, and they must still point to their container afterwards.
    for (const auto& node : subject.nodes)
        QCOMPARE(node->parent(), &subject);

    // Drawing the last index each time keeps the order.
    subject.makeMixer([](int bound) { return bound - 1; });
    QCOMPARE(names(subject), (QStringList{"3", "2", "5", "4", "1"}));
}

void TestPreparation::mixingLeavesOtherContainersAlone()
{
    // qFail records the failure but does not leave the lambda, so an index is still returned.
    const auto neverDraw = [](int) -> int {
        QTest::qFail("no draw expected", __FILE__, __LINE__);
        return 0;
    };
    // Mixing is off unless setDoMix turns it on, so three moveable questions stay as they are.
    ExamContainer notMixed(true);
    for (int i = 1; i <= 3; ++i)
        addQuestion(notMixed, QString::number(i));
    notMixed.makeMixer(neverDraw);
    QCOMPARE(names(notMixed), (QStringList{"1", "2", "3"}));

    // Mixing is on here, but a single moveable question has nothing to trade places with and must
    // not cost a draw.
    ExamContainer oneMoveable(true);
    oneMoveable.setDoMix(true);
    for (int i = 1; i <= 3; ++i)
        addQuestion(oneMoveable, QString::number(i))->setMoveable(i == 2);
    oneMoveable.makeMixer(neverDraw);
    QCOMPARE(names(oneMoveable), (QStringList{"1", "2", "3"}));
}

void TestPreparation::mixingTheProjectRenumbers()
{
    ExamProject project(true);
    project.setDoMix(true); // the root itself is never mixed
    auto* first = project.addNew<ExamContainer>();
    auto* second = project.addNew<ExamContainer>();
    first->setDoMix(true);
    QList<Question*> firstQuestions;
    for (int i = 0; i < 3; ++i)
        firstQuestions << addQuestion(*first, QString());
    addQuestion(*second, QString());
    // Numbers are to run on from one subject to the next instead of starting again at 1.
    project.setSubjectInternalNumbering(false);

    project.makeMixer([](int) { return 0; });
    // A draw of 0 would have swapped the two subjects if the root's own flag were obeyed.
    QCOMPARE(project.nodes[0], first);
    // [a b c] -> swap(2,0) [c b a] -> swap(1,0) [b c a]
    QCOMPARE(first->nodes[0], firstQuestions[1]);
    QCOMPARE(first->nodes[1], firstQuestions[2]);
    // The names follow the new order, so numbering comes after mixing. Numbered first, the same
    // shuffle would read 2, 3, 1. The second subject goes on with 4.
    QCOMPARE(names(*first), (QStringList{"1", "2", "3"}));
    QCOMPARE(names(*second), (QStringList{"4"}));
}

void TestPreparation::nestedNumbering()
{
    ExamProject project(true);
    auto* subject = project.addNew<ExamContainer>();
    addQuestion(*subject, QString());
    auto* nested = subject->addNew<ExamContainer>();
    nested->setName(QStringLiteral("folder"));
    addQuestion(*nested, QString());
    addQuestion(*nested, QString());
    addQuestion(*subject, QString());

    project.makeNumbering(true);
    // With numbering per container the folder starts at 1 again, and the subject goes on with 2
    // after it. The folder keeps its name and uses up no number.
    QCOMPARE(names(*subject), (QStringList{"1", "folder", "2"}));
    QCOMPARE(names(*nested), (QStringList{"1", "2"}));
    project.makeNumbering(false);
    // With one running count the tree is walked in depth: 1 in the subject, 2 and 3 inside the
    // folder, then 4 back in the subject.
    QCOMPARE(names(*subject), (QStringList{"1", "folder", "4"}));
    QCOMPARE(names(*nested), (QStringList{"2", "3"}));
}

void TestPreparation::ordersAndAnswerable()
{
    ExamProject project(true);
    auto* loose = addQuestion(project, QString()); // not a subject
    // A value that the numbering would not give, so finding it unchanged later proves that this
    // node was passed over.
    loose->setOrder(-7);
    auto* subject = project.addNew<ExamContainer>();
    auto* nested = subject->addNew<ExamContainer>();
    nested->setOrder(-7);
    auto* deep = addQuestion(*nested, QString());
    auto* question = addQuestion(*subject, QString());

    project.setOrdersRecursively();
    QCOMPARE(subject->order(), 1);
    QCOMPARE(question->order(), 1);
    QCOMPARE(loose->order(), -7);
    QCOMPARE(nested->order(), -7);

    project.makeAnswerable();
    // Of the three questions the one directly in a subject becomes ready. One under the root and
    // one in a nested folder are left alone.
    QVERIFY(question->ready());
    QVERIFY(!loose->ready());
    QVERIFY(!deep->ready());
}

void TestPreparation::checkEqualIdentifiers()
{
    ExamContainer folder(true);
    auto* a = addQuestion(folder, QString());
    auto* b = addQuestion(folder, QString());
    auto* other = addQuestion(folder, QString());
    other->setNumberOfBlocks(2);
    auto* sameGridOtherScore = addQuestion(folder, QString());
    sameGridOtherScore->setNumerator(5);
    // Checked beforehand, so that the call has to clear it and not just leave it out.
    other->setChecked(true);

    // Called on a question, it marks the questions in the same container whose key equals its own
    // and unmarks the rest. The numerator is no part of the key, so a different score still
    // matches, while a second block does not.
    a->doCheckEqualIdentifiersInContainer(false, nullptr);
    QVERIFY(a->checked());
    QVERIFY(b->checked());
    QVERIFY(sameGridOtherScore->checked());
    QVERIFY(!other->checked());

    folder.doCheckEqualIdentifiersInContainer(true, a); // a container: nothing
    QVERIFY(a->checked());
    QVERIFY(!folder.checked());
}

void TestPreparation::buildCheckedQuestions()
{
    ExamContainer base(true);
    auto* ready = addQuestion(base, QString());
    auto* unchecked = addQuestion(base, QString());
    auto* nested = base.addNew<ExamContainer>();
    auto* withoutPages = addQuestion(*nested, QString());
    withoutPages->body()->clear();
    auto* notReady = addQuestion(*nested, QString());
    notReady->setAnswer(QStringLiteral("     "));
    base.doRecursiveCheck(true);
    // Comes after the recursive check, which would otherwise mark this question again.
    unchecked->setChecked(false);

    // Questions are gathered in tree order, the nested folder after those before it. Without the
    // ready filter the three checked ones come through. With it the blank key drops out, and the
    // one without pages stays just when it is judged as a base question.
    const QList<std::tuple<bool, bool, QList<Question*>>> cases{
        {false, false, {ready, withoutPages, notReady}},
        {true, true, {ready, withoutPages}},
        {true, false, {ready}},
    };
    for (const auto& [onlyReady, isBase, expected] : cases) {
        QList<Question*> list;
        base.buildCheckedQuestions(list, onlyReady, isBase);
        QCOMPARE(list, expected);
    }
}

void TestPreparation::uniqueTemplatesAndGuids()
{
    ExamProject project(true);
    auto* first = project.addNew<ExamContainer>();
    auto* second = project.addNew<ExamContainer>();
    auto* fixed = addQuestion(*first, QString());
    fixed->setMoveable(false);
    fixed->setQuestionDifficult(QuestionDifficulty::Difficult);
    auto* sameKey = addQuestion(*first, QString());
    sameKey->setMoveable(false);
    sameKey->setQuestionDifficult(QuestionDifficulty::Difficult);
    auto* matching = addQuestion(*first, QString());
    matching->setQuestionType(QuestionType::Matching);
    // Three blocks give a key of their own, so a search that went into nested containers would
    // find a third template.
    addQuestion(*first->addNew<ExamContainer>(), QString())->setNumberOfBlocks(3); // not direct
    auto* inSecond = addQuestion(*second, QString());

    const auto templates = first->generateUniqueQuestions();
    // Three direct questions give two keys, as fixed and sameKey agree in every part of theirs.
    QCOMPARE(templates.size(), size_t(2));
    for (const Question* source : {fixed, matching}) {
        const auto found = templates.find(source->getKeyIdentifier());
        QVERIFY(found != templates.end());
        const Question& made = *found->second;
        QCOMPARE(made.getKeyIdentifier(), source->getKeyIdentifier());
        // A template carries the settings behind the key but no answer, identity or place in a
        // tree.
        QVERIFY(made.trueAnswer().isEmpty());
        QVERIFY(made.guid().isNull());
        QVERIFY(!made.parent());
    }

    // The search covers the questions of every subject of the project. The GUID of a container
    // does not count as taken, as the check on second shows.
    QVERIFY(!project.isUniqueGuid(inSecond->guid()));
    QVERIFY(!project.isUniqueGuid(fixed->guid()));
    QVERIFY(project.isUniqueGuid(second->guid()));
    QVERIFY(project.isUniqueGuid(QUuid::createUuid()));
}

void TestPreparation::copyFromBaseQuestion()
{
    ExamContainer base(true);
    Question* source = addQuestion(base, QString());
    source->setQuestionType(QuestionType::Matching);
    source->setAnswerType(AnswerType::Digit);
    source->setDescriptionForm(DescriptionForm::Vertical);
    source->setNumberOfVariants(3);
    source->setNumberOfBlocks(2);
    source->setMoveable(false);
    source->setQuestionDifficult(QuestionDifficulty::VeryDifficult);
    // Six characters for three variants in two blocks. It follows the grid and answer type setters
    // so that they cannot disturb it.
    source->setAnswer(QStringLiteral("1.2 0 "));
    source->body()->pages.add(std::make_unique<Page>());
    // A wrong kind on purpose, so that clearData below has something to put back.
    source->header()->setColonType(HeaderFooterKind::Footer);

    // A project question made from the template of the same key keeps its
    // answer type, so its key is not reset and takes the base key.
    Question sameKey(true);
    sameKey.setQuestionType(QuestionType::Matching);
    sameKey.setAnswerType(AnswerType::Digit);
    sameKey.setNumberOfVariants(3);
    sameKey.setNumberOfBlocks(2);
    // Brings over the form, the fixed place and the difficulty, which were not set by hand above,
    // so the two keys can become equal.
    sameKey.copyIdentifierParams(*source);
    sameKey.setAnswer(source->trueAnswer());
    sameKey.copyDataFrom(*source);
    QCOMPARE(sameKey.guid(), source->guid());
    QCOMPARE(sameKey.getKeyIdentifier(), source->getKeyIdentifier());
    QCOMPARE(sameKey.descriptionForm(), DescriptionForm::Vertical);
    QCOMPARE(sameKey.answer(), QStringLiteral("1.2 0 "));
    QCOMPARE(sameKey.body()->pages.count(), 2);

    // Another answer type goes through its setter and resets the key.
    Question otherType(true);
    otherType.setQuestionType(QuestionType::Choice);
    otherType.setAnswerType(AnswerType::Alphabet);
    otherType.copyIdentifierParams(*source);
    QCOMPARE(otherType.answerType(), AnswerType::Digit);
    // Six blanks: the reset key has the size of the copied grid, three variants by two blocks.
    QCOMPARE(otherType.trueAnswer(), QStringLiteral("      "));

    source->clearData();
    QVERIFY(source->body()->pages.isEmpty());
    QCOMPARE(source->header()->colonType(), HeaderFooterKind::Header);
    QCOMPARE(source->footer()->colonType(), HeaderFooterKind::Footer);
    QCOMPARE(source->answer(), QStringLiteral("1.2 0 ")); // only the content goes
    // The copy still has its two pages after the source was emptied, so the pages were duplicated
    // and not shared.
    QCOMPARE(sameKey.body()->pages.count(), 2);
}

// Runs the tests without an application object, which the model does not need here. The moc file
// is included below because a class with Q_OBJECT is declared in this source file.
QTEST_APPLESS_MAIN(TestPreparation)
#include "tst_preparation.moc"
