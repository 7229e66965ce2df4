#pragma once

#include "Attachments.h"
#include "ClusterStore.h"
#include "ObjectList.h"
#include "PageContent.h"
#include "UploadExam.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <unordered_set>
#include <vector>

class QIODevice;

// The exam tree: projects (subject > question) and question bases (folders
// nested to any depth). Containers own their children; parent() is a
// non-owning link. Moving a node between containers moves its ownership.

enum class ExamNodeType : quint8
{
    None,
    Container,
    Question
};
enum class QuestionType : quint8
{
    None,
    Choice,
    Matching
};
enum class AnswerType : quint8
{
    None,
    Alphabet,
    Digit
};
enum class DescriptionForm : quint8
{
    None,
    Horizontal,
    Vertical
};
enum class QuestionDifficulty : quint8
{
    VeryEasy,
    Easy,
    Moderate,
    Difficult,
    VeryDifficult
};
enum class UploadableState : quint8
{
    Empty,
    EmptySubject,
    EmptyQuestion,
    EmptyAnswer,
    Ok
};

// The parameters a new question takes. The defaults are those of a new
// question: a root made with zeros would give its first question a zero
// denominator, and every score would stop being a number.
struct DefaultQuestionParams
{
    QuestionType questionType = QuestionType::None;
    QuestionDifficulty questionDifficult = QuestionDifficulty::VeryEasy;
    AnswerType answerType = AnswerType::None;
    DescriptionForm descriptionForm = DescriptionForm::None;
    quint8 numberOfVariants = 5;
    quint8 numberOfBlocks = 1;
    double numerator = 1.0;
    double denominator = 1.0;
    bool wrongRightLead = false;
    double wrongRightLeadCoef = 4.0;
    bool moveable = true;

    bool operator==(const DefaultQuestionParams&) const = default;
};

// The heading of a shown result sheet; never stored.
struct ResultHeader
{
    QString organizer;
    QString examiner;
    QDateTime startDateTime;
    QDateTime finishDateTime;
};

// The first problem that keeps a project from being published.
struct UploadableError
{
    UploadableState state = UploadableState::Ok;
    qint32 subjectIndex = 0; // 1-based
    QString subjectName;
    qint32 questionIndex = 0; // 1-based
    QString questionName;
};

// Everything a result sheet and the report grid read from a container,
// gathered in one walk of its subtree (see ExamContainer::tally).
struct ResultTally
{
    int subjectCount = 0;
    int questionCount = 0;
    QString qResultStr;
    int correctCount = 0;
    int inCorrectCount = 0;
    int unansweredCount = 0;
    int answeredCount = 0;
    // Both always finite: a sum that would overflow stops at the largest
    // finite double.
    double maxScore = 0;
    double score = 0; // never below 0
};

// Draws an index from 0 to bound - 1; mixing takes it so that tests can
// fix the order.
using RandomIndex = std::function<int(int bound)>;
// The program's own draw, from the system's random generator.
int systemRandomIndex(int bound);

class QIODevice;
class CompactAnswers;
class ExamContainer;
class Question;
class ValueReader;
class ValueWriter;

class ExamNode
{
public:
    // A detached node; a container's append() or addNew() gives it its parent.
    explicit ExamNode(bool createGuid);
    virtual ~ExamNode() = default;
    ExamNode(const ExamNode&) = delete;
    ExamNode& operator=(const ExamNode&) = delete;

    virtual void clear(bool createGuid);
    // The binary form; the type byte is read only when canReadType is true.
    virtual void writeTo(ValueWriter& writer) const;
    virtual void readFrom(ValueReader& reader, bool canReadType);

