/*
 * Keeps the exam tree consistent in memory: it resets nodes, moves them between owners, checks
 * them, numbers questions and gives back the clusters of stored records. Recursive work starts at
 * a container and reaches the children through virtual calls, so a question handles itself and a
 * folder passes the call on. A question's answer key depends on its grid settings, and changing
 * one of them through its setter blanks the key. Projects announce to registered handlers before
 * their children go. Clearing a container frees no clusters, so removeStoredRecords() has to run
 * while the children are still in place.
 */
#include "ExamTree.h"

#include <QFileInfo>

// Plain pointers that the roots' destructors do not reset: whoever frees a root must also change
// the pointer to it.
ExamProject* currentProject = nullptr;
QuestionBase* currentQuestionBase = nullptr;
FileChangedHandler examFileChangedHandler;
FileTooLargeHandler examFileTooLargeHandler;
std::function<std::unique_ptr<AttachmentManager>()> attachmentManagerFactory;

// --- ExamNode --------------------------------------------------------------

ExamNode::ExamNode(bool createGuid) : m_guid(createGuid ? QUuid::createUuid() : QUuid()) {}

// The parent link and the order keep their values, so a node cleared in place still belongs to its
// container. The type falls back to None, which is why the derived classes set theirs again after
// this call.
void ExamNode::clear(bool createGuid)
{
    m_clusterIndex = 0;
    m_nodeType = ExamNodeType::None;
    m_name.clear();
    m_expanded = false;
    m_guid = createGuid ? QUuid::createUuid() : QUuid();
    m_checked = false;
    m_editMode = false;
}

bool ExamNode::canDragAccept(const ExamNode* node) const
{
    if (!isContainer() || node == this || !node)
        return false;
    // The root of a question base takes folders only; questions have to go into a folder below it.
    if (dynamic_cast<const QuestionBase*>(this) && node->isQuestion())
        return false;
    // Refuses to drop a node into its own subtree, which would cut the branch off as a ring. With
    // A > B > C, dragging A onto C climbs from B to A, meets the dragged node and returns false.
    for (const ExamNode* up = m_parent; up; up = up->parent())
        if (up == node)
            return false;
    return true;
}

void ExamNode::doRecursiveCheck(bool check)
{
    m_checked = check;
}

void ExamNode::removeStoredRecords(ClusterStore& fileSystem)
{
    // Cluster 0 holds the base's own record and is never handed to a node:
    // a node still at 0 was never stored and has nothing to release. A plain
    // node (only a crafted base holds one) has no record: its index may be
    // anyone's.
    if (m_clusterIndex != 0 && (isQuestion() || isContainer()))
        fileSystem.freeChainInMemory(m_clusterIndex);
}

QString ExamNode::nodeTypeToString(ExamNodeType nodeType)
{
    switch (nodeType) {
    case ExamNodeType::Container:
        return QStringLiteral("container");
    case ExamNodeType::Question:
        return QStringLiteral("document");
    default:
        return QStringLiteral("none");
    }
}

// --- ExamFile --------------------------------------------------------------

ExamFile::ExamFile(const FileChangedHandler& onFileChangedEvent)
{
    // The factory is looked up once, at construction: a file made while it is unset, or when it
    // returns null, keeps a null m_tempFileManager.
    if (attachmentManagerFactory) {
        m_tempFileManager = attachmentManagerFactory();
        if (m_tempFileManager) {
            m_tempFileManager->onFileChanged = onFileChangedEvent;
            // What a viewer saved larger than a blob may be would be
            // stored, and then fail to load every time, the old content gone.
            m_tempFileManager->maxContentSize = MaxContentSize;
            m_tempFileManager->onFileTooLarge = examFileTooLargeHandler;
        }
    }
}

// --- ExamContainer ---------------------------------------------------------

ExamContainer::ExamContainer(bool createGuid) : ExamNode(createGuid)
{
    m_nodeType = ExamNodeType::Container;
}

