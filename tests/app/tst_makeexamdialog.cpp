// The make-exam window opened from the question-base mode's root card, on a
// real base in a temporary folder and a project in memory: marking slots
// and candidates, building, clearing, the info button, and the question
// open in the question-base mode.

#include "ExamTree.h"
#include "LocalTestSettings.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "QuestionBaseStore.h"
#include "UserSettings.h"
#include "designer/ExamTreeModel.h"
#include "questionbase/MakeExamDialog.h"
#include "questionbase/QuestionBaseCard.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every question of these trees has five variants unless it says four;
// the key identifier tells them apart. All are fixed (not moveable): a slot
// takes the first fitting candidate.
DefaultQuestionParams choiceParams(quint8 variants)
{
    DefaultQuestionParams params;
    params.questionType = QuestionType::Choice;
    params.answerType = AnswerType::Alphabet;
    params.descriptionForm = DescriptionForm::Vertical;
    params.numberOfVariants = variants;
    return params;
}

QByteArray imageOf(const Question& question)
{
    const auto& pages = question.body()->pages;
    if (pages.isEmpty() || pages.first()->items.isEmpty())
        return {};
    const auto* image = dynamic_cast<const ImageItem*>(pages.first()->items.first());
    return image ? image->content() : QByteArray();
}

// The names of the checked questions below node, depth first.
QStringList checkedNames(const ExamNode& node)
{
    QStringList names;
    if (node.isQuestion() && node.checked())
        names << node.name();
    if (const ExamContainer* container = node.asContainer())
        for (const auto& child : container->nodes)
            names += checkedNames(*child);
    return names;
}

// The same, read from the check boxes of a tree.
QStringList checkedRows(const ExamTreeModel& model, const QModelIndex& parent = {})
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data(Qt::CheckStateRole) == Qt::Checked)
            names << index.data().toString();
        names += checkedRows(model, index);
    }
    return names;
}

bool clickBox(ExamTreeModel& model, const void* object)
{
    return model.setData(model.indexOf(object), Qt::Checked, Qt::CheckStateRole);
}

} // namespace

class TestMakeExamDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void slotClickMarksLikeQuestions_data();
    void slotClickMarksLikeQuestions();
    void candidateClickFlipsSubtree();
    void buildAndClear();
    void buildSaysWhatItFilled_data();
    void buildSaysWhatItFilled();
    void nothingWithoutProject();
    void buttonSaysWhyWithoutProject_data();
    void buttonSaysWhyWithoutProject();
    void windowSaysWhatFits();

private:
    Question* addCandidate(const QString& name, const QByteArray& image, quint8 variants = 5);
    Question* addSlot(ExamContainer& subject, const QString& name, quint8 variants = 5);
    // Opens the window from the root card's button; act runs while it shows.
    void openWindow(const std::function<void(MakeExamDialog&)>& act);

    std::unique_ptr<LocalTestSettings> m_local;
    std::unique_ptr<QuestionBaseCard> m_card;
    std::unique_ptr<ExamProject> m_project;
    ExamContainer* m_folder = nullptr;
    ExamContainer* m_maths = nullptr;
    ExamContainer* m_physics = nullptr;
    int m_windowsClosed = 0;
};

void TestMakeExamDialog::init()
{
    m_local = std::make_unique<LocalTestSettings>();

    const QString path = m_local->dir.filePath("Library.tqqbf");
    auto base = std::make_unique<QuestionBase>(
        path, std::make_unique<QuestionBaseStore>(path, QString(), QString(), 4096, 4194304));
    base->setName(QStringLiteral("Library"));
    base->structureSaveToBase(*base->baseFileSystem);
    m_folder = base->addNew<ExamContainer>();
    m_folder->setName(QStringLiteral("Algebra"));
    m_folder->setClusterIndex(base->baseFileSystem->freeClusterIndex());
    base->storeNewChild(*m_folder, *base->baseFileSystem);
    currentQuestionBase = base.release();

    m_project = std::make_unique<ExamProject>(true);
    m_project->setName(QStringLiteral("Exam"));
    currentProject = m_project.get();
    m_maths = m_project->addNew<ExamContainer>();
    m_maths->setName(QStringLiteral("Maths"));
    m_physics = m_project->addNew<ExamContainer>();
    m_physics->setName(QStringLiteral("Physics"));

    m_card = std::make_unique<QuestionBaseCard>();
    m_windowsClosed = 0;
    m_card->afterMakeExam = [this] { ++m_windowsClosed; };
}

