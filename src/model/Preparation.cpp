#include "AnswerGrid.h"
#include "ExamTree.h"
#include "TreeWalk.h"

#include <QRandomGenerator>

// Getting a project ready to be published or scored, and filling a project
// from a question base.

namespace {

int systemRandomIndex(int bound)
{
    return int(QRandomGenerator::global()->bounded(quint32(bound)));
}

} // namespace

// --- TExamDocument ---------------------------------------------------------

QString TExamDocument::GetKeyIdentifier() const
{
    return QStringLiteral("%1.%2.%3.%4.%5.%6.%7")
        .arg(int(fQuestionType))
        .arg(int(fAnswerType))
        .arg(fDescriptionForm != dfNone ? 1 : 0)
        .arg(int(fNumberOfVariants))
        .arg(int(fNumberOfBloks))
        .arg(fMoveable ? 1 : 0)
        .arg(int(fQuestionDifficult));
}

bool TExamDocument::IsReadyForUse(bool IsBaseDoc) const
{
    const bool complete = fQuestionType != qtNone && fAnswerType != atNone &&
                          fDescriptionForm != dfNone && fNumberOfVariants != 0 &&
                          fNumberOfBloks != 0 && !AnswerGrid::IsTrimmedEmpty(fTrueAnswer);
    // A base question's pages are loaded only while it is edited.
    return complete && (IsBaseDoc || !fBody->Pages.IsEmpty());
}

void TExamDocument::CopyIdentifierParams(const TExamDocument& Doc)
{
    SetGUID(Doc.GUID());
    fQuestionType = Doc.fQuestionType;
    fDescriptionForm = Doc.fDescriptionForm;
    fNumberOfVariants = Doc.fNumberOfVariants;
    fNumberOfBloks = Doc.fNumberOfBloks;
    fMoveable = Doc.fMoveable;
    fQuestionDifficult = Doc.fQuestionDifficult;
    SetAnswerType(Doc.fAnswerType);
}

void TExamDocument::CopyDataFrom(const TExamDocument& Doc)
{
    fHeader->CopyFrom(*Doc.fHeader);
    fBody->CopyFrom(*Doc.fBody);
    fFooter->CopyFrom(*Doc.fFooter);
}

void TExamDocument::ClearData()
{
    fHeader->Clear();
    fHeader->SetColonType(ctHeader);
    fBody->Clear();
    fFooter->Clear();
    fFooter->SetColonType(ctFooter);
}

// --- TExamNode -------------------------------------------------------------

void TExamNode::DoCheckEqualIdentifiersInContainer(bool, TExamDocument*)
{
    const TExamDocument* self = AsDocument();
    if (!self || !fParent)
        return;
    const QString key = self->GetKeyIdentifier();
    for (const auto& node : fParent->Nodes)
        if (TExamDocument* sibling = node->AsDocument())
            sibling->SetChecked(sibling->GetKeyIdentifier() == key);
}

// --- TExamContainer --------------------------------------------------------

void TExamContainer::MakeMixer(const TRandomIndex& randomIndex)
{
    if (!fDoMix)
        return;
    auto& items = Nodes.Items();
    auto isMoveable = [](const std::unique_ptr<TExamNode>& node) {
        const TExamDocument* document = node->AsDocument();
        return document && document->Moveable();
    };
    std::vector<std::unique_ptr<TExamNode>> moveable;
    for (auto& node : items)
        if (isMoveable(node))
            moveable.push_back(std::move(node));
    if (moveable.size() > 1) {
        const TRandomIndex draw = randomIndex ? randomIndex : TRandomIndex(systemRandomIndex);
        for (int i = int(moveable.size()) - 1; i >= 1; --i)
            std::swap(moveable[size_t(i)], moveable[size_t(draw(i + 1))]);
    }
    // The emptied slots are exactly the moveable positions; fill them in order.
    auto next = moveable.begin();
    for (auto& node : items)
        if (!node)
            node = std::move(*next++);
}

