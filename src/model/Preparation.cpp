/*
 * Derives question keys and readiness, moves question data between objects, shuffles questions,
 * and numbers and checks a project. The key identifier is what makes questions alike, both for
 * checking siblings and for collecting one template per kind. The order of nodes in their
 * containers is shared state: mixing permutes it and the order values are taken from it, so
 * numbering has to come after mixing.
 */
#include "AnswerGrid.h"
#include "ExamTree.h"
#include "TreeWalk.h"

#include <QRandomGenerator>

// Getting a project ready to be published or scored, and filling a project
// from a question base.

int systemRandomIndex(int bound)
{
    // Gives 0 to bound - 1; bound must be positive, as a negative one would turn into a huge
    // unsigned number.
    return int(QRandomGenerator::global()->bounded(quint32(bound)));
}

// --- Question --------------------------------------------------------------

QString Question::getKeyIdentifier() const
{
    // The dots keep neighbouring numbers apart: 1 variant with 12 blocks and 11 with 2 would
    // otherwise read the same. Of the description form only its presence counts, so questions with
    // different forms can share a key.
    return QStringLiteral("%1.%2.%3.%4.%5.%6.%7")
        .arg(int(m_questionType))
        .arg(int(m_answerType))
        .arg(m_descriptionForm != DescriptionForm::None ? 1 : 0)
        .arg(int(m_numberOfVariants))
        .arg(int(m_numberOfBlocks))
        .arg(m_moveable ? 1 : 0)
        .arg(int(m_questionDifficult));
}

bool Question::isReadyForUse(bool isBaseDoc) const
{
    const bool complete = m_questionType != QuestionType::None &&
                          m_answerType != AnswerType::None &&
                          m_descriptionForm != DescriptionForm::None && m_numberOfVariants != 0 &&
                          m_numberOfBlocks != 0 && !AnswerGrid::isTrimmedEmpty(m_trueAnswer);
    // A base question's pages are loaded only while it is edited.
    return complete && (isBaseDoc || !m_body->pages.isEmpty());
}

void Question::copyIdentifierParams(const Question& doc)
{
    // The GUID goes along, so isUniqueGuid() takes both objects for the same question.
    setGuid(doc.guid());
    m_questionType = doc.m_questionType;
    m_descriptionForm = doc.m_descriptionForm;
    m_numberOfVariants = doc.m_numberOfVariants;
    m_numberOfBlocks = doc.m_numberOfBlocks;
    m_moveable = doc.m_moveable;
    m_questionDifficult = doc.m_questionDifficult;
    // Comes last and through the setter, so that the setter finds the new variant and block counts
    // in place.
    setAnswerType(doc.m_answerType);
}

void Question::copyDataFrom(const Question& doc)
{
    // A deep copy of the content only; GUID, grid and answer stay those of this question.
    m_header->copyFrom(*doc.m_header);
    m_body->copyFrom(*doc.m_body);
    m_footer->copyFrom(*doc.m_footer);
}

void Question::swapData(Question& doc)
{
    // Exchanges the owning pointers without copying any content. A body pointer fetched earlier
    // therefore belongs to the other question afterwards.
    m_header.swap(doc.m_header);
    m_body.swap(doc.m_body);
    m_footer.swap(doc.m_footer);
}

void Question::clearData()
{
    m_header->clear();
    m_header->setColonType(HeaderFooterKind::Header);
    m_body->clear();
    m_footer->clear();
    // Needed after clear(), which turns every line into a header.
    m_footer->setColonType(HeaderFooterKind::Footer);
}

// --- ExamNode --------------------------------------------------------------

void ExamNode::doCheckEqualIdentifiersInContainer(bool, Question*)
{
    const Question* self = asQuestion();
    if (!self || !m_parent)
        return;
    const QString key = self->getKeyIdentifier();
    // Sets the mark both ways: siblings with another key lose theirs, and this question itself
    // ends up checked. Questions in nested containers are not reached.
    for (const auto& node : m_parent->nodes)
        if (Question* sibling = node->asQuestion())
            sibling->setChecked(sibling->getKeyIdentifier() == key);
}

// --- ExamContainer ---------------------------------------------------------

void ExamContainer::makeMixer(const RandomIndex& randomIndex)
{
    if (!m_doMix)
        return;
    auto& items = nodes.items();
    auto isMoveable = [](const std::unique_ptr<ExamNode>& node) {
        const Question* document = node->asQuestion();
        return document && document->moveable();
    };
    // Moving a node out leaves null in its place, which marks the position for refilling. With F
    // fixed, A F B becomes null F null; if the shuffle yields B A, the result is B F A.
    std::vector<std::unique_ptr<ExamNode>> moveable;
    for (auto& node : items)
        if (isMoveable(node))
            moveable.push_back(std::move(node));
    if (moveable.size() > 1) {
        // An empty randomIndex means the system generator.
        const RandomIndex draw = randomIndex ? randomIndex : RandomIndex(systemRandomIndex);
        // Fisher-Yates: draw(i + 1) must return 0 to i. Including i lets a node stay where it is,
        // without which the orders would not be equally likely.
        for (int i = int(moveable.size()) - 1; i >= 1; --i)
            std::swap(moveable[size_t(i)], moveable[size_t(draw(i + 1))]);
    }
    // The emptied slots are exactly the moveable positions; fill them in order.
    auto next = moveable.begin();
    for (auto& node : items)
        if (!node)
            node = std::move(*next++);
}

