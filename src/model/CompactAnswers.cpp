#include "CompactAnswers.h"

#include "Errors.h"
#include "ExamTree.h"
#include "JsonWriter.h"
#include "PageContent.h"
#include "TreeWalk.h"
#include "ValueStream.h"
#include "Zlib.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>

namespace {

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Packages carry GUIDs without braces: exactly 8-4-4-4-12 hexadecimal
// digits. Anything else, braces included, is refused.
QUuid packageGuid(const QString& text)
{
    bool valid = text.size() == 36;
    for (qsizetype i = 0; valid && i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        valid = dash ? text[i] == QLatin1Char('-') : isHexDigit(text[i]);
    }
    if (!valid)
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text.left(64)));
    return QUuid::fromString(text);
}

bool isStringTag(char byte)
{
    switch (ValueStream::Tag(quint8(byte))) {
    case ValueStream::Tag::ShortString:
    case ValueStream::Tag::LongString:
    case ValueStream::Tag::WideString:
    case ValueStream::Tag::Utf8String:
        return true;
    default:
        return false;
    }
}

// An entry starts with 16 raw GUID bytes, so a GUID whose first byte is 0
// looks like the end-of-list tag. Taking it for the end would silently drop
// that answer and every one after it. A zero is an entry's first byte when a
// whole GUID and a string value can follow it.
bool entryFollows(QByteArrayView stream, qsizetype position)
{
    constexpr qsizetype GuidSize = 16;
    constexpr qsizetype ShortestString = 2; // tag and one-byte length
    if (stream.at(position) != char(ValueStream::Tag::EndOfList))
        return true;
    return stream.size() - position >= GuidSize + ShortestString &&
           isStringTag(stream.at(position + GuidSize));
}

// A report decodes thousands of packages in a row, and their answer grids
// repeat from one examinee to the next: one inflater and one table of texts
// per thread serve them all.
Zlib::TReusedInflater& packageInflater()
{
    thread_local Zlib::TReusedInflater inflater;
    return inflater;
}

TSharedTexts& answerTexts()
{
    thread_local TSharedTexts texts;
    return texts;
}

QByteArrayView inflatePackage(const QByteArray& package)
{
    return packageInflater().Inflate(package, TExamCompactAnswers::MaxInflatedSize);
}

// The value form: start of list, then entries until the end of the list.
void readEntries(QList<TCompactAnswer>& answers, QByteArrayView stream, qsizetype position)
{
    answers.clear();
    TValueReader reader(stream.data(), stream.size());
    reader.Skip(position);
    reader.ReadListBegin();
    // An entry takes at least 18 bytes; a damaged stream cannot make this
    // reserve more than its own size allows.
    answers.reserve(reader.Remaining() / 18);
    while (reader.NextTag() != ValueStream::Tag::EndOfList ||
           entryFollows(stream, reader.Position())) {
        try {
            answers.emplaceBack().ReadFrom(reader);
        } catch (...) {
            answers.removeLast(); // no half-read entry stays behind
            throw;
        }
    }
    reader.ReadListEnd();
}

QJsonValue requireValue(const QJsonObject& object, QLatin1StringView key, QLatin1StringView path)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        throw EJSONException(QStringLiteral("Value '%1' not found").arg(path));
    return *found;
}

[[noreturn]] void invalidCast()
{
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
}

bool isJsonScalar(const QByteArray& text)
{
    QJsonParseError parseError;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']', &parseError);
    return parseError.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

QString requireString(const QJsonObject& object, QLatin1StringView key, QLatin1StringView path)
{
    const QJsonValue value = requireValue(object, key, path);
    if (!value.isString())
        invalidCast();
    return value.toString();
}

QJsonObject requireObject(const QJsonValue& value)
{
    if (!value.isObject())
        invalidCast();
    return value.toObject();
}

// QUuid's own comparison goes byte by byte through the last eight bytes.
bool sameGuid(const QUuid& a, const QUuid& b)
{
    static_assert(sizeof(QUuid) == 16);
    return std::memcmp(&a, &b, sizeof(QUuid)) == 0;
}

} // namespace

// --- TCompactAnswer --------------------------------------------------------

void TCompactAnswer::WriteTo(TValueWriter& Writer) const
{
    Writer.WriteGUID(GUID);
    Writer.WriteString(Answer);
}

void TCompactAnswer::ReadFrom(TValueReader& Reader)
{
    GUID = Reader.ReadGUID();
    Answer = Reader.ReadString(answerTexts());
}

void TCompactAnswer::ToJSONObject(TJsonWriter& Json) const
{
    Json.BeginObject()
        .Key("guid")
        .String(GuidToText(GUID))
        .Key("answer")
        .String(Answer)
        .EndObject();
}

// --- TExamCompactAnswers ---------------------------------------------------

void TExamCompactAnswers::WriteToStream(QByteArray& Stream) const
{
    TValueWriter writer(Stream);
    writer.WriteListBegin();
    for (const TCompactAnswer& answer : Answers)
        answer.WriteTo(writer);
    writer.WriteListEnd();
}

void TExamCompactAnswers::ReadFromStream(const QByteArray& Stream, qsizetype Position)
{
    readEntries(Answers, Stream, Position);
}