    quint32 clusterIndex() const { return m_clusterIndex; }
    void setClusterIndex(quint32 value) { m_clusterIndex = value; }
    ExamNodeType nodeType() const { return m_nodeType; }
    const QString& name() const { return m_name; }
    void setName(const QString& value) { m_name = value; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool value) { m_expanded = value; }
    const QUuid& guid() const { return m_guid; }
    void setGuid(const QUuid& value) { m_guid = value; }
    ExamContainer* parent() const { return m_parent; }
    // Stores the link only; used when a caller moves a node between lists itself.
    void setOnlyParent(ExamContainer* value) { m_parent = value; }
    bool checked() const { return m_checked; }
    void setChecked(bool value) { m_checked = value; }
    bool editMode() const { return m_editMode; }
    void setEditMode(bool value) { m_editMode = value; }
    qint32 order() const { return m_order; }
    void setOrder(qint32 value) { m_order = value; }

    // Kind tests by virtual call rather than dynamic_cast: scoring walks the
    // whole tree for every participant of a report.
    virtual ExamContainer* asContainer() { return nullptr; }
    virtual Question* asQuestion() { return nullptr; }
    const ExamContainer* asContainer() const { return const_cast<ExamNode*>(this)->asContainer(); }
    const Question* asQuestion() const { return const_cast<ExamNode*>(this)->asQuestion(); }
    bool isContainer() const { return asContainer() != nullptr; }
    bool isQuestion() const { return asQuestion() != nullptr; }

    // Asked of the node under the mouse (this) for the dragged node.
    bool canDragAccept(const ExamNode* node) const;
    virtual void doRecursiveCheck(bool check);
    virtual void removeStoredRecords(ClusterStore& fileSystem);
    static QString nodeTypeToString(ExamNodeType nodeType);

    // For a question: checks every sibling question (itself included) whose
    // key identifier equals its own and unchecks the others. The arguments
    // take no part in it.
    void doCheckEqualIdentifiersInContainer(bool check, Question* doc);

    // Not const: a container puts its children in order() first.
    virtual void toJsonObject(JsonWriter& json);
    virtual void addMediaToZip(ZipWriter&) const {}

protected:
    void writeJsonNodePart(JsonWriter& json, bool withGuid) const;

    ExamNodeType m_nodeType = ExamNodeType::None;

private:
    // Beside the type, so that a walk over many nodes that asks only for
    // checked ones reads one line of each (making an exam from a large base).
    bool m_checked = false;
    quint32 m_clusterIndex = 0;
    QString m_name;
    bool m_expanded = false;
    QUuid m_guid;
    ExamContainer* m_parent = nullptr;
    bool m_editMode = false;
    qint32 m_order = 0;
};

// A file attached to a question-base container.
class ExamFile
{
public:
    explicit ExamFile(const FileChangedHandler& onFileChangedEvent);

    // The largest file a folder takes; its blob never inflates past it.
    static constexpr qsizetype MaxContentSize = qsizetype(128) << 20;

    // The blob at fileClusterIndex: the file's bytes as one zlib stream.
    // Loading raises ZlibError for a damaged or missing blob.
    void dataSaveToBase(const QByteArray& stream, ClusterStore& fileSystem) const;
    QByteArray dataLoadFromBase(ClusterStore& fileSystem) const;

    QPointer<QObject> control; // the window's object for the file; not owned
    std::unique_ptr<AttachmentManager> m_tempFileManager;
    quint32 fileClusterIndex = 0;
    QString fileName;
};

class ExamContainer : public ExamNode
{
public:
    explicit ExamContainer(bool createGuid);

    using ExamNode::asContainer;
    ExamContainer* asContainer() override { return this; }
    void clear(bool createGuid) override;
    void writeTo(ValueWriter& writer) const override;
    void readFrom(ValueReader& reader, bool canReadType) override;

    bool doMix() const { return m_doMix; }
    void setDoMix(bool value) { m_doMix = value; }

    ObjectList<ExamNode> nodes;
    ObjectList<ExamFile> files;

