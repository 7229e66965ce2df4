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
        throw ConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text.left(64)));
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
    constexpr qsizetype guidSize = 16;
    constexpr qsizetype shortestString = 2; // tag and one-byte length
    if (stream.at(position) != char(ValueStream::Tag::EndOfList))
        return true;
    return stream.size() - position >= guidSize + shortestString &&
           isStringTag(stream.at(position + guidSize));
}

// A report decodes thousands of packages in a row, and their answer grids
// repeat from one examinee to the next: one inflater and one table of texts
// per thread serve them all.
Zlib::ReusedInflater& packageInflater()
{
    thread_local Zlib::ReusedInflater inflater;
    return inflater;
}

SharedTexts& answerTexts()
{
    thread_local SharedTexts texts;
    return texts;
}

QByteArrayView inflatePackage(const QByteArray& package)
{
    return packageInflater().inflate(package, CompactAnswers::MaxInflatedSize);
}

// The value form: start of list, then entries until the end of the list.
void readEntries(QList<CompactAnswer>& answers, QByteArrayView stream, qsizetype position)
{
    answers.clear();
    ValueReader reader(stream.data(), stream.size());
    reader.skip(position);
    reader.readListBegin();
    // An entry takes at least 18 bytes; a damaged stream cannot make this
    // reserve more than its own size allows. A list used again keeps its
    // storage when that is large enough (appending moves the entries back
    // over room freed at its front).
    const qsizetype most = reader.remaining() / 18;
    if (answers.capacity() < most)
        answers.reserve(most);
    while (reader.nextTag() != ValueStream::Tag::EndOfList ||
           entryFollows(stream, reader.position())) {
        try {
            answers.emplaceBack().readFrom(reader);
        } catch (...) {
            answers.removeLast(); // no half-read entry stays behind
            throw;
        }
    }
    reader.readListEnd();
}

QJsonValue requireValue(const QJsonObject& object, QLatin1StringView key, QLatin1StringView path)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        throw JsonError(QStringLiteral("Value '%1' not found").arg(path));
    return *found;
}

[[noreturn]] void invalidCast()
{
    throw InvalidCastError(QStringLiteral("Invalid class typecast"));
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

// --- CompactAnswer ---------------------------------------------------------

void CompactAnswer::writeTo(ValueWriter& writer) const
{
    writer.writeGuid(guid);
    writer.writeString(answer);
}

void CompactAnswer::readFrom(ValueReader& reader)
{
    guid = reader.readGuid();
    answer = reader.readString(answerTexts());
}

void CompactAnswer::toJsonObject(JsonWriter& json) const
{
    json.beginObject()
        .key("guid")
        .string(guidToText(guid))
        .key("answer")
        .string(answer)
        .endObject();
}

// --- CompactAnswers --------------------------------------------------------

void CompactAnswers::writeToStream(QByteArray& stream) const
{
    ValueWriter writer(stream);
    writer.writeListBegin();
    for (const CompactAnswer& answer : answers)
        answer.writeTo(writer);
    writer.writeListEnd();
}

void CompactAnswers::readFromStream(const QByteArray& stream, qsizetype position)
{
    readEntries(answers, stream, position);
}

QByteArray CompactAnswers::saveToStreamZip() const
{
    QByteArray stream;
    writeToStream(stream);
    return Zlib::compress(stream);
}

void CompactAnswers::loadFromStreamZip(const QByteArray& lInput)
{
    readEntries(answers, inflatePackage(lInput), 0);
}

void CompactAnswers::decompressAndParseJson(const QByteArray& lInput)
{
    // Decoding through QString turns malformed UTF-8 into replacement
    // characters instead of failing the whole package.
    const QByteArray text = QString::fromUtf8(inflatePackage(lInput)).toUtf8();
    answers.clear();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The parser takes only arrays and objects at the top; a lone number,
        // string or literal is still a JSON value, just not an object.
        if (isJsonScalar(text))
            invalidCast();
        throw ConvertError(QStringLiteral("Invalid JSON format"));
    }
    if (!document.isObject())
        invalidCast();
    const QJsonObject package = document.object();

    const QJsonValue properties = package.value(QLatin1String("properties"));
    const QJsonObject propertiesObject = properties.toObject();
    answers.append({packageGuid(requireString(propertiesObject, QLatin1String("guid"),
                                              QLatin1String("properties.guid"))),
                    requireString(propertiesObject, QLatin1String("answer"),
                                  QLatin1String("properties.answer"))});

    const QJsonValue answerArray =
        requireValue(package, QLatin1String("answers"), QLatin1String("answers"));
    if (!answerArray.isArray())
        invalidCast();
    for (const QJsonValue& element : answerArray.toArray()) {
        const QJsonObject entry = requireObject(element);
        const QUuid guid =
            packageGuid(requireString(entry, QLatin1String("guid"), QLatin1String("guid")));
        answers.append(
            {guid, requireString(entry, QLatin1String("answer"), QLatin1String("answer"))});
    }
}