void ExamContainer::clear(bool createGuid)
{
    ExamNode::clear(createGuid);
    m_nodeType = ExamNodeType::Container;
    m_doMix = false;
    files.clear();
    nodes.clear();
}

// The node must be a direct child of this container. The link is cleared because it is a raw
// pointer that would dangle if this container were freed before the node gets a new parent.
std::unique_ptr<ExamNode> ExamContainer::extract(ExamNode* node)
{
    const qsizetype index = nodes.indexOf(node);
    std::unique_ptr<ExamNode> owned = nodes.extract(index);
    owned->setOnlyParent(nullptr);
    return owned;
}

void ExamContainer::doRecursiveCheck(bool check)
{
    ExamNode::doRecursiveCheck(check);
    for (const auto& node : nodes)
        node->doRecursiveCheck(check);
}

// Releases the whole subtree: this record, the attached files, then each child's records. The
// indexes are not reset to 0, so a second call would release the same chains again.
void ExamContainer::removeStoredRecords(ClusterStore& fileSystem)
{
    ExamNode::removeStoredRecords(fileSystem);
    // A folder's attached files go with it; a file never stored (cluster 0,
    // the root's record) releases nothing.
    for (const auto& file : files)
        if (file->fileClusterIndex != 0)
            fileSystem.freeChainInMemory(file->fileClusterIndex);
    for (const auto& node : nodes)
        node->removeStoredRecords(fileSystem);
}

// --- Question --------------------------------------------------------------

Question::Question(bool createGuid)
    : ExamNode(createGuid), m_header(std::make_unique<HeaderFooter>()),
      m_body(std::make_unique<Body>()), m_footer(std::make_unique<HeaderFooter>())
{
    m_nodeType = ExamNodeType::Question;
    // Header and footer share one class, so the footer has to be told its kind, here and again
    // after each clear.
    m_footer->setColonType(HeaderFooterKind::Footer);
}

void Question::clear(bool createGuid)
{
    ExamNode::clear(createGuid);
    m_nodeType = ExamNodeType::Question;
    // The three parts are emptied in place, so pointers taken from header(), body() and footer()
    // stay valid.
    m_header->clear();
    m_header->setColonType(HeaderFooterKind::Header);
    m_body->clear();
    m_footer->clear();
    m_footer->setColonType(HeaderFooterKind::Footer);
    // Written to the fields directly, as the key is emptied below anyway. The values repeat the
    // member initializers and DefaultQuestionParams, so a changed default has to be changed in all
    // three.
    m_questionType = QuestionType::None;
    m_questionDifficult = QuestionDifficulty::VeryEasy;
    m_answerType = AnswerType::None;
    m_descriptionForm = DescriptionForm::None;
    m_numberOfVariants = 5;
    m_numberOfBlocks = 1;
    m_numerator = 1.0;
    m_denominator = 1.0;
    m_wrongRightLead = false;
    m_wrongRightLeadCoef = 4.0;
    m_moveable = true;
    m_trueAnswer.clear();
    m_examinerAnswer.clear();
    m_ready = false;
    m_dataUnreadable = false;
    m_dataReadError.clear();
}

// Makes a blank key with one character per variant of each block: 5 variants and 3 blocks give 15
// blanks. The old key is lost. Without a question type or an answer type there is no grid, and the
// key is empty.
void Question::resetTrueAnswer()
{
    if (m_questionType != QuestionType::None && m_answerType != AnswerType::None)
        m_trueAnswer = QString(qsizetype(m_numberOfVariants) * m_numberOfBlocks, QLatin1Char(' '));
    else
        m_trueAnswer.clear();
}

void Question::setQuestionType(QuestionType value)
{
    // This early return protects the key: setting the value already held, as a form being
    // refreshed may do, would otherwise erase the answers. The other three grid setters do the
    // same.
    if (value == m_questionType)
        return;
    m_questionType = value;
    resetTrueAnswer();
}