void TExamContainer::BuildCheckedDocuments(QList<TExamDocument*>& List, bool OnlyIsReady,
                                           bool IsBaseDoc) const
{
    ForEachDocument(*this, [&](TExamDocument& document) {
        if (document.Checked() && (!OnlyIsReady || document.IsReadyForUse(IsBaseDoc)))
            List.append(&document);
    });
}

std::map<QString, std::unique_ptr<TExamDocument>> TExamContainer::GenerateUnicalDocuments() const
{
    std::map<QString, std::unique_ptr<TExamDocument>> templates;
    for (const auto& node : Nodes) {
        const TExamDocument* document = node->AsDocument();
        if (!document)
            continue;
        auto& slot = templates[document->GetKeyIdentifier()];
        if (slot)
            continue;
        // The template gets the grid by storing, not through the setters, so
        // its key stays empty.
        slot = std::make_unique<TExamDocument>(false);
        slot->StoreRaw(document->QuestionType(), document->QuestionDifficult(),
                       document->AnswerType(), document->DescriptionForm(),
                       document->NumberOfVariants(), document->NumberOfBloks());
        slot->SetMoveable(document->Moveable());
    }
    return templates;
}

bool TExamContainer::IsUnicalGUID(const QUuid& _GUID) const
{
    for (const auto& node : Nodes) {
        if (const TExamDocument* document = node->AsDocument()) {
            if (document->GUID() == _GUID)
                return false;
        } else if (const TExamContainer* child = node->AsContainer()) {
            if (!child->IsUnicalGUID(_GUID))
                return false;
        }
    }
    return true;
}

// --- TExamTreeBase ---------------------------------------------------------

void TExamTreeBase::SetOrdersRecursively()
{
    for (qsizetype i = 0; i < Nodes.Count(); ++i) {
        if (TExamContainer* subject = Nodes[i]->AsContainer()) {
            subject->SetOrder(qint32(i));
            SetSubjectOrders(subject);
        }
    }
}

void TExamTreeBase::SetSubjectOrders(TExamContainer* Subject)
{
    for (qsizetype i = 0; i < Subject->Nodes.Count(); ++i)
        if (TExamDocument* question = Subject->Nodes[i]->AsDocument())
            question->SetOrder(qint32(i));
}

void TExamTreeBase::MakeAnswerable()
{
    for (const auto& subject : Nodes)
        if (const TExamContainer* container = subject->AsContainer())
            for (const auto& node : container->Nodes)
                if (TExamDocument* question = node->AsDocument())
                    question->SetReady(true);
}

TExamUploadAbleError TExamTreeBase::UploadAble() const
{
    TExamUploadAbleError error;
    if (Nodes.IsEmpty()) {
        error.State = eusEmpty;
        return error;
    }
    for (qsizetype i = 0; i < Nodes.Count(); ++i) {
        const TExamContainer* subject = Nodes[i]->AsContainer();
        if (!subject)
            continue;
        error.SubjectIndex = qint32(i + 1);
        error.SubjectName = subject->Name();
        if (subject->Nodes.IsEmpty()) {
            error.State = eusEmptySubject;
            return error;
        }
        for (qsizetype j = 0; j < subject->Nodes.Count(); ++j) {
            const TExamDocument* question = subject->Nodes[j]->AsDocument();
            if (!question)
                continue;
            if (question->Body()->Pages.IsEmpty())
                error.State = eusEmptyQuestion;
            else if (AnswerGrid::IsTrimmedEmpty(question->TrueAnswer()))
                error.State = eusEmptyAnswer;
            else
                continue;
            error.QuestionIndex = qint32(j + 1);
            error.QuestionName = question->Name();
            return error;
        }
    }
    return TExamUploadAbleError{};
}

void TExamTreeBase::MakeMixer(const TRandomIndex& randomIndex)
{
    for (const auto& node : Nodes)
        if (TExamContainer* subject = node->AsContainer())
            subject->MakeMixer(randomIndex);
    MakeNumbering(SubjectInternalNumbering());
}