QByteArray TExamCompactAnswers::SaveToStreamZip() const
{
    QByteArray stream;
    WriteToStream(stream);
    return Zlib::Compress(stream);
}

void TExamCompactAnswers::LoadFromStreamZip(const QByteArray& LInput)
{
    readEntries(Answers, inflatePackage(LInput), 0);
}

void TExamCompactAnswers::DecompressAndParseJSON(const QByteArray& LInput)
{
    // Decoding through QString turns malformed UTF-8 into replacement
    // characters instead of failing the whole package.
    const QByteArray text = QString::fromUtf8(inflatePackage(LInput)).toUtf8();
    Answers.clear();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The parser takes only arrays and objects at the top; a lone number,
        // string or literal is still a JSON value, just not an object.
        if (isJsonScalar(text))
            invalidCast();
        throw EConvertError(QStringLiteral("Invalid JSON format"));
    }
    if (!document.isObject())
        invalidCast();
    const QJsonObject package = document.object();

    const QJsonValue properties = package.value(QLatin1String("properties"));
    const QJsonObject propertiesObject = properties.toObject();
    Answers.append({packageGuid(requireString(propertiesObject, QLatin1String("guid"),
                                              QLatin1String("properties.guid"))),
                    requireString(propertiesObject, QLatin1String("answer"),
                                  QLatin1String("properties.answer"))});

    const QJsonValue answers =
        requireValue(package, QLatin1String("answers"), QLatin1String("answers"));
    if (!answers.isArray())
        invalidCast();
    for (const QJsonValue& element : answers.toArray()) {
        const QJsonObject entry = requireObject(element);
        const QUuid guid =
            packageGuid(requireString(entry, QLatin1String("guid"), QLatin1String("guid")));
        Answers.append(
            {guid, requireString(entry, QLatin1String("answer"), QLatin1String("answer"))});
    }
}

void TExamCompactAnswers::ToJSONArray(TJsonWriter& Json) const
{
    Json.BeginArray();
    for (const TCompactAnswer& answer : Answers)
        answer.ToJSONObject(Json);
    Json.EndArray();
}

// --- TExamContainer --------------------------------------------------------

void TExamContainer::MakeCompactAnswers(TExamCompactAnswers& CompactAnswers) const
{
    ForEachDocument(*this, [&](const TExamDocument& document) {
        CompactAnswers.Answers.append({document.GUID(), document.Answer()});
    });
}

void TExamContainer::InstallCompactAnswers(const TExamCompactAnswers& CompactAnswers)
{
    TAnswerInstaller(*this).Install(CompactAnswers);
}

// --- TAnswerInstaller ------------------------------------------------------

TAnswerInstaller::TAnswerInstaller(TExamContainer& Container) : fSeed(QHashSeed::globalSeed())
{
    ForEachDocument(Container, [this](TExamDocument& document) {
        fDocuments.push_back(&document);
        fGuids.push_back(document.GUID());
    });
    size_t capacity = 16;
    while (capacity < 2 * fDocuments.size())
        capacity *= 2;
    fMask = capacity - 1;
    fSlots.assign(capacity, None);
    fNextWithGuid.assign(fDocuments.size(), None);
    fAnsweredBy.assign(fDocuments.size(), 0);
    // Built from the last question back, so that each chain runs in
    // document order.
    for (qsizetype d = qsizetype(fDocuments.size()) - 1; d >= 0; --d) {
        const QUuid& guid = fGuids[d];
        size_t slot = SlotOf(guid);
        while (fSlots[slot] != None && !sameGuid(fGuids[fSlots[slot]], guid))
            slot = (slot + 1) & fMask;
        fNextWithGuid[d] = fSlots[slot];
        fSlots[slot] = d;
    }
}

size_t TAnswerInstaller::SlotOf(const QUuid& Guid) const
{
    // Qt's seeded hash: a package cannot be crafted to make lookups collide.
    return qHash(Guid, fSeed) & fMask;
}

qsizetype TAnswerInstaller::FirstDocument(const QUuid& Guid) const
{
    for (size_t slot = SlotOf(Guid); fSlots[slot] != None; slot = (slot + 1) & fMask)
        if (sameGuid(fGuids[fSlots[slot]], Guid))
            return fSlots[slot];
    return None;
}

void TAnswerInstaller::Install(const TExamCompactAnswers& CompactAnswers)
{
    if (++fPackage == 0) { // after four billion packages the numbers start again
        std::fill(fAnsweredBy.begin(), fAnsweredBy.end(), 0);
        fPackage = 1;
    }
    // The first entry of a GUID answers its questions; a later duplicate
    // finds them answered already.
    for (const TCompactAnswer& entry : CompactAnswers.Answers) {
        for (qsizetype d = FirstDocument(entry.GUID); d != None; d = fNextWithGuid[d]) {
            if (fAnsweredBy[d] == fPackage)
                break;
            fAnsweredBy[d] = fPackage;
            fDocuments[d]->SetExaminerAnswer(entry.Answer);
        }
    }
    // Participants are installed one after another into the same project:
    // a question the package does not answer must not keep the previous
    // participant's answer.
    static const QString unanswered;
    for (size_t d = 0; d < fDocuments.size(); ++d)
        if (fAnsweredBy[d] != fPackage)
            fDocuments[d]->SetExaminerAnswer(unanswered);
}