void ExamContainer::buildCheckedQuestions(QList<Question*>& list, bool onlyIsReady,
                                          bool isBaseDoc) const
{
    // Appends to the list without clearing it. The pointers remain owned by the tree and are good
    // only while their nodes exist.
    forEachQuestion(*this, [&](Question& document) {
        if (document.checked() && (!onlyIsReady || document.isReadyForUse(isBaseDoc)))
            list.append(&document);
    });
}

std::map<QString, std::unique_ptr<Question>> ExamContainer::generateUniqueQuestions() const
{
    std::map<QString, std::unique_ptr<Question>> templates;
    for (const auto& node : nodes) {
        const Question* document = node->asQuestion();
        if (!document)
            continue;
        // operator[] creates a null entry for a new key, so a filled one means the kind is already
        // covered. The first question of a key thus decides the template's description form.
        auto& slot = templates[document->getKeyIdentifier()];
        if (slot)
            continue;
        // The template gets the grid by storing, not through the setters, so
        // its key stays empty.
        slot = std::make_unique<Question>(false);
        slot->storeRaw(document->questionType(), document->questionDifficult(),
                       document->answerType(), document->descriptionForm(),
                       document->numberOfVariants(), document->numberOfBlocks());
        slot->setMoveable(document->moveable());
    }
    return templates;
}

bool ExamContainer::isUniqueGuid(const QUuid& _GUID) const
{
    // Searches nested containers as well. A question already in this tree is found too, so its own
    // GUID counts as taken.
    for (const auto& node : nodes) {
        if (const Question* document = node->asQuestion()) {
            if (document->guid() == _GUID)
                return false;
        } else if (const ExamContainer* child = node->asContainer()) {
            if (!child->isUniqueGuid(_GUID))
                return false;
        }
    }
    return true;
}

// --- ExamProject -----------------------------------------------------------

void ExamProject::setOrdersRecursively()
{
    // The order is the zero-based position among all nodes: a subject behind one node of another
    // kind gets 1, not 0.
    for (qsizetype i = 0; i < nodes.count(); ++i) {
        if (ExamContainer* subject = nodes[i]->asContainer()) {
            subject->setOrder(qint32(i));
            setSubjectOrders(subject);
        }
    }
}

void ExamProject::setSubjectOrders(ExamContainer* subject)
{
    for (qsizetype i = 0; i < subject->nodes.count(); ++i)
        if (Question* question = subject->nodes[i]->asQuestion())
            question->setOrder(qint32(i));
}

void ExamProject::makeAnswerable()
{
    // Reaches only questions directly under a subject; deeper ones keep their state.
    for (const auto& subject : nodes)
        if (const ExamContainer* container = subject->asContainer())
            for (const auto& node : container->nodes)
                if (Question* question = node->asQuestion())
                    question->setReady(true);
}

UploadableError ExamProject::uploadAble() const
{
    // Publishable: at least one subject, and questions in every subject.
    // Other nodes directly under the root are no subjects; they are passed
    // over, and a root of nothing else is as empty as one without children.
    UploadableError error;
    bool anySubject = false;
    for (qsizetype i = 0; i < nodes.count(); ++i) {
        const ExamContainer* subject = nodes[i]->asContainer();
        if (!subject)
            continue;
        anySubject = true;
        // Positions are reported from 1 and count every node, also those passed over.
        error.subjectIndex = qint32(i + 1);
        error.subjectName = subject->name();
        if (subject->nodes.isEmpty()) {
            error.state = UploadableState::EmptySubject;
            return error;
        }
        for (qsizetype j = 0; j < subject->nodes.count(); ++j) {
            const Question* question = subject->nodes[j]->asQuestion();
            if (!question)
                continue;
            // Pages are tested before the answer, so a question lacking both is reported as
            // EmptyQuestion. The first problem in tree order ends the search.
            if (question->body()->pages.isEmpty())
                error.state = UploadableState::EmptyQuestion;
            else if (AnswerGrid::isTrimmedEmpty(question->trueAnswer()))
                error.state = UploadableState::EmptyAnswer;
            else
                continue;
            error.questionIndex = qint32(j + 1);
            error.questionName = question->name();
            return error;
        }
    }
    // A fresh object, because error still carries the name and position of the last subject looked
    // at.
    UploadableError result;
    if (!anySubject)
        result.state = UploadableState::Empty;
    return result;
}

void ExamProject::makeMixer(const RandomIndex& randomIndex)
{
    // Each subject's own mix flag still decides whether it is shuffled.
    for (const auto& node : nodes)
        if (ExamContainer* subject = node->asContainer())
            subject->makeMixer(randomIndex);
    // Has to wait until all subjects are mixed, so that it works on the final order.
    makeNumbering(subjectInternalNumbering());
}