void Question::setAnswerType(AnswerType value)
{
    if (value == m_answerType)
        return;
    m_answerType = value;
    resetTrueAnswer();
}

void Question::setNumberOfVariants(quint8 value)
{
    if (value == m_numberOfVariants)
        return;
    m_numberOfVariants = value;
    resetTrueAnswer();
}

void Question::setNumberOfBlocks(quint8 value)
{
    if (value == m_numberOfBlocks)
        return;
    m_numberOfBlocks = value;
    resetTrueAnswer();
}

namespace {
// A numerator or denominator not above 0 (or not a number) becomes 1.0.
double positiveOrOne(double value)
{
    // Written as "above 0" because a comparison with NaN is false, which sends NaN to 1.0 too;
    // testing for "not above 0" with <= would let it through. Positive infinity passes.
    return value > 0 ? value : 1.0;
}
} // namespace

void Question::setNumerator(double value)
{
    m_numerator = positiveOrOne(value);
}

void Question::setDenominator(double value)
{
    m_denominator = positiveOrOne(value);
}

void Question::getQuestionParams(DefaultQuestionParams& params) const
{
    params.questionType = m_questionType;
    params.answerType = m_answerType;
    params.descriptionForm = m_descriptionForm;
    params.numberOfVariants = m_numberOfVariants;
    params.numberOfBlocks = m_numberOfBlocks;
    params.numerator = m_numerator;
    params.denominator = m_denominator;
    params.wrongRightLead = m_wrongRightLead;
    params.wrongRightLeadCoef = m_wrongRightLeadCoef;
}

void Question::setQuestionParams(const DefaultQuestionParams& params)
{
    m_questionType = params.questionType;
    m_answerType = params.answerType;
    m_descriptionForm = params.descriptionForm;
    m_numberOfVariants = params.numberOfVariants;
    m_numberOfBlocks = params.numberOfBlocks;
    m_numerator = positiveOrOne(params.numerator);
    m_denominator = positiveOrOne(params.denominator);
    m_wrongRightLead = params.wrongRightLead;
    m_wrongRightLeadCoef = params.wrongRightLeadCoef;
    // Runs once, after the types and both counts are in place, since the key's length comes from
    // them. Unlike the single setters, this blanks the key even when no parameter changed.
    resetTrueAnswer();
}

void Question::storeRaw(QuestionType questionType, QuestionDifficulty difficult,
                        AnswerType answerType, DescriptionForm form, quint8 variants, quint8 blocks)
{
    m_questionType = questionType;
    m_questionDifficult = difficult;
    m_answerType = answerType;
    m_descriptionForm = form;
    m_numberOfVariants = variants;
    m_numberOfBlocks = blocks;
}

// A divisor of 0 or NaN is kept here as it came; scorable() is what keeps such a question out of
// the totals.
void Question::storeRawScoring(double numerator, double denominator, double coef)
{
    m_numerator = numerator;
    m_denominator = denominator;
    m_wrongRightLeadCoef = coef;
}

void Question::storeRawAnswers(const QString& trueAnswer, const QString& examinerAnswer)
{
    m_trueAnswer = trueAnswer;
    m_examinerAnswer = examinerAnswer;
}

// --- ExamProperty ----------------------------------------------------------

namespace {
// Comma-delimited text: an item holding the delimiter, a double quote or a
// character not above the blank is quoted, inner quotes doubled.
QString delimitedText(const QStringList& items)
{
    // One empty item is written as a pair of quotes, to tell it from an empty list, which gives
    // empty text.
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
            // Doubling comes before the outer quotes are added, so those stay single: a"b becomes
            // "a""b".
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(','));
}
} // namespace

QString ExamProperty::getDelimited() const
{
    // Passing both texts in one arg() call keeps a "%2" inside the name from being replaced. The
    // name City with the values Rome and New York gives: City { Rome,"New York" }.
    return QStringLiteral("%1 { %2 }").arg(name, delimitedText(strings));
}