void TestMakeExamDialog::cleanup()
{
    m_card->closeQuestionBase();
    m_card.reset();
    currentProject = nullptr;
    m_project.reset();
    m_local.reset();
}

Question* TestMakeExamDialog::addCandidate(const QString& name, const QByteArray& image,
                                           quint8 variants)
{
    Question* question = m_folder->addNew<Question>();
    question->setName(name);
    question->setQuestionParams(choiceParams(variants));
    question->setMoveable(false);
    QString key = question->answer();
    key[0] = u'A';
    question->setAnswer(key);
    Page* page = question->body()->pages.add(std::make_unique<Page>());
    if (image.isEmpty())
        page->items.add(std::make_unique<TextItem>())->setText(QStringLiteral("text first"));
    else
        page->items.add(std::make_unique<ImageItem>())->setContent(image);
    ClusterStore& store = *currentQuestionBase->baseFileSystem;
    question->setClusterIndex(store.freeClusterIndex());
    m_folder->storeNewChild(*question, store);
    // A base question's content is read only when it is opened.
    question->clearData();
    return question;
}

Question* TestMakeExamDialog::addSlot(ExamContainer& subject, const QString& name, quint8 variants)
{
    Question* slot = subject.addNew<Question>();
    slot->setName(name);
    DefaultQuestionParams params = choiceParams(variants);
    params.numerator = 3.0;
    slot->setQuestionParams(params);
    slot->setMoveable(false);
    return slot;
}

void TestMakeExamDialog::openWindow(const std::function<void(MakeExamDialog&)>& act)
{
    int shown = 0;
    const auto drive = [&](QDialog& dialog) {
        auto* window = dynamic_cast<MakeExamDialog*>(&dialog);
        QVERIFY(window);
        ++shown;
        QCOMPARE(window->windowTitle(), messageText(msg::MakeExamFromBase));
        act(*window);
    };
    m_card->runDialog = [&](QDialog& dialog) {
        drive(dialog);
        return false;
    };
    m_card->buttonMakeExam->click();
    QCOMPARE(shown, 1);
}

// A click on a question's box marks the questions of its subject with the
// same key and nothing else, whatever was marked before; the subjects and
// the root have no box.
void TestMakeExamDialog::slotClickMarksLikeQuestions_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("a five") << "m1" << QStringList{"m1", "m3"};
    QTest::newRow("the four") << "m2" << QStringList{"m2"};
    QTest::newRow("other subject") << "p1" << QStringList{"p1"};
    QTest::newRow("subject") << "Maths" << QStringList{"m1", "m2", "m3", "p1"};
    QTest::newRow("root") << "Exam" << QStringList{"m1", "m2", "m3", "p1"};
}

void TestMakeExamDialog::slotClickMarksLikeQuestions()
{
    QFETCH(QString, clicked);
    QFETCH(QStringList, marked);
    QMap<QString, const ExamNode*> nodes{{"Exam", m_project.get()}, {"Maths", m_maths}};
    nodes["m1"] = addSlot(*m_maths, "m1");
    nodes["m2"] = addSlot(*m_maths, "m2", 4);
    nodes["m3"] = addSlot(*m_maths, "m3");
    nodes["p1"] = addSlot(*m_physics, "p1");
    // Marks left from an earlier showing are shown and then replaced.
    m_project->doRecursiveCheck(true);
    QList<int> infoVariants;
    openWindow([&](MakeExamDialog& window) {
        window.showQuestionInfo = [&](Question& kind) { infoVariants << kind.numberOfVariants(); };
        window.buttonInfo->click();
        QCOMPARE(checkedRows(*window.projectModel), (QStringList{"m1", "m2", "m3", "p1"}));
        const bool isQuestion = nodes[clicked]->isQuestion();
        QCOMPARE(clickBox(*window.projectModel, nodes[clicked]), isQuestion);
        QCOMPARE(checkedRows(*window.projectModel), marked);
        window.buttonInfo->click();
        QCOMPARE(infoVariants, isQuestion
                                   ? QList<int>{nodes[clicked]->asQuestion()->numberOfVariants()}
                                   : QList<int>{});
    });
    QCOMPARE(checkedNames(*m_project), marked);
    QCOMPARE(m_windowsClosed, 1);
}

