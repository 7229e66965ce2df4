#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

class TValueWriter;
class TValueReader;
class TJsonWriter;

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
