#include "ExamTree.h"

#include <QFileInfo>

TExamTreeBase* CurrentProject = nullptr;
TExamDataBase* CurrentQuestionBase = nullptr;
TOnFileChangedEvent ExamFileChangedHandler;
std::function<std::unique_ptr<TAttachmentManager>()> AttachmentManagerFactory;

// --- TExamNode -------------------------------------------------------------

TExamNode::TExamNode(bool CreateGUID) : fGUID(CreateGUID ? QUuid::createUuid() : QUuid()) {}

void TExamNode::Clear(bool CreateGUID)
{
    fClusterIndex = 0;
    fNodeType = entNone;
    fName.clear();
    fExpanded = false;
    fGUID = CreateGUID ? QUuid::createUuid() : QUuid();
    fChecked = false;
    fEditMode = false;
}

bool TExamNode::CanDragAccept(const TExamNode* ANode) const
{
    if (!IsContainer() || ANode == this || !ANode)
        return false;
    if (dynamic_cast<const TExamDataBase*>(this) && ANode->IsDocument())
        return false;
    for (const TExamNode* up = fParent; up; up = up->Parent())
        if (up == ANode)
            return false;
    return true;
}

void TExamNode::DoRecursiveCheck(bool Check)
{
    fChecked = Check;
}

void TExamNode::RemoveDataBaseResource(TClusterStore& FileSystem)
{
    FileSystem.Deletecluster_UnState(fClusterIndex);
}

QString TExamNode::NodeTypeToString(TExamNodeType ANodeType)
{
    switch (ANodeType) {
    case entContainer:
        return QStringLiteral("container");
    case entDocument:
        return QStringLiteral("document");
    default:
        return QStringLiteral("none");
    }
}

// --- TExamFile -------------------------------------------------------------

TExamFile::TExamFile(const TOnFileChangedEvent& OnFileChangedEvent)
{
    if (AttachmentManagerFactory) {
        FTempFileManager = AttachmentManagerFactory();
        if (FTempFileManager)
            FTempFileManager->OnFileChanged = OnFileChangedEvent;
    }
}

// --- TExamContainer --------------------------------------------------------

TExamContainer::TExamContainer(bool CreateGUID) : TExamNode(CreateGUID)
{
    fNodeType = entContainer;
}

void TExamContainer::Clear(bool CreateGUID)
{
    TExamNode::Clear(CreateGUID);
    fNodeType = entContainer;
    fDoMix = false;
    Files.Clear();
    Nodes.Clear();
}

std::unique_ptr<TExamNode> TExamContainer::Extract(TExamNode* node)
{
    const qsizetype index = Nodes.IndexOf(node);
    std::unique_ptr<TExamNode> owned = Nodes.Extract(index);
    owned->SetOnlyParent(nullptr);
    return owned;
}

void TExamContainer::DoRecursiveCheck(bool Check)
{
    TExamNode::DoRecursiveCheck(Check);
    for (const auto& node : Nodes)
        node->DoRecursiveCheck(Check);
}

void TExamContainer::RemoveDataBaseResource(TClusterStore& FileSystem)
{
    TExamNode::RemoveDataBaseResource(FileSystem);
    for (const auto& node : Nodes)
        node->RemoveDataBaseResource(FileSystem);
}

// --- TExamDocument ---------------------------------------------------------

TExamDocument::TExamDocument(bool CreateGUID)
    : TExamNode(CreateGUID), fHeader(std::make_unique<TColon>()), fBody(std::make_unique<TBody>()),
      fFooter(std::make_unique<TColon>())
{
    fNodeType = entDocument;
    fFooter->SetColonType(ctFooter);
}

void TExamDocument::Clear(bool CreateGUID)
{
    TExamNode::Clear(CreateGUID);
    fNodeType = entDocument;
    fHeader->Clear();
    fHeader->SetColonType(ctHeader);
    fBody->Clear();
    fFooter->Clear();
    fFooter->SetColonType(ctFooter);
    fQuestionType = qtNone;
    fQuestionDifficult = qdVeryEasy;
    fAnswerType = atNone;
    fDescriptionForm = dfNone;
    fNumberOfVariants = 5;
    fNumberOfBloks = 1;
    fNumerator = 1.0;
    fDenominator = 1.0;
    fWrongRightLead = false;
    fWrongRightLeadCoef = 4.0;
    fMoveable = true;
    fTrueAnswer.clear();
    fExaminerAnswer.clear();
    fReady = false;
}

void TExamDocument::ResetTrueAnswer()
{
    if (fQuestionType != qtNone && fAnswerType != atNone)
        fTrueAnswer = QString(qsizetype(fNumberOfVariants) * fNumberOfBloks, QLatin1Char(' '));
    else
        fTrueAnswer.clear();
}

void TExamDocument::SetQuestionType(TQuestionType value)
{
    if (value == fQuestionType)
        return;
    fQuestionType = value;
    ResetTrueAnswer();
}

void TExamDocument::SetAnswerType(TAnswerType value)
{
    if (value == fAnswerType)
        return;
    fAnswerType = value;
    ResetTrueAnswer();
}

void TExamDocument::SetNumberOfVariants(quint8 value)
{
    if (value == fNumberOfVariants)
        return;
    fNumberOfVariants = value;
    ResetTrueAnswer();
}

void TExamDocument::SetNumberOfBloks(quint8 value)
{
    if (value == fNumberOfBloks)
        return;
    fNumberOfBloks = value;
    ResetTrueAnswer();
}

namespace {
// A numerator or denominator not above 0 (or not a number) becomes 1.0.
double positiveOrOne(double value)
{
    return value > 0 ? value : 1.0;
}
} // namespace