// A click on a base row flips the mark of the row and everything below it.
void TestMakeExamDialog::candidateClickFlipsSubtree()
{
    addCandidate("c1", "one");
    addCandidate("c2", "two");
    openWindow([&](MakeExamDialog& window) {
        QVERIFY(clickBox(*window.baseModel, m_folder));
        QCOMPARE(checkedRows(*window.baseModel), (QStringList{"Algebra", "c1", "c2"}));
        QVERIFY(clickBox(*window.baseModel, m_folder->nodes.at(1)));
        QCOMPARE(checkedRows(*window.baseModel), (QStringList{"Algebra", "c1"}));
        QVERIFY(clickBox(*window.baseModel, currentQuestionBase));
        QCOMPARE(checkedRows(*window.baseModel), (QStringList{"Library", "Algebra", "c1", "c2"}));
        QVERIFY(clickBox(*window.baseModel, currentQuestionBase));
        QVERIFY(checkedRows(*window.baseModel).isEmpty());
    });
    QVERIFY(checkedNames(*currentQuestionBase).isEmpty());
}

// Building fills the marked slots from the marked candidates in order,
// passing over a text-first one; the question open in the question-base
// mode keeps its pages. Clearing gives the slots new GUIDs and empties
// them, so that the same candidates come again.
void TestMakeExamDialog::buildAndClear()
{
    const Question* textFirst = addCandidate("c1", {});
    Question* open = addCandidate("c2", "two");
    const Question* third = addCandidate("c3", "three");
    Question* m1 = addSlot(*m_maths, "m1");
    Question* m2 = addSlot(*m_maths, "m2");
    Question* m3 = addSlot(*m_maths, "m3");
    Question* p1 = addSlot(*m_physics, "p1");
    const QUuid unchanged = p1->guid();
    m_card->showQuestionBaseTree();
    m_card->focusNode(m_card->findNodeOfObject(open));
    const Page* openPage = open->body()->pages.first();
    // The window opens from the root card; the question stays open.
    m_card->focusNode(m_card->findNodeOfObject(currentQuestionBase));
    QCOMPARE(m_card->loadedQuestion(), open);

    QUuid filledGuid;
    openWindow([&](MakeExamDialog& window) {
        const QModelIndex slotRow = window.projectModel->indexOf(m1);
        QCOMPARE(slotRow.data(ExamTreeModel::ImageIndexRole), 5);
        QCOMPARE(window.baseModel->indexOf(textFirst).data(ExamTreeModel::ImageIndexRole), 2);
        QVERIFY(clickBox(*window.projectModel, m1));
        QVERIFY(clickBox(*window.baseModel, m_folder));
        int draws = 0;
        window.randomIndex = [&](int) { return ++draws, 0; };
        window.buttonBuild->click();
        QCOMPARE(draws, 0); // fixed slots take the first fitting candidate
        QCOMPARE(slotRow.data(ExamTreeModel::ImageIndexRole), 2);
        filledGuid = m1->guid();
        window.buttonClearContent->click();
        QCOMPARE(slotRow.data(ExamTreeModel::ImageIndexRole), 5);
    });
    QVERIFY(filledGuid == open->guid());
    QVERIFY(m1->guid() != open->guid() && !m1->guid().isNull());
    QVERIFY(m2->guid() != third->guid() && !m2->guid().isNull());
    QVERIFY(m1->body()->pages.isEmpty());
    QCOMPARE(p1->guid(), unchanged);
    QCOMPARE(m_card->loadedQuestion(), open);
    QCOMPARE(open->body()->pages.count(), 1);
    QCOMPARE(open->body()->pages.first(), openPage);
    QCOMPARE(imageOf(*open), QByteArray("two"));

    // The marks stay on the nodes: the next showing builds again.
    m_project->changed = false;
    openWindow([](MakeExamDialog& window) { window.buttonBuild->click(); });
    QCOMPARE(m1->guid(), open->guid());
    QCOMPARE(imageOf(*m1), QByteArray("two"));
    QCOMPARE(m1->answer(), open->answer());
    QCOMPARE(m1->numerator(), 3.0);
    QCOMPARE(m2->guid(), third->guid());
    QCOMPARE(imageOf(*m2), QByteArray("three"));
    // No candidate is left for the third slot.
    QVERIFY(m3->body()->pages.isEmpty());
    QVERIFY(m_project->changed);
    QCOMPARE(m_windowsClosed, 2);
    QCOMPARE(m_local->prompts.messages, QStringList(2, messageText(msg::QuestionsFilled, {2, 3})));
}

