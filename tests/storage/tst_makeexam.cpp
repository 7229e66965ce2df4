// Making an exam from a question base on a real base in a temporary folder,
// with a scripted random source.

#include "MakeExam.h"
#include "QuestionBaseStore.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

enum class Content
{
    Image,
    EmptyImage,
    Text
};

DefaultQuestionParams paramsWithVariants(quint8 variants)
{
    DefaultQuestionParams params;
    params.questionType = QuestionType::Choice;
    params.answerType = AnswerType::Alphabet;
    params.descriptionForm = DescriptionForm::Vertical;
    params.numberOfVariants = variants;
    return params;
}

void setKey(Question& question, QChar first)
{
    QString key = question.answer();
    key[0] = first;
    question.setAnswer(key);
}

class TestMakeExam : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void firstFittingCandidate();
    void misfitsStayAvailable();
    void moreSlotsThanCandidates();
    void secondBuildAndClearing();
    void randomOrder();
    void openQuestionUntouched();
    void refusedKeyIsMisfit();
    void unreadyCandidateSkipped();

private:
    // A ready base question whose data record holds one page of content.
    // The key identifier includes whether the question is moveable.
    Question* addCandidate(Content content, quint8 variants = 5, bool moveable = false);
    Question* addSlot(quint8 variants = 5, bool moveable = false);
    int build() { return fillSlotsFromBase(*m_project, *m_base, *m_store, m_random); }
    QString imageOf(const Question& question) const
    {
        const auto* image =
            dynamic_cast<const ImageItem*>(question.body()->pages.first()->items.first());
        return image ? QString::fromLatin1(image->content()) : QString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QuestionBaseStore> m_store;
    std::unique_ptr<QuestionBase> m_base;
    ExamContainer* m_folder = nullptr;
    std::unique_ptr<ExamProject> m_project;
    ExamContainer* m_subject = nullptr;
    int m_candidates = 0;
    QList<int> m_draws;
    RandomIndex m_random;
};

void TestMakeExam::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath("Base.tqqbf");
    m_store = std::make_unique<QuestionBaseStore>(path, QString(), QString(), 4096, 4194304);
    m_base = std::make_unique<QuestionBase>(path, nullptr);
    m_base->structureSaveToBase(*m_store);
    m_folder = m_base->addNew<ExamContainer>();
    m_folder->setClusterIndex(m_store->freeClusterIndex());
    m_base->storeNewChild(*m_folder, *m_store);
    m_project = std::make_unique<ExamProject>(true);
    m_subject = m_project->addNew<ExamContainer>();
    m_candidates = 0;
    m_draws.clear();
    // Records the bounds asked for and draws the last index.
    m_random = [this](int bound) {
        m_draws << bound;
        return bound - 1;
    };
}

Question* TestMakeExam::addCandidate(Content content, quint8 variants, bool moveable)
{
    Question* question = m_folder->addNew<Question>();
    question->setQuestionParams(paramsWithVariants(variants));
    setKey(*question, u'A');
    question->setReady(true);
    question->setMoveable(moveable);
    question->setChecked(true);
    Page* page = question->body()->pages.add(std::make_unique<Page>());
    if (content == Content::Text) {
        page->items.add(std::make_unique<TextItem>())->setText(QStringLiteral("text first"));
    } else {
        auto* image = page->items.add(std::make_unique<ImageItem>());
        if (content == Content::Image)
            image->setContent(QStringLiteral("image %1").arg(m_candidates).toLatin1());
    }
    ++m_candidates;
    question->setClusterIndex(m_store->freeClusterIndex());
    m_folder->storeNewChild(*question, *m_store);
    // A base question's content is read only when it is opened.
    question->clearData();
    return question;
}

Question* TestMakeExam::addSlot(quint8 variants, bool moveable)
{
    Question* slot = m_subject->addNew<Question>();
    DefaultQuestionParams params = paramsWithVariants(variants);
    params.numerator = 3.0;
    params.denominator = 2.0;
    slot->setQuestionParams(params);
    setKey(*slot, u'B');
    slot->setMoveable(moveable);
    slot->setChecked(true);
    return slot;
}

// A fixed slot takes the first candidate that fits; text-first, empty and
// other-key candidates are passed over. The slot keeps its scoring.
void TestMakeExam::firstFittingCandidate()
{
    addCandidate(Content::Text);
    addCandidate(Content::Image, 4);
    addCandidate(Content::EmptyImage);
    const Question* first = addCandidate(Content::Image);
    const Question* second = addCandidate(Content::Image);
    Question* slot1 = addSlot();
    Question* slot2 = addSlot();
    m_project->changed = false;
    QCOMPARE(build(), 2);
    QVERIFY(m_draws.isEmpty());
    QCOMPARE(slot1->guid(), first->guid());
    QCOMPARE(imageOf(*slot1), QStringLiteral("image 3"));
    QCOMPARE(slot1->answer(), first->answer());
    QCOMPARE(slot1->numerator(), 3.0);
    QCOMPARE(slot1->denominator(), 2.0);
    QCOMPARE(slot2->guid(), second->guid());
    QCOMPARE(imageOf(*slot2), QStringLiteral("image 4"));
    QVERIFY(m_project->changed);
}

