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

class QIODevice;

// The exam tree: projects (subject > question) and question bases (folders
// nested to any depth). Containers own their children; Parent is a
// non-owning link. Moving a node between containers moves its ownership.

enum TExamNodeType : quint8
{
    entNone,
    entContainer,
    entDocument
};
enum TQuestionType : quint8
{
    qtNone,
    qtChoice,
    qtMatching
};
enum TAnswerType : quint8
{
    atNone,
    atAlphabet,
    atDigit
};
enum TDescriptionForm : quint8
{
    dfNone,
    dfHorizontal,
    dfVertical
};
enum TQuestionDifficult : quint8
{
    qdVeryEasy,
    qdEasy,
    qdModerate,
    qdDifficult,
    qdVeryDifficult
};
enum TExamUploadAbleState : quint8
{
    eusEmpty,
    eusEmptySubject,
    eusEmptyQuestion,
    eusEmptyAnswer,
    eusOk
};

// The parameters a new question takes. The defaults are those of a new
// question: a root made with zeros would give its first question a zero
// denominator, and every score would stop being a number.
struct TDefaultDocumentParams
{
    TQuestionType QuestionType = qtNone;
    TQuestionDifficult QuestionDifficult = qdVeryEasy;
    TAnswerType AnswerType = atNone;
    TDescriptionForm DescriptionForm = dfNone;
    quint8 NumberOfVariants = 5;
    quint8 NumberOfBloks = 1;
    double Numerator = 1.0;
    double Denominator = 1.0;
    bool WrongRightLead = false;
    double WrongRightLeadCoef = 4.0;
    bool Moveable = true;

    bool operator==(const TDefaultDocumentParams&) const = default;
};

// The heading of a shown result sheet; never stored.
struct TResultHeader
{
    QString Organizer;
    QString Examiner;
    QDateTime StartDateTime;
    QDateTime FinishDateTime;
};

// The first problem that keeps a project from being published.
struct TExamUploadAbleError
{
    TExamUploadAbleState State = eusOk;
    qint32 SubjectIndex = 0; // 1-based
    QString SubjectName;
    qint32 QuestionIndex = 0; // 1-based
    QString QuestionName;
};

// Everything a result sheet and the report grid read from a container,
// gathered in one walk of its subtree (see TExamContainer::Tally).
struct TResultTally
{
    int PredmetCount = 0;
    int DocumentCount = 0;
    QString QResultStr;
    int CorrectCount = 0;
    int InCorrectCount = 0;
    int UnansweredCount = 0;
    int AnsweredCount = 0;
    double MaxScore = 0;
    double Score = 0; // never below 0
};

// Draws an index from 0 to bound - 1; mixing takes it so that tests can
// fix the order.
using TRandomIndex = std::function<int(int bound)>;

class QIODevice;
class TExamCompactAnswers;
class TExamContainer;
class TExamDocument;
class TValueReader;
class TValueWriter;

class TExamNode
{
public:
    // A detached node; a container's Append or AddNew gives it its parent.
    explicit TExamNode(bool CreateGUID);
    virtual ~TExamNode() = default;
    TExamNode(const TExamNode&) = delete;
    TExamNode& operator=(const TExamNode&) = delete;

    virtual void Clear(bool CreateGUID);
    // The binary form; the type byte is read only when CanReadType is true.
    virtual void WriteTo(TValueWriter& Writer) const;
    virtual void ReadFrom(TValueReader& Reader, bool CanReadType);

    quint32 ClusterIndex() const { return fClusterIndex; }
    void SetClusterIndex(quint32 value) { fClusterIndex = value; }
    TExamNodeType NodeType() const { return fNodeType; }
    const QString& Name() const { return fName; }
    void SetName(const QString& value) { fName = value; }
    bool Expanded() const { return fExpanded; }
    void SetExpanded(bool value) { fExpanded = value; }
    const QUuid& GUID() const { return fGUID; }
    void SetGUID(const QUuid& value) { fGUID = value; }
    TExamContainer* Parent() const { return fParent; }
    // Stores the link only; used when a caller moves a node between lists itself.
    void SetOnlyParent(TExamContainer* value) { fParent = value; }
    bool Checked() const { return fChecked; }
    void SetChecked(bool value) { fChecked = value; }
    bool EditMode() const { return fEditMode; }
    void SetEditMode(bool value) { fEditMode = value; }
    qint32 Order() const { return fOrder; }
    void SetOrder(qint32 value) { fOrder = value; }