void TestMakeExamDialog::buildSaysWhatItFilled_data()
{
    QTest::addColumn<QString>("clicked"); // the slot clicked, none when empty
    QTest::addColumn<bool>("ticked");     // whether the base's questions are ticked
    QTest::addColumn<QString>("said");
    QTest::newRow("one of two") << "m1" << true << messageText(msg::QuestionsFilled, {1, 2});
    QTest::newRow("nothing marked") << "" << true << messageText(msg::FillNoSlots);
    QTest::newRow("nothing ticked") << "m1" << false << messageText(msg::FillNoCandidates);
    QTest::newRow("nothing fits") << "m2" << true << messageText(msg::FillNothingFits);
}

// A build says how many questions it filled, or why it filled none.
void TestMakeExamDialog::buildSaysWhatItFilled()
{
    QFETCH(QString, clicked);
    QFETCH(bool, ticked);
    QFETCH(QString, said);
    addCandidate("c1", "one");
    const QMap<QString, const Question*> questions{{"m1", addSlot(*m_maths, "m1")},
                                                   {"m2", addSlot(*m_maths, "m2", 4)}};
    addSlot(*m_maths, "m3");
    openWindow([&](MakeExamDialog& window) {
        if (!clicked.isEmpty())
            QVERIFY(clickBox(*window.projectModel, questions[clicked]));
        if (ticked)
            QVERIFY(clickBox(*window.baseModel, m_folder));
        window.buttonBuild->click();
    });
    QCOMPARE(m_local->prompts.messages, QStringList{said});
}

void TestMakeExamDialog::nothingWithoutProject()
{
    currentProject = nullptr;
    bool shown = false;
    m_card->runDialog = [&](QDialog&) { return shown = true; };
    m_card->buttonMakeExam->click();
    QVERIFY(!shown);
    QCOMPARE(m_windowsClosed, 0);
}

// Without an open project the button cannot be pressed, and its tool tip
// says why, in the chosen language.
void TestMakeExamDialog::buttonSaysWhyWithoutProject_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("tip");
    QTest::newRow("English") << 0
                             << "Open or create an exam project first: the exam is made in it.";
    QTest::newRow("Russian")
        << 2 << "Сначала откройте или создайте экзаменационный проект: экзамен составляется в нём.";
}

void TestMakeExamDialog::buttonSaysWhyWithoutProject()
{
    QFETCH(int, language);
    QFETCH(QString, tip);
    setLanguageIndex(language);
    const auto english = qScopeGuard([] { setLanguageIndex(0); });
    currentProject = nullptr;
    m_card->setCaptions();
    QVERIFY(!m_card->buttonMakeExam->isEnabled());
    QCOMPARE(m_card->buttonMakeExam->toolTip(), tip);

    // The project may come while another mode is shown: showing the card
    // looks again.
    currentProject = m_project.get();
    m_card->show();
    QVERIFY(m_card->buttonMakeExam->isEnabled());
    QVERIFY(m_card->buttonMakeExam->toolTip().isEmpty());
    currentProject = nullptr;
    m_card->hide();
    m_card->show();
    QVERIFY(!m_card->buttonMakeExam->isEnabled());
}

// The window tells what fits where, and how many ticked base questions fit
// the marked questions of the project.
void TestMakeExamDialog::windowSaysWhatFits()
{
    Question* slot = addSlot(*m_maths, "m1");
    addCandidate("c1", "one");
    addCandidate("c2", "two", 4);
    addCandidate("c3", "three");
    openWindow([&](MakeExamDialog& window) {
        QCOMPARE(window.labelHint->text(), messageText(msg::MakeExamHint));
        const auto fitting = [](int count) {
            return messageText(msg::FittingBaseQuestions, {count});
        };
        QCOMPARE(window.labelFitting->text(), fitting(0));
        QVERIFY(clickBox(*window.projectModel, slot));
        QCOMPARE(window.labelFitting->text(), fitting(0));
        QVERIFY(clickBox(*window.baseModel, m_folder));
        // c2 has four variants where the slot has five.
        QCOMPARE(window.labelFitting->text(), fitting(2));
        QVERIFY(clickBox(*window.baseModel, m_folder->nodes.at(0)));
        QCOMPARE(window.labelFitting->text(), fitting(1));
    });
}

QTEST_MAIN(TestMakeExamDialog)
#include "tst_makeexamdialog.moc"