// A candidate of another key stays for the slots after the one it did not
// fit.
void TestMakeExam::misfitsStayAvailable()
{
    const Question* five = addCandidate(Content::Image, 5);
    const Question* four = addCandidate(Content::Image, 4);
    Question* slotFour = addSlot(4);
    Question* slotFive = addSlot(5);
    QCOMPARE(build(), 2);
    QCOMPARE(slotFour->guid(), four->guid());
    QCOMPARE(slotFive->guid(), five->guid());
}

void TestMakeExam::moreSlotsThanCandidates()
{
    const Question* only = addCandidate(Content::Image);
    Question* first = addSlot();
    Question* second = addSlot();
    const QUuid secondGuid = second->guid();
    QCOMPARE(build(), 1);
    QCOMPARE(first->guid(), only->guid());
    QCOMPARE(second->guid(), secondGuid);
    QCOMPARE(second->answer().at(0), u'B');
    QVERIFY(second->body()->pages.isEmpty());
}

// A second build finds every candidate's GUID in the project; clearing
// gives the slots new GUIDs, so the same candidates come again.
void TestMakeExam::secondBuildAndClearing()
{
    addCandidate(Content::Image);
    addCandidate(Content::Image);
    Question* slot = addSlot();
    addSlot();
    QCOMPARE(build(), 2);
    QCOMPARE(build(), 0);
    const QUuid filledGuid = slot->guid();
    clearCheckedContent(*m_project);
    QVERIFY(slot->guid() != filledGuid);
    QVERIFY(!slot->guid().isNull());
    QVERIFY(slot->body()->pages.isEmpty());
    QCOMPARE(build(), 2);
    QCOMPARE(slot->guid(), filledGuid);
}

// A moveable slot draws among the candidates it has not tried yet.
void TestMakeExam::randomOrder()
{
    const Question* first = addCandidate(Content::Image, 5, true);
    addCandidate(Content::Text, 5, true);
    const Question* third = addCandidate(Content::Image, 5, true);
    Question* slot1 = addSlot(5, true);
    Question* slot2 = addSlot(5, true);
    QCOMPARE(build(), 2);
    QCOMPARE(slot1->guid(), third->guid());
    // The text-first candidate was tried and stays in the pool.
    QCOMPARE(slot2->guid(), first->guid());
    QCOMPARE(m_draws, (QList<int>{3, 2, 1}));
}

// The question open in the question-base mode keeps its pages: candidates
// are read into copies.
void TestMakeExam::openQuestionUntouched()
{
    Question* open = addCandidate(Content::Image);
    open->dataLoadFromBase(*m_store);
    const Page* page = open->body()->pages.first();
    Question* slot = addSlot();
    QCOMPARE(build(), 1);
    QCOMPARE(open->body()->pages.count(), 1);
    QCOMPARE(open->body()->pages.first(), page);
    QCOMPARE(imageOf(*open), QStringLiteral("image 0"));
    QVERIFY(slot->body()->pages.first() != page);
    QCOMPARE(imageOf(*slot), QStringLiteral("image 0"));
}

// A key the slot's grid refuses would leave the slot with new content and
// its old key: such a candidate does not fit.
void TestMakeExam::refusedKeyIsMisfit()
{
    Question* broken = addCandidate(Content::Image);
    broken->storeRawAnswers(QStringLiteral("Z    "), QString());
    Question* slot = addSlot();
    const QUuid guid = slot->guid();
    QCOMPARE(build(), 0);
    QCOMPARE(slot->guid(), guid);
    QCOMPARE(slot->answer().at(0), u'B');
}

// A checked base question without a key is no candidate, for fixed and
// moveable slots alike; a moveable slot draws again among the others.
void TestMakeExam::unreadyCandidateSkipped()
{
    for (const bool moveable : {false, true}) {
        init();
        Question* unready = addCandidate(Content::Image, 5, moveable);
        unready->storeRawAnswers(QStringLiteral("     "), QString());
        const Question* ready = addCandidate(Content::Image, 5, moveable);
        Question* slot = addSlot(5, moveable);
        m_random = [](int) { return 0; };
        QCOMPARE(build(), 1);
        QCOMPARE(slot->guid(), ready->guid());
    }
}

} // namespace

QTEST_GUILESS_MAIN(TestMakeExam)
#include "tst_makeexam.moc"