void TExamDocument::SetNumerator(double value)
{
    fNumerator = positiveOrOne(value);
}

void TExamDocument::SetDenominator(double value)
{
    fDenominator = positiveOrOne(value);
}

void TExamDocument::GetDocumentParams(TDefaultDocumentParams& Params) const
{
    Params.QuestionType = fQuestionType;
    Params.AnswerType = fAnswerType;
    Params.DescriptionForm = fDescriptionForm;
    Params.NumberOfVariants = fNumberOfVariants;
    Params.NumberOfBloks = fNumberOfBloks;
    Params.Numerator = fNumerator;
    Params.Denominator = fDenominator;
    Params.WrongRightLead = fWrongRightLead;
    Params.WrongRightLeadCoef = fWrongRightLeadCoef;
}

void TExamDocument::SetDocumentParams(const TDefaultDocumentParams& Params)
{
    fQuestionType = Params.QuestionType;
    fAnswerType = Params.AnswerType;
    fDescriptionForm = Params.DescriptionForm;
    fNumberOfVariants = Params.NumberOfVariants;
    fNumberOfBloks = Params.NumberOfBloks;
    fNumerator = positiveOrOne(Params.Numerator);
    fDenominator = positiveOrOne(Params.Denominator);
    fWrongRightLead = Params.WrongRightLead;
    fWrongRightLeadCoef = Params.WrongRightLeadCoef;
    ResetTrueAnswer();
}

void TExamDocument::StoreRaw(TQuestionType questionType, TQuestionDifficult difficult,
                             TAnswerType answerType, TDescriptionForm form, quint8 variants,
                             quint8 blocks)
{
    fQuestionType = questionType;
    fQuestionDifficult = difficult;
    fAnswerType = answerType;
    fDescriptionForm = form;
    fNumberOfVariants = variants;
    fNumberOfBloks = blocks;
}

void TExamDocument::StoreRawScoring(double numerator, double denominator, double coef)
{
    fNumerator = numerator;
    fDenominator = denominator;
    fWrongRightLeadCoef = coef;
}

void TExamDocument::StoreRawAnswers(const QString& trueAnswer, const QString& examinerAnswer)
{
    fTrueAnswer = trueAnswer;
    fExaminerAnswer = examinerAnswer;
}

// --- TExamProperty ---------------------------------------------------------

namespace {
// Comma-delimited text: an item holding the delimiter, a double quote or a
// character not above the blank is quoted, inner quotes doubled.
QString delimitedText(const QStringList& items)
{
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        const bool quote = std::any_of(item.cbegin(), item.cend(), [](QChar c) {
            return c == QLatin1Char(',') || c == QLatin1Char('"') || c.unicode() <= 0x20;
        });
        if (quote) {
            QString quoted = item;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(','));
}
} // namespace

QString TExamProperty::GetDelimited() const
{
    return QStringLiteral("%1 { %2 }").arg(Name, delimitedText(Strings));
}

// --- TExamTreeBase ---------------------------------------------------------

namespace {
std::vector<TProjectReleaseHandler>& projectReleaseHandlers()
{
    static std::vector<TProjectReleaseHandler> handlers;
    return handlers;
}

void announceRelease(const TExamTreeBase& project)
{
    for (const TProjectReleaseHandler& handler : projectReleaseHandlers())
        handler(project);
}
} // namespace

void AddProjectReleaseHandler(TProjectReleaseHandler Handler)
{
    projectReleaseHandlers().push_back(std::move(Handler));
}

TExamTreeBase::TExamTreeBase(bool CreateGUID)
    : TExamContainer(CreateGUID), fExamProperties(std::make_unique<TExamProperties>()),
      fExamAdvert(std::make_unique<TBody>())
{}

TExamTreeBase::~TExamTreeBase()
{
    announceRelease(*this);
}

void TExamTreeBase::Clear(bool CreateGUID)
{
    announceRelease(*this);
    TExamContainer::Clear(CreateGUID);
    fSubjectInternalNumbering = true;
    fAutoShowExamResult = true;
    fExamProperties = std::make_unique<TExamProperties>();
    fExamAdvert = std::make_unique<TBody>();
    Changed = true;
    FileName.clear();
}

void TExamTreeBase::SetSubjectInternalNumbering(bool value)
{
    if (value == fSubjectInternalNumbering)
        return;
    fSubjectInternalNumbering = value;
    MakeNumbering(value);
}

namespace {
void numberDocuments(TExamContainer& container, bool perContainer, int& counter)
{
    int own = 0;
    int& count = perContainer ? own : counter;
    for (const auto& node : container.Nodes) {
        if (auto* document = node->AsDocument())
            document->SetName(QString::number(++count));
        else if (auto* child = node->AsContainer())
            numberDocuments(*child, perContainer, counter);
    }
}
} // namespace

void TExamTreeBase::MakeNumbering(bool _SubjectInternalNumbering)
{
    int counter = 0;
    numberDocuments(*this, _SubjectInternalNumbering, counter);
}

// --- TExamDataBase ---------------------------------------------------------

TExamDataBase::TExamDataBase(const QString& _FileName, std::unique_ptr<TClusterStore> fileSystem)
    : TExamContainer(false), BaseFileSystem(std::move(fileSystem))
{
    SetName(QFileInfo(_FileName).completeBaseName());
}

TExamDataBase::~TExamDataBase()
{
    // The store goes before the container part, as its records belong to it.
    BaseFileSystem.reset();
}

void TExamDataBase::SetContainerInternalNumbering(bool value)
{
    if (value == fContainerInternalNumbering)
        return;
    fContainerInternalNumbering = value;
    MakeNumbering(value);
}