    // Takes ownership of a node: sets its parent and appends it to nodes.
    template <typename T> T* append(std::unique_ptr<T> node)
    {
        node->setOnlyParent(this);
        return nodes.add(std::move(node));
    }
    template <typename T> T* insert(qsizetype index, std::unique_ptr<T> node)
    {
        node->setOnlyParent(this);
        return nodes.insert(index, std::move(node));
    }
    // Creates a new child of the given class at the end of nodes.
    template <typename T> T* addNew(bool createGuid = true)
    {
        return append(std::make_unique<T>(createGuid));
    }
    // Takes a child out of nodes and hands its ownership to the caller.
    std::unique_ptr<ExamNode> extract(ExamNode* node);

    void doRecursiveCheck(bool check) override;
    void removeStoredRecords(ClusterStore& fileSystem) override;

    // The structure record: the children with their parameters and the
    // attached files (the question base's root first writes its own fields).
    // Reading empties nodes but appends to files; read errors raise
    // ReadError and keep the entries read before them.
    void structureWriteToStream(QByteArray& stream) const;
    void structureReadFromStream(const QByteArray& stream);
    void structureSaveToBase(ClusterStore& fileSystem) const;
    void structureLoadFromBase(ClusterStore& fileSystem);
    // This record and those of all folders below, depth first; a folder
    // whose record was read already, or any record of the tree that does not
    // own its chain of clusters alone (a damaged base), raises ReadError.
    void structureLoadFromBaseRecursive(ClusterStore& fileSystem);
    // Stores a child just added to nodes, or a file just added to files
    // with its content: the new record first, then this container's
    // structure, in one edit of the store. The other order would let this
    // record grow into the cluster chosen for the new one.
    void storeNewChild(const ExamNode& child, ClusterStore& fileSystem) const;
    void storeNewFile(const ExamFile& file, const QByteArray& content,
                      ClusterStore& fileSystem) const;

    // Results of the subtree. tally() computes all of them in one walk and,
    // when asked, the tally of every direct child container too; the single
    // properties each run their own walk.
    ResultTally tally(QList<ResultTally>* childTallies = nullptr) const;
    int subjectCount() const { return tally().subjectCount; }
    int questionCount() const { return tally().questionCount; }
    QString qResultStr() const { return tally().qResultStr; }
    int correctCount() const { return tally().correctCount; }
    int inCorrectCount() const { return tally().inCorrectCount; }
    int unansweredCount() const { return tally().unansweredCount; }
    int answeredCount() const { return tally().answeredCount; }
    double maxScore() const { return tally().maxScore; }
    double score() const { return tally().score; }

    // Answer packages: one entry per question, depth first; installing gives
    // every question the answer of the first entry with its GUID, or an empty
    // answer when the package has none for it.
    void makeCompactAnswers(CompactAnswers& compactAnswers) const;
    void installCompactAnswers(const CompactAnswers& compactAnswers);

    // Preparation and selection.
    virtual void makeMixer(const RandomIndex& randomIndex = {});
    void buildCheckedQuestions(QList<Question*>& list, bool onlyIsReady, bool isBaseDoc) const;
    std::map<QString, std::unique_ptr<Question>> generateUniqueQuestions() const;
    bool isUniqueGuid(const QUuid& _GUID) const;

    void toJsonObject(JsonWriter& json) override;
    void addMediaToZip(ZipWriter& zipFile) const override;

protected:
    void writeJsonContainerPart(JsonWriter& json, bool withGuid);
    // Fields a structure record holds before the children: only the root's.
    virtual void writeStructureHead(ValueWriter&) const {}
    virtual void readStructureHead(ValueReader&) {}

private:
    void readStructureEntries(ValueReader& reader);
    void loadStructuresBelow(ClusterStore& fileSystem, std::unordered_set<quint32>& visited,
                             int depth);

    bool m_doMix = false;
};

class Question : public ExamNode
{
public:
    explicit Question(bool createGuid);

    using ExamNode::asQuestion;
    Question* asQuestion() override { return this; }
    void clear(bool createGuid) override;
    void writeTo(ValueWriter& writer) const override;
    void readFrom(ValueReader& reader, bool canReadType) override;