// --- ExamProject -----------------------------------------------------------

namespace {
std::vector<ProjectReleaseHandler>& projectReleaseHandlers()
{
    // Never destroyed: a project may be freed among the static objects when
    // the program ends, and those that registered handlers (the result
    // sheets) stay alive for it.
    static auto* const handlers = new std::vector<ProjectReleaseHandler>;
    return *handlers;
}

void announceRelease(const ExamProject& project)
{
    // Handlers run at once, in the order they were registered. None may register another from
    // inside the call, as the growing vector could move under this loop.
    for (const ProjectReleaseHandler& handler : projectReleaseHandlers())
        handler(project);
}
} // namespace

void addProjectReleaseHandler(ProjectReleaseHandler handler)
{
    projectReleaseHandlers().push_back(std::move(handler));
}

ExamProject::ExamProject(bool createGuid)
    : ExamContainer(createGuid), m_examProperties(std::make_unique<ExamProperties>()),
      m_examAdvert(std::make_unique<Body>())
{}

ExamProject::~ExamProject()
{
    // The members and the container part are destroyed only after this body, so handlers still see
    // the full tree.
    announceRelease(*this);
}

void ExamProject::clear(bool createGuid)
{
    // Must come first: the next call destroys the nodes that handlers may still hold references
    // to.
    announceRelease(*this);
    ExamContainer::clear(createGuid);
    m_subjectInternalNumbering = true;
    m_autoShowExamResult = true;
    // These two are replaced, not emptied, so pointers from examProperties() and examAdvert()
    // become invalid. The default question parameters, the result header and uploadExam keep their
    // values.
    m_examProperties = std::make_unique<ExamProperties>();
    m_examAdvert = std::make_unique<Body>();
    changed = true;
    fileName.clear();
}

void ExamProject::setSubjectInternalNumbering(bool value)
{
    if (value == m_subjectInternalNumbering)
        return;
    m_subjectInternalNumbering = value;
    makeNumbering(value);
}

namespace {
// Walks depth first and overwrites the question names. Two subjects with 2 and 3 questions get 1,
// 2 and 1, 2, 3 per container, or 1 to 5 through the project.
void numberQuestions(ExamContainer& container, bool perContainer, int& counter)
{
    int own = 0;
    // Each call has its own count starting at 0, while counter is one variable shared by the whole
    // recursion; the reference picks which of them advances.
    int& count = perContainer ? own : counter;
    for (const auto& node : container.nodes) {
        if (auto* document = node->asQuestion())
            document->setName(QString::number(++count));
        else if (auto* child = node->asContainer())
            numberQuestions(*child, perContainer, counter);
    }
}
} // namespace

// Uses the argument and leaves the stored setting alone, so the setter has to store the value
// itself before calling this.
void ExamProject::makeNumbering(bool _SubjectInternalNumbering)
{
    int counter = 0;
    numberQuestions(*this, _SubjectInternalNumbering, counter);
}

// --- QuestionBase ----------------------------------------------------------

QuestionBase::QuestionBase(const QString& _FileName, std::unique_ptr<ClusterStore> fileSystem)
    : ExamContainer(false), baseFileSystem(std::move(fileSystem))
{
    // Only the last suffix is cut off: a file called algebra.2.base gives the name algebra.2. The
    // root is made without a GUID.
    setName(QFileInfo(_FileName).completeBaseName());
}

QuestionBase::~QuestionBase()
{
    // The store goes before the container part, as its records belong to it.
    baseFileSystem.reset();
}

void QuestionBase::setContainerInternalNumbering(bool value)
{
    if (value == m_containerInternalNumbering)
        return;
    m_containerInternalNumbering = value;
    // Resolves to this class's own empty makeNumbering(), so only the setting changes.
    makeNumbering(value);
}