    // Kind tests by virtual call rather than dynamic_cast: scoring walks the
    // whole tree for every participant of a report.
    virtual TExamContainer* AsContainer() { return nullptr; }
    virtual TExamDocument* AsDocument() { return nullptr; }
    const TExamContainer* AsContainer() const
    {
        return const_cast<TExamNode*>(this)->AsContainer();
    }
    const TExamDocument* AsDocument() const { return const_cast<TExamNode*>(this)->AsDocument(); }
    bool IsContainer() const { return AsContainer() != nullptr; }
    bool IsDocument() const { return AsDocument() != nullptr; }

    // Asked of the node under the mouse (this) for the dragged node.
    bool CanDragAccept(const TExamNode* ANode) const;
    virtual void DoRecursiveCheck(bool Check);
    virtual void RemoveDataBaseResource(TClusterStore& FileSystem);
    static QString NodeTypeToString(TExamNodeType ANodeType);

    // For a question: checks every sibling question (itself included) whose
    // key identifier equals its own and unchecks the others. The arguments
    // take no part in it.
    void DoCheckEqualIdentifiersInContainer(bool Check, TExamDocument* Doc);

    // Not const: a container puts its children in Order first.
    virtual void ToJSONObject(TJsonWriter& Json);
    virtual void AddMediaToZip(TZipWriter&) const {}

protected:
    void WriteJSONNodePart(TJsonWriter& Json, bool WithGUID) const;

    TExamNodeType fNodeType = entNone;

private:
    quint32 fClusterIndex = 0;
    QString fName;
    bool fExpanded = false;
    QUuid fGUID;
    TExamContainer* fParent = nullptr;
    bool fChecked = false;
    bool fEditMode = false;
    qint32 fOrder = 0;
};

// A file attached to a question-base container.
class TExamFile
{
public:
    explicit TExamFile(const TOnFileChangedEvent& OnFileChangedEvent);

    QPointer<QObject> Control; // the window's object for the file; not owned
    std::unique_ptr<TAttachmentManager> FTempFileManager;
    quint32 FileClusterIndex = 0;
    QString FileName;
};

class TExamContainer : public TExamNode
{
public:
    explicit TExamContainer(bool CreateGUID);

    using TExamNode::AsContainer;
    TExamContainer* AsContainer() override { return this; }
    void Clear(bool CreateGUID) override;
    void WriteTo(TValueWriter& Writer) const override;
    void ReadFrom(TValueReader& Reader, bool CanReadType) override;

    bool DoMix() const { return fDoMix; }
    void SetDoMix(bool value) { fDoMix = value; }

    TObjectList<TExamNode> Nodes;
    TObjectList<TExamFile> Files;

    // Takes ownership of a node: sets its Parent and appends it to Nodes.
    template <typename T> T* Append(std::unique_ptr<T> node)
    {
        node->SetOnlyParent(this);
        return Nodes.Add(std::move(node));
    }
    template <typename T> T* Insert(qsizetype index, std::unique_ptr<T> node)
    {
        node->SetOnlyParent(this);
        return Nodes.Insert(index, std::move(node));
    }
    // Creates a new child of the given class at the end of Nodes.
    template <typename T> T* AddNew(bool CreateGUID = true)
    {
        return Append(std::make_unique<T>(CreateGUID));
    }
    // Takes a child out of Nodes and hands its ownership to the caller.
    std::unique_ptr<TExamNode> Extract(TExamNode* node);

    void DoRecursiveCheck(bool Check) override;
    void RemoveDataBaseResource(TClusterStore& FileSystem) override;