    HeaderFooter* header() const { return m_header.get(); }
    Body* body() const { return m_body.get(); }
    HeaderFooter* footer() const { return m_footer.get(); }

    QuestionType questionType() const { return m_questionType; }
    void setQuestionType(QuestionType value);
    QuestionDifficulty questionDifficult() const { return m_questionDifficult; }
    void setQuestionDifficult(QuestionDifficulty value) { m_questionDifficult = value; }
    AnswerType answerType() const { return m_answerType; }
    void setAnswerType(AnswerType value);
    DescriptionForm descriptionForm() const { return m_descriptionForm; }
    void setDescriptionForm(DescriptionForm value) { m_descriptionForm = value; }
    quint8 numberOfVariants() const { return m_numberOfVariants; }
    void setNumberOfVariants(quint8 value);
    quint8 numberOfBlocks() const { return m_numberOfBlocks; }
    void setNumberOfBlocks(quint8 value);
    double numerator() const { return m_numerator; }
    void setNumerator(double value);
    double denominator() const { return m_denominator; }
    void setDenominator(double value);
    bool wrongRightLead() const { return m_wrongRightLead; }
    void setWrongRightLead(bool value) { m_wrongRightLead = value; }
    double wrongRightLeadCoef() const { return m_wrongRightLeadCoef; }
    void setWrongRightLeadCoef(double value) { m_wrongRightLeadCoef = value; }
    bool moveable() const { return m_moveable; }
    void setMoveable(bool value) { m_moveable = value; }
    const QString& trueAnswer() const { return m_trueAnswer; }
    const QString& examinerAnswer() const { return m_examinerAnswer; }
    void setExaminerAnswer(const QString& value) { m_examinerAnswer = value; }
    void setExaminerAnswer(QLatin1StringView value) { m_examinerAnswer = value; }
    void setExaminerAnswer(QStringView value) { m_examinerAnswer = value.toString(); }
    bool ready() const { return m_ready; }
    void setReady(bool value) { m_ready = value; }

    // The answer key; writing validates it and drops an invalid key silently.
    const QString& answer() const { return m_trueAnswer; }
    void setAnswer(const QString& s);
    QChar qResult() const;   // '+', '-' or a blank
    double score() const;    // always a finite number
    double maxScore() const; // what a right answer scores, 0 when unscorable
    // What a wrong answer adds (not above 0), 0 when wrong answers cost nothing.
    double wrongAnswerScore() const;
    QString compactTrueAnswer() const;
    QString compactExaminerAnswer() const;
    // The same into text, reusing its storage: an export writes them for
    // every question of thousands of participations.
    void compactTrueAnswer(QString& text) const;
    void compactExaminerAnswer(QString& text) const;

    // Preparation.
    QString getKeyIdentifier() const;
    bool isReadyForUse(bool isBaseDoc) const;
    void copyIdentifierParams(const Question& doc);
    void copyDataFrom(const Question& doc);
    // Exchanges header, body and footer with doc's, copying nothing.
    void swapData(Question& doc);
    void clearData();

    // The data record in a question base: header, body and footer. Reading
    // empties them first (clearData).
    void dataWriteTo(ValueWriter& writer) const;
    void dataReadFrom(ValueReader& reader);
    // Raises the read error again for a question whose record failed to
    // load: what was read of a damaged record never replaces it.
    void dataWriteToStream(QByteArray& stream) const;
    void dataReadFromStream(const QByteArray& stream);
    void dataSaveToBase(ClusterStore& fileSystem) const;
    // A record that fails to read leaves the question without content and
    // marked unreadable (with the error's text) until a later load succeeds.
    void dataLoadFromBase(ClusterStore& fileSystem);
    bool dataUnreadable() const { return m_dataUnreadable; }
    const QString& dataReadError() const { return m_dataReadError; }

