#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <algorithm>
#include <vector>

class ValueWriter;
class ValueReader;
class JsonWriter;
class ExamContainer;
class Question;

// One examinee answer: the question's GUID and its answer grid.
struct CompactAnswer
{
    QUuid guid;
    QString answer;

    void writeTo(ValueWriter& writer) const;
    void readFrom(ValueReader& reader);
    // {"guid": "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", "answer": ...}
    void toJsonObject(JsonWriter& json) const;
};

// An examinee's answer package. It arrives from the exam web service either
// as a compressed value-stream list or as compressed JSON; in both forms the
// first entry belongs to the exam properties, the rest to questions.
// Packages are outside input: every malformed one raises one of our
// exceptions, and inflating stops at MaxInflatedSize.
class CompactAnswers
{
public:
    // Far beyond any real package (a few hundred bytes per question).
    static constexpr qsizetype MaxInflatedSize = qsizetype(4) << 20;

    QList<CompactAnswer> answers;

    // The list as values: start of list, GUID and answer per entry, end.
    void writeToStream(QByteArray& stream) const;
    // Empties the list, then reads the value form from the position.
    void readFromStream(const QByteArray& stream, qsizetype position = 0);
    // The value form as one zlib stream at the fastest level.
    QByteArray saveToStreamZip() const;
    void loadFromStreamZip(const QByteArray& lInput);
    // Reads the JSON package: the "properties" entry first, then "answers".
    // Entries read before an error stay in the list.
    void decompressAndParseJson(const QByteArray& lInput);
    void toJsonArray(JsonWriter& json) const;
};

// The answers one package gives the questions of a project, one text per
// question in the depth-first order of AnswerInstaller, packed into one
// block: a report keeps this of each participation (a fraction of the
// decoded package, smaller than the compressed one) and installs it again
// whenever the participation is shown, printed or exported. Empty, it
// leaves every question unanswered.
class PackedAnswers
{
public:
    PackedAnswers() = default;
    // texts[d] is the answer of question d.
    explicit PackedAnswers(const std::vector<const QString*>& texts);

    // Calls visit(text) for each question in order.
    template <typename Visit> void forEach(Visit&& visit) const
    {
        forEachView([&](auto text) { visit(text.toString()); });
    }
    // The same with each text as a QLatin1StringView or a QStringView that
    // holds during the call only: no text is made per answer.
    template <typename Visit> void forEachView(Visit&& visit) const;
    // The bytes the answers take.
    qsizetype byteSize() const { return m_bytes.size(); }

    friend bool operator==(const PackedAnswers&, const PackedAnswers&) = default;

private:
    // One byte per character when every text fits Latin-1, else two.
    enum class Width : char
    {
        Latin1 = 1,
        Utf16 = 2
    };
    // Width, then per question: its length in characters (7 bits per byte,
    // low bits first, the high bit set on all but the last byte) and its
    // characters.
    QByteArray m_bytes;
};

template <typename Visit> void PackedAnswers::forEachView(Visit&& visit) const
{
    if (m_bytes.isEmpty())
        return;
    const Width width = Width(m_bytes[0]);
    const char* at = m_bytes.constData() + 1;
    const char* const end = m_bytes.constData() + m_bytes.size();
    // UTF-16 texts are copied out, as the packed bytes need not be aligned.
    QString wide;
    while (at < end) {
        qsizetype length = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = quint8(*at++);
            length |= qsizetype(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
        }
        if (width == Width::Latin1) {
            visit(QLatin1StringView(at, length));
            at += length;
        } else {
            wide.resize(length);
            std::copy_n(at, 2 * length, reinterpret_cast<char*>(wide.data()));
            at += 2 * length;
            visit(QStringView(wide));
        }
    }
}

// Installs answer packages one after another into the same questions (a
// report scores thousands of examinees against one project). The questions
// of the subtree are indexed by GUID once; each package then costs one
// lookup per entry. Installing follows ExamContainer::installCompactAnswers:
// every question gets the answer of the first entry with its GUID, or an
// empty answer. The installer holds on to the questions: it serves only while
// the subtree's questions and their GUIDs stay as they were.
class AnswerInstaller
{
public:
    explicit AnswerInstaller(ExamContainer& container);

    // Which questions the package in hand has answered already. Distributing
    // changes nothing else, so threads that keep marks of their own can share
    // one installer.
    struct Marks
    {
        std::vector<quint32> answeredBy; // the number of the package that last answered each
        quint32 package = 0;
    };

    void install(const CompactAnswers& compactAnswers);
    // The same for answers packed for these questions.
    void install(const PackedAnswers& answers);
    // Calls answer(d, text) once for every question of the subtree, d its
    // depth-first number: the answer that install() would give it.
    template <typename Answer>
    void distribute(const CompactAnswers& compactAnswers, Marks& marks, Answer&& answer) const;

private:
    qsizetype firstQuestion(const QUuid& guid) const; // -1 when no question has it
    size_t slotOf(const QUuid& guid) const;

    static constexpr qsizetype None = -1;
    std::vector<Question*> m_questions; // depth first
    std::vector<QUuid> m_guids;         // theirs, kept close together
    // Open addressing over the first question of each GUID; questions that
    // share a GUID are chained in document order.
    std::vector<qsizetype> m_slots;
    std::vector<qsizetype> m_nextWithGuid;
    size_t m_mask = 0;
    size_t m_seed = 0;
    Marks m_marks; // install()'s own
};

template <typename Answer>
void AnswerInstaller::distribute(const CompactAnswers& compactAnswers, Marks& marks,
                                 Answer&& answer) const
{
    std::vector<quint32>& answeredBy = marks.answeredBy;
    if (answeredBy.size() != m_questions.size()) {
        answeredBy.assign(m_questions.size(), 0);
        marks.package = 0;
    }
    if (++marks.package == 0) { // after four billion packages the numbers start again
        std::fill(answeredBy.begin(), answeredBy.end(), 0);
        marks.package = 1;
    }
    // The first entry of a GUID answers its questions; a later duplicate
    // finds them answered already.
    for (const CompactAnswer& entry : compactAnswers.answers) {
        for (qsizetype d = firstQuestion(entry.guid); d != None; d = m_nextWithGuid[size_t(d)]) {
            if (answeredBy[size_t(d)] == marks.package)
                break;
            answeredBy[size_t(d)] = marks.package;
            answer(size_t(d), entry.answer);
        }
    }
    // Packages follow one another: a question this one does not answer must
    // not keep the previous participant's answer.
    static const QString unanswered;
    for (size_t d = 0; d < answeredBy.size(); ++d)
        if (answeredBy[d] != marks.package)
            answer(d, unanswered);
}