void CompactAnswers::toJsonArray(JsonWriter& json) const
{
    json.beginArray();
    for (const CompactAnswer& answer : answers)
        answer.toJsonObject(json);
    json.endArray();
}

// --- ExamContainer ---------------------------------------------------------

void ExamContainer::makeCompactAnswers(CompactAnswers& compactAnswers) const
{
    forEachQuestion(*this, [&](const Question& document) {
        compactAnswers.answers.append({document.guid(), document.answer()});
    });
}

void ExamContainer::installCompactAnswers(const CompactAnswers& compactAnswers)
{
    AnswerInstaller(*this).install(compactAnswers);
}

// --- AnswerInstaller -------------------------------------------------------

AnswerInstaller::AnswerInstaller(ExamContainer& container) : m_seed(QHashSeed::globalSeed())
{
    forEachQuestion(container, [this](Question& document) {
        m_questions.push_back(&document);
        m_guids.push_back(document.guid());
    });
    size_t capacity = 16;
    while (capacity < 2 * m_questions.size())
        capacity *= 2;
    m_mask = capacity - 1;
    m_slots.assign(capacity, None);
    m_nextWithGuid.assign(m_questions.size(), None);
    // Built from the last question back, so that each chain runs in
    // document order.
    for (qsizetype d = qsizetype(m_questions.size()) - 1; d >= 0; --d) {
        const QUuid& guid = m_guids[d];
        size_t slot = slotOf(guid);
        while (m_slots[slot] != None && !sameGuid(m_guids[m_slots[slot]], guid))
            slot = (slot + 1) & m_mask;
        m_nextWithGuid[d] = m_slots[slot];
        m_slots[slot] = d;
    }
}

size_t AnswerInstaller::slotOf(const QUuid& guid) const
{
    // Qt's seeded hash: a package cannot be crafted to make lookups collide.
    return qHash(guid, m_seed) & m_mask;
}

qsizetype AnswerInstaller::firstQuestion(const QUuid& guid) const
{
    for (size_t slot = slotOf(guid); m_slots[slot] != None; slot = (slot + 1) & m_mask)
        if (sameGuid(m_guids[m_slots[slot]], guid))
            return m_slots[slot];
    return None;
}

void AnswerInstaller::install(const CompactAnswers& compactAnswers)
{
    distribute(compactAnswers, m_marks, [this](size_t question, const QString& answer) {
        m_questions[question]->setExaminerAnswer(answer);
    });
}

void AnswerInstaller::install(const PackedAnswers& answers)
{
    size_t question = 0;
    // Each answer is copied into its question's text, which keeps its room
    // from one participation to the next.
    answers.forEachView([&](auto text) {
        if (question < m_questions.size())
            m_questions[question++]->setExaminerAnswer(text);
    });
    for (; question < m_questions.size(); ++question)
        m_questions[question]->setExaminerAnswer(QString());
}

PackedAnswers::PackedAnswers(const std::vector<const QString*>& texts)
{
    qsizetype characters = 0;
    bool latin1 = true;
    for (const QString* text : texts) {
        characters += text->size();
        latin1 = latin1 && std::all_of(text->cbegin(), text->cend(),
                                       [](QChar c) { return c.unicode() < 0x100; });
    }
    const Width width = latin1 ? Width::Latin1 : Width::Utf16;
    m_bytes.reserve(1 + qsizetype(texts.size()) + characters * qsizetype(width));
    m_bytes.append(char(width));
    for (const QString* text : texts) {
        for (auto length = quint64(text->size());; length >>= 7) {
            const auto low = char(length & 0x7f);
            if (length < 0x80) {
                m_bytes.append(low);
                break;
            }
            m_bytes.append(char(low | 0x80));
        }
        if (latin1) {
            const qsizetype start = m_bytes.size();
            m_bytes.resize(start + text->size());
            std::transform(text->cbegin(), text->cend(), m_bytes.begin() + start,
                           [](QChar c) { return char(c.unicode()); });
        } else {
            m_bytes.append(reinterpret_cast<const char*>(text->constData()), 2 * text->size());
        }
    }
}