    // Results of the subtree. Tally computes all of them in one walk and,
    // when asked, the tally of every direct child container too; the single
    // properties each run their own walk.
    TResultTally Tally(QList<TResultTally>* childTallies = nullptr) const;
    int PredmetCount() const { return Tally().PredmetCount; }
    int DocumentCount() const { return Tally().DocumentCount; }
    QString QResultStr() const { return Tally().QResultStr; }
    int CorrectCount() const { return Tally().CorrectCount; }
    int InCorrectCount() const { return Tally().InCorrectCount; }
    int UnansweredCount() const { return Tally().UnansweredCount; }
    int AnsweredCount() const { return Tally().AnsweredCount; }
    double MaxScore() const { return Tally().MaxScore; }
    double Score() const { return Tally().Score; }

    // Answer packages: one entry per question, depth first; installing gives
    // every question the answer of the first entry with its GUID, or an empty
    // answer when the package has none for it.
    void MakeCompactAnswers(TExamCompactAnswers& CompactAnswers) const;
    void InstallCompactAnswers(const TExamCompactAnswers& CompactAnswers);

    // Preparation and selection.
    virtual void MakeMixer(const TRandomIndex& randomIndex = {});
    void BuildCheckedDocuments(QList<TExamDocument*>& List, bool OnlyIsReady, bool IsBaseDoc) const;
    std::map<QString, std::unique_ptr<TExamDocument>> GenerateUnicalDocuments() const;
    bool IsUnicalGUID(const QUuid& _GUID) const;

    void ToJSONObject(TJsonWriter& Json) override;
    void AddMediaToZip(TZipWriter& AZipFile) const override;

protected:
    void WriteJSONContainerPart(TJsonWriter& Json, bool WithGUID);

private:
    bool fDoMix = false;
};

class TExamDocument : public TExamNode
{
public:
    explicit TExamDocument(bool CreateGUID);

    using TExamNode::AsDocument;
    TExamDocument* AsDocument() override { return this; }
    void Clear(bool CreateGUID) override;
    void WriteTo(TValueWriter& Writer) const override;
    void ReadFrom(TValueReader& Reader, bool CanReadType) override;

    TColon* Header() const { return fHeader.get(); }
    TBody* Body() const { return fBody.get(); }
    TColon* Footer() const { return fFooter.get(); }

    TQuestionType QuestionType() const { return fQuestionType; }
    void SetQuestionType(TQuestionType value);
    TQuestionDifficult QuestionDifficult() const { return fQuestionDifficult; }
    void SetQuestionDifficult(TQuestionDifficult value) { fQuestionDifficult = value; }
    TAnswerType AnswerType() const { return fAnswerType; }
    void SetAnswerType(TAnswerType value);
    TDescriptionForm DescriptionForm() const { return fDescriptionForm; }
    void SetDescriptionForm(TDescriptionForm value) { fDescriptionForm = value; }
    quint8 NumberOfVariants() const { return fNumberOfVariants; }
    void SetNumberOfVariants(quint8 value);
    quint8 NumberOfBloks() const { return fNumberOfBloks; }
    void SetNumberOfBloks(quint8 value);
    double Numerator() const { return fNumerator; }
    void SetNumerator(double value);
    double Denominator() const { return fDenominator; }
    void SetDenominator(double value);
    bool WrongRightLead() const { return fWrongRightLead; }
    void SetWrongRightLead(bool value) { fWrongRightLead = value; }
    double WrongRightLeadCoef() const { return fWrongRightLeadCoef; }
    void SetWrongRightLeadCoef(double value) { fWrongRightLeadCoef = value; }
    bool Moveable() const { return fMoveable; }
    void SetMoveable(bool value) { fMoveable = value; }
    const QString& TrueAnswer() const { return fTrueAnswer; }
    const QString& ExaminerAnswer() const { return fExaminerAnswer; }
    void SetExaminerAnswer(const QString& value) { fExaminerAnswer = value; }
    bool Ready() const { return fReady; }
    void SetReady(bool value) { fReady = value; }