    // Fills the nine grid and scoring fields of params; questionDifficult
    // and moveable of params keep what they held.
    void getQuestionParams(DefaultQuestionParams& params) const;
    // Takes the nine fields (a numerator or denominator not above 0 becomes
    // 1.0, as through their setters) and resets the answer key.
    void setQuestionParams(const DefaultQuestionParams& params);

    // Readers store values as read, without setters or the key reset.
    void storeRaw(QuestionType questionType, QuestionDifficulty difficult, AnswerType answerType,
                  DescriptionForm form, quint8 variants, quint8 blocks);
    void storeRawScoring(double numerator, double denominator, double coef);
    void storeRawAnswers(const QString& trueAnswer, const QString& examinerAnswer);

    void toJsonObject(JsonWriter& json) override;
    void addMediaToZip(ZipWriter& zipFile) const override;
    static QString questionTypeToString(QuestionType questionType);
    static QString questionDifficultToString(QuestionDifficulty questionDifficult);
    static QString answerTypeToString(AnswerType answerType);
    static QString descriptionFormToString(DescriptionForm descriptionForm);

protected:
    void resetTrueAnswer();
    // A question whose divisor is not above 0 (only a damaged record or
    // stream can hold one) scores nothing and counts nothing towards the
    // maximum, rather than spreading a non-number through every total.
    bool scorable() const
    {
        return m_denominator > 0 && (!m_wrongRightLead || m_wrongRightLeadCoef > 0);
    }
    // qResult, told whether the key is blank.
    QChar judge(bool keyIsBlank) const;
    // Judges the question once and adds it to a container's tally; returns
    // its qResult character.
    QChar addToTally(ResultTally& tally, double& score) const;
    friend class ExamContainer;

private:
    // The fields of the key identifier first and together: making an exam
    // compares them for every question of a large base.
    QuestionType m_questionType = QuestionType::None;
    QuestionDifficulty m_questionDifficult = QuestionDifficulty::VeryEasy;
    AnswerType m_answerType = AnswerType::None;
    DescriptionForm m_descriptionForm = DescriptionForm::None;
    quint8 m_numberOfVariants = 5;
    quint8 m_numberOfBlocks = 1;
    bool m_moveable = true;
    std::unique_ptr<HeaderFooter> m_header;
    std::unique_ptr<Body> m_body;
    std::unique_ptr<HeaderFooter> m_footer;
    double m_numerator = 1.0;
    double m_denominator = 1.0;
    bool m_wrongRightLead = false;
    double m_wrongRightLeadCoef = 4.0;
    QString m_trueAnswer;
    QString m_examinerAnswer;
    bool m_ready = false;
    // Not stored: whether the data record failed to load last time, and why.
    bool m_dataUnreadable = false;
    QString m_dataReadError;
};

// One field asked of each examinee.
class ExamProperty
{
public:
    explicit ExamProperty(const QString& _name) : name(_name) {}

    // "%s { %s }": the name and the values as comma-delimited text.
    QString getDelimited() const;
    void toJsonObject(JsonWriter& json) const;

    QPointer<QObject> control; // the window's editor for it; not owned
    QString name;
    QStringList strings;
};

class ExamProperties
{
public:
    void writeTo(ValueWriter& writer) const;
    // Empties the list first.
    void readFrom(ValueReader& reader);

    ObjectList<ExamProperty> values;

    void toJsonArray(JsonWriter& json) const;
};

// The exam project root: its nodes are subjects, theirs are questions.
class ExamProject : public ExamContainer
{
public:
    explicit ExamProject(bool createGuid);
    ~ExamProject() override;

    void clear(bool createGuid) override;
    void writeTo(ValueWriter& writer) const override;
    void readFrom(ValueReader& reader, bool canReadType) override;

    bool subjectInternalNumbering() const { return m_subjectInternalNumbering; }
    // Renumbers the questions when the value changes.
    void setSubjectInternalNumbering(bool value);
    bool autoShowExamResult() const { return m_autoShowExamResult; }
    void setAutoShowExamResult(bool value) { m_autoShowExamResult = value; }

