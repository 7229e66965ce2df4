#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <vector>

class TValueWriter;
class TValueReader;
class TJsonWriter;
class TExamContainer;
class TExamDocument;

// One examinee answer: the question's GUID and its answer grid.
struct TCompactAnswer
{
    QUuid GUID;
    QString Answer;

    void WriteTo(TValueWriter& Writer) const;
    void ReadFrom(TValueReader& Reader);
    // {"guid": "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", "answer": ...}
    void ToJSONObject(TJsonWriter& Json) const;
};

// An examinee's answer package. It arrives from the exam web service either
// as a compressed value-stream list or as compressed JSON; in both forms the
// first entry belongs to the exam properties, the rest to questions.
// Packages are outside input: every malformed one raises one of our
// exceptions, and inflating stops at MaxInflatedSize.
class TExamCompactAnswers
{
public:
    // Far beyond any real package (a few hundred bytes per question).
    static constexpr qsizetype MaxInflatedSize = qsizetype(4) << 20;

    QList<TCompactAnswer> Answers;

    // The list as values: start of list, GUID and answer per entry, end.
    void WriteToStream(QByteArray& Stream) const;
    // Empties the list, then reads the value form from the position.
    void ReadFromStream(const QByteArray& Stream, qsizetype Position = 0);
    // The value form as one zlib stream at the fastest level.
    QByteArray SaveToStreamZip() const;
    void LoadFromStreamZip(const QByteArray& LInput);
    // Reads the JSON package: the "properties" entry first, then "answers".
    // Entries read before an error stay in the list.
    void DecompressAndParseJSON(const QByteArray& LInput);
    void ToJSONArray(TJsonWriter& Json) const;
};

// Installs answer packages one after another into the same questions (a
// report scores thousands of examinees against one project). The questions
// of the subtree are indexed by GUID once; each package then costs one
// lookup per entry. Installing follows TExamContainer::InstallCompactAnswers:
// every question gets the answer of the first entry with its GUID, or an
// empty answer. The installer holds on to the questions: it serves only while
// the subtree's questions and their GUIDs stay as they were.
class TAnswerInstaller
{
public:
    explicit TAnswerInstaller(TExamContainer& Container);

    void Install(const TExamCompactAnswers& CompactAnswers);

private:
    qsizetype FirstDocument(const QUuid& Guid) const; // -1 when no question has it
    size_t SlotOf(const QUuid& Guid) const;

    static constexpr qsizetype None = -1;
    std::vector<TExamDocument*> fDocuments; // depth first
    std::vector<QUuid> fGuids;              // theirs, kept close together
    // Open addressing over the first question of each GUID; questions that
    // share a GUID are chained in document order.
    std::vector<qsizetype> fSlots;
    std::vector<qsizetype> fNextWithGuid;
    size_t fMask = 0;
    size_t fSeed = 0;
    // The number of the package that last gave each question its answer.
    std::vector<quint32> fAnsweredBy;
    quint32 fPackage = 0;
};