    // The answer key; writing validates it and drops an invalid key silently.
    const QString& Answer() const { return fTrueAnswer; }
    void SetAnswer(const QString& S);
    QChar QResult() const;   // '+', '-' or a blank
    double Score() const;    // always a finite number
    double MaxScore() const; // what a right answer scores, 0 when unscorable
    QString CompactTrueAnswer() const;
    QString CompactExaminerAnswer() const;

    // Preparation.
    QString GetKeyIdentifier() const;
    bool IsReadyForUse(bool IsBaseDoc) const;
    void CopyIdentifierParams(const TExamDocument& Doc);
    void CopyDataFrom(const TExamDocument& Doc);
    void ClearData();

    // Fills the nine grid and scoring fields of Params; QuestionDifficult
    // and Moveable of Params keep what they held.
    void GetDocumentParams(TDefaultDocumentParams& Params) const;
    // Takes the nine fields (a numerator or denominator not above 0 becomes
    // 1.0, as through their setters) and resets the answer key.
    void SetDocumentParams(const TDefaultDocumentParams& Params);

    // Readers store values as read, without setters or the key reset.
    void StoreRaw(TQuestionType questionType, TQuestionDifficult difficult, TAnswerType answerType,
                  TDescriptionForm form, quint8 variants, quint8 blocks);
    void StoreRawScoring(double numerator, double denominator, double coef);
    void StoreRawAnswers(const QString& trueAnswer, const QString& examinerAnswer);

    void ToJSONObject(TJsonWriter& Json) override;
    void AddMediaToZip(TZipWriter& AZipFile) const override;
    static QString QuestionTypeToString(TQuestionType AQuestionType);
    static QString QuestionDifficultToString(TQuestionDifficult AQuestionDifficult);
    static QString AnswerTypeToString(TAnswerType AAnswerType);
    static QString DescriptionFormToString(TDescriptionForm ADescriptionForm);

protected:
    void ResetTrueAnswer();
    // A question whose divisor is not above 0 (only a damaged record or
    // stream can hold one) scores nothing and counts nothing towards the
    // maximum, rather than spreading a non-number through every total.
    bool Scorable() const
    {
        return fDenominator > 0 && (!fWrongRightLead || fWrongRightLeadCoef > 0);
    }
    // QResult, told whether the key is blank.
    QChar Judge(bool keyIsBlank) const;
    // Judges the question once and adds it to a container's tally; returns
    // its QResult character.
    QChar AddToTally(TResultTally& tally, double& score) const;
    friend class TExamContainer;

private:
    std::unique_ptr<TColon> fHeader;
    std::unique_ptr<TBody> fBody;
    std::unique_ptr<TColon> fFooter;
    TQuestionType fQuestionType = qtNone;
    TQuestionDifficult fQuestionDifficult = qdVeryEasy;
    TAnswerType fAnswerType = atNone;
    TDescriptionForm fDescriptionForm = dfNone;
    quint8 fNumberOfVariants = 5;
    quint8 fNumberOfBloks = 1;
    double fNumerator = 1.0;
    double fDenominator = 1.0;
    bool fWrongRightLead = false;
    double fWrongRightLeadCoef = 4.0;
    bool fMoveable = true;
    QString fTrueAnswer;
    QString fExaminerAnswer;
    bool fReady = false;
};

// One field asked of each examinee.
class TExamProperty
{
public:
    explicit TExamProperty(const QString& _name) : Name(_name) {}

    // "%s { %s }": the name and the values as comma-delimited text.
    QString GetDelimited() const;
    void ToJSONObject(TJsonWriter& Json) const;

    QPointer<QObject> Control; // the window's editor for it; not owned
    QString Name;
    QStringList Strings;
};

class TExamProperties
{
public:
    void WriteTo(TValueWriter& Writer) const;
    // Empties the list first.
    void ReadFrom(TValueReader& Reader);

    TObjectList<TExamProperty> Values;