    // Names every question with a decimal number, in list order, depth
    // first: per container from 1 (true) or through the whole project.
    void makeNumbering(bool _SubjectInternalNumbering);

    // Preparation for publishing and scoring.
    void setOrdersRecursively();
    void setSubjectOrders(ExamContainer* subject);
    void makeAnswerable();
    UploadableError uploadAble() const;
    // Mixes every subject, then renumbers.
    void makeMixer(const RandomIndex& randomIndex = {}) override;

    // The project file is the binary form as one zlib stream. Read and
    // file errors raise ReadError, ZlibError or FileError; a load that
    // fails keeps what was read so far. Saving replaces the file atomically.
    void writeToStream(QIODevice& stream) const;
    void readFromStream(QIODevice& stream);
    void saveToFile(const QString& fileName) const;
    QByteArray saveToStreamZip() const;
    // False, with nothing changed, when the file does not exist.
    bool loadFromFile(const QString& fileName);
    void loadFromStreamZip(const QByteArray& lInput);

    // The most memory the values of a project file may take, all of them
    // together: 2 GiB unless the build says otherwise
    // (TESSARIN_PROJECT_INFLATE_BUDGET_MIB). Media count their bytes, texts
    // what they can take decoded (two bytes for each byte of a single-byte
    // or UTF-8 text), so this also bounds what the file unpacks to.
    // A file that would take more is refused with ReadError. Tests lower it.
    static qint64 inflateBudget;

    DefaultQuestionParams defaultQuestionParams;
    ExamProperties* examProperties() const { return m_examProperties.get(); }
    Body* examAdvert() const { return m_examAdvert.get(); }
    bool changed = true;
    QString fileName;
    ResultHeader resultHeader;
    UploadExam* uploadExam = nullptr; // not owned

    // Raises Exception when uploadExam() is not set.
    void toJsonObject(JsonWriter& json) override;
    void addMediaToZip(ZipWriter& zipFile) const override;
    // Writes the web package: "exam.json", then every non-empty media
    // content. False when anything fails; the stream may then hold a
    // partial archive.
    bool exportForWebStream(QIODevice& stream);

private:
    bool m_subjectInternalNumbering = true;
    bool m_autoShowExamResult = true;
    std::unique_ptr<ExamProperties> m_examProperties;
    std::unique_ptr<Body> m_examAdvert;
};

// The question-base root; it owns the cluster store of its file.
class QuestionBase : public ExamContainer
{
public:
    QuestionBase(const QString& _FileName, std::unique_ptr<ClusterStore> fileSystem);
    ~QuestionBase() override;

    bool containerInternalNumbering() const { return m_containerInternalNumbering; }
    void setContainerInternalNumbering(bool value);
    // Question names in a base are never renumbered.
    void makeNumbering(bool) {}

    DefaultQuestionParams defaultQuestionParams;
    std::unique_ptr<ClusterStore> baseFileSystem;

protected:
    void writeStructureHead(ValueWriter& writer) const override;
    void readStructureHead(ValueReader& reader) override;

private:
    bool m_containerInternalNumbering = true;
};

// Runs just before a project root lets go of its subjects and questions
// (when it is cleared or freed), so that references into it held by other
// layers can be dropped. Handlers stay registered for the life of the process,
// and still run for a project freed after main() returns.
using ProjectReleaseHandler = std::function<void(const ExamProject& project)>;
void addProjectReleaseHandler(ProjectReleaseHandler handler);

// Program-wide model globals, owned and set by the main window.
extern ExamProject* currentProject;
extern QuestionBase* currentQuestionBase;
extern FileChangedHandler examFileChangedHandler;
// Told when an opened attached file was saved larger than ExamFile takes.
extern FileTooLargeHandler examFileTooLargeHandler;