    void ToJSONArray(TJsonWriter& Json) const;
};

// The exam project root: its Nodes are subjects, theirs are questions.
class TExamTreeBase : public TExamContainer
{
public:
    explicit TExamTreeBase(bool CreateGUID);
    ~TExamTreeBase() override;

    void Clear(bool CreateGUID) override;
    void WriteTo(TValueWriter& Writer) const override;
    void ReadFrom(TValueReader& Reader, bool CanReadType) override;

    bool SubjectInternalNumbering() const { return fSubjectInternalNumbering; }
    // Renumbers the questions when the value changes.
    void SetSubjectInternalNumbering(bool value);
    bool AutoShowExamResult() const { return fAutoShowExamResult; }
    void SetAutoShowExamResult(bool value) { fAutoShowExamResult = value; }

    // Names every question with a decimal number, in list order, depth
    // first: per container from 1 (true) or through the whole project.
    void MakeNumbering(bool _SubjectInternalNumbering);

    // Preparation for publishing and scoring.
    void SetOrdersRecursively();
    void SetSubjectOrders(TExamContainer* Subject);
    void MakeAnswerable();
    TExamUploadAbleError UploadAble() const;
    // Mixes every subject, then renumbers.
    void MakeMixer(const TRandomIndex& randomIndex = {}) override;

    // The project file is the binary form as one zlib stream. Read and
    // file errors raise EReadError, EZlibError or EFileError; a load that
    // fails keeps what was read so far. Saving replaces the file atomically.
    void WriteToStream(QIODevice& Stream) const;
    void ReadFromStream(QIODevice& Stream);
    void SaveToFile(const QString& FileName) const;
    QByteArray SaveToStreamZip() const;
    // False, with nothing changed, when the file does not exist.
    bool LoadFromFile(const QString& FileName);
    void LoadFromStreamZip(const QByteArray& LInput);

    TDefaultDocumentParams DefaultDocumentParams;
    TExamProperties* ExamProperties() const { return fExamProperties.get(); }
    TBody* ExamAdvert() const { return fExamAdvert.get(); }
    bool Changed = true;
    QString FileName;
    TResultHeader ResultHeader;
    TUploadExam* UploadExam = nullptr; // not owned

    // Raises Exception when UploadExam is not set.
    void ToJSONObject(TJsonWriter& Json) override;
    void AddMediaToZip(TZipWriter& AZipFile) const override;
    // Writes the web package: "exam.json", then every non-empty media
    // content. False when anything fails; the stream may then hold a
    // partial archive.
    bool ExportForWebStream(QIODevice& AStream);

private:
    bool fSubjectInternalNumbering = true;
    bool fAutoShowExamResult = true;
    std::unique_ptr<TExamProperties> fExamProperties;
    std::unique_ptr<TBody> fExamAdvert;
};

// The question-base root; it owns the cluster store of its file.
class TExamDataBase : public TExamContainer
{
public:
    TExamDataBase(const QString& _FileName, std::unique_ptr<TClusterStore> fileSystem);
    ~TExamDataBase() override;

    bool ContainerInternalNumbering() const { return fContainerInternalNumbering; }
    void SetContainerInternalNumbering(bool value);
    // Question names in a base are never renumbered.
    void MakeNumbering(bool) {}

    TDefaultDocumentParams DefaultDocumentParams;
    std::unique_ptr<TClusterStore> BaseFileSystem;

private:
    bool fContainerInternalNumbering = true;
};

// Runs just before a project root lets go of its subjects and questions
// (when it is cleared or freed), so that references into it held by other
// layers can be dropped. Handlers stay registered for the life of the process.
using TProjectReleaseHandler = std::function<void(const TExamTreeBase& Project)>;
void AddProjectReleaseHandler(TProjectReleaseHandler Handler);

// Program-wide model globals, owned and set by the main window.
extern TExamTreeBase* CurrentProject;
extern TExamDataBase* CurrentQuestionBase;
extern TOnFileChangedEvent ExamFileChangedHandler;
