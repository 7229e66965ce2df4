// The binary form of the exam model and the project file.
//
// 1. Every object writes its own type byte first. Whoever reads a list reads
//    that byte, creates the matching class (an unknown byte gives a plain
//    node or item) and lets the new object read the rest without it; only
//    the root and the text item of a header or footer read their own byte.
// 2. Readers store values as read: no setter runs, no range rule applies.
//    They append to the lists the object already has, except the exam
//    properties, which are emptied first. A new object joins its list before
//    it reads, so a failed load keeps everything read up to the failure.
// 3. Files arrive from outside: every count and length is checked against
//    the bytes that can still come before anything is allocated
//    (ValueReader), and containers nest at most ValueReader::MaxNesting
//    deep.
// 4. The project file is the whole stream as one zlib stream at level 1,
//    nothing before or after it. A save writes a temporary file in the
//    target's folder, flushes it to disk and renames it over the target, so
//    a failure at any point leaves the previous file as it was
//    (AtomicSaveFile), and what a killed save left there goes at the next.
// 5. A load inflates as it reads: media contents inflate straight into their
//    items, so the inflated stream is never held whole. The stream is
//    inflated to its end after the root, so that a damaged or cut-off file
//    fails even when its values could all be read.
// 6. Each content is capped, and so is what the whole stream takes in memory
//    (inflateBudget): a few megabytes of file could otherwise unpack to many
//    gigabytes. Media take their bytes, a text what it can take decoded
//    (two bytes for each byte of a single-byte or UTF-8 text); a text is
//    decoded as it inflates, so its bytes are never held beside it.
//    Every declared length is checked against what is left of the budget
//    before anything is allocated for it.

#include "ProjectStream.h"

#include "AtomicSaveFile.h"
#include "Errors.h"
#include "FileSystem.h"
#include "ValueStream.h"
#include "Zlib.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace {

// --- raw fields --------------------------------------------------------------

void writeRect(ValueWriter& writer, const RectF& rect)
{
    for (float value : {rect.left, rect.top, rect.right, rect.bottom})
        writer.writeFloatRaw(value);
}

RectF readRect(ValueReader& reader)
{
    RectF rect;
    rect.left = reader.readFloatRaw();
    rect.top = reader.readFloatRaw();
    rect.right = reader.readFloatRaw();
    rect.bottom = reader.readFloatRaw();
    return rect;
}

void writeMatrix(ValueWriter& writer, const Matrix& m)
{
    for (float value : {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33})
        writer.writeFloatRaw(value);
}

Matrix readMatrix(ValueReader& reader)
{
    Matrix m;
    for (float* value : {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22, &m.m23, &m.m31, &m.m32, &m.m33})
        *value = reader.readFloatRaw();
    return m;
}

// Alignment, trimming and the font style words are 32-bit ordinals; the
// model keeps them in one byte, so a larger value cannot be stored.
template <typename Enum> void writeOrdinal32(ValueWriter& writer, Enum value)
{
    writer.writeUInt32(quint32(value));
}

template <typename Enum> Enum readOrdinal32(ValueReader& reader)
{
    const quint32 value = reader.readUInt32();
    if (value > std::numeric_limits<quint8>::max())
        ValueReader::invalidValue();
    return Enum(quint8(value));
}

constexpr quint8 UnderlineBit = 1 << 2;
constexpr quint8 StrikeOutBit = 1 << 3;

void writeFontStyle(ValueWriter& writer, const Font& font)
{
    const quint8 bits = (font.underline ? UnderlineBit : 0) | (font.strikeOut ? StrikeOutBit : 0);
    writer.writeByte(bits);
    writer.writeRaw("\0\0\0", 3);
    writeOrdinal32(writer, font.weight);
    writeOrdinal32(writer, font.slant);
    writeOrdinal32(writer, font.stretch);
}

void readFontStyle(ValueReader& reader, Font& font)
{
    const quint8 bits = reader.readByte();
    reader.skip(3);
    font.underline = bits & UnderlineBit;
    font.strikeOut = bits & StrikeOutBit;
    font.weight = readOrdinal32<FontWeight>(reader);
    font.slant = readOrdinal32<FontSlant>(reader);
    font.stretch = readOrdinal32<FontStretch>(reader);
}

void putDouble(char* at, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, at);
}

double getDouble(const char* at)
{
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Exam property values travel as one text, every line ended by CR LF.
QString linesToText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

// Splits at CR LF, CR or LF; a break at the very end adds no empty line.
QStringList textToLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

std::unique_ptr<ExamNode> createNodeForType(ExamNodeType type)
{
    switch (type) {
    case ExamNodeType::Container:
        return std::make_unique<ExamContainer>(false);
    case ExamNodeType::Question:
        return std::make_unique<Question>(false);
    default:
        return std::make_unique<ExamNode>(false);
    }
}

// Refuses a tree that the reader would refuse, before a byte is written: the
// reader holds one level of nesting for every container whose children it
// reads, the root's included (invariant 3), so a deeper tree could be saved
// but never opened again. The walk keeps its own stack, so a tree too deep
// for the recursive writer fails here too.
void checkNesting(const ExamContainer& root)
{
    std::vector<std::pair<const ExamContainer*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [container, depth] = pending.back();
        pending.pop_back();
        if (depth > ValueReader::MaxNesting)
            throw FileError(QStringLiteral("Cannot save the project: its subjects are nested "
                                           "more than %1 levels deep.")
                                .arg(ValueReader::MaxNesting));
        for (const auto& node : container->nodes)
            if (const ExamContainer* child = node->asContainer())
                pending.emplace_back(child, depth + 1);
    }
}

// Hands the root's stream to the sink in pieces; media contents go to it
// straight from the items, so the whole stream never sits in memory.
void writeRoot(const ExamProject& root, const ValueWriter::Sink& sink)
{
    QByteArray buffer;
    ValueWriter writer(buffer, sink);
    root.writeTo(writer);
    writer.flush();
}

// Starts writing the temporary file's pages to disk while compression goes
// on, so that the sync before the rename has little left to wait for.
class EarlyWriteback
{
public:
    explicit EarlyWriteback(QFileDevice& file) : m_file(file) {}
    void written()
    {
#ifdef Q_OS_LINUX
        const qint64 position = m_file.pos();
        if (position - m_started < Step || !m_file.flush())
            return;
        ::sync_file_range(m_file.handle(), m_started, position - m_started, SYNC_FILE_RANGE_WRITE);
        m_started = position;
#endif
    }

private:
    static constexpr qint64 Step = 8 << 20;
    QFileDevice& m_file;
    qint64 m_started = 0;
};

// Runs a read of outside data; memory running out on the way is the
// reader's error like any other, not an exception past the program's own.
template <typename Read> void readGuarded(Read read)
{
    try {
        read();
    } catch (const std::bad_alloc&) {
        throw ReadError(QStringLiteral("Not enough memory to read the project"));
    }
}

void readCompressedRoot(ExamProject& root, Zlib::Inflater& inflater)
{
    readGuarded([&] {
        ValueReader reader(inflater);
        reader.setLengthLimit(ExamProject::inflateBudget,
                              QStringLiteral("The project unpacks to more than %1 MiB.")
                                  .arg(ExamProject::inflateBudget >> 20));
        root.readFrom(reader, true);
        reader.skipRest();
    });
}

QString nativePath(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

void writeQuestionParams(ValueWriter& writer, const DefaultQuestionParams& params)
{
    char block[QuestionParamsSize] = {};
    block[0] = char(params.questionType);
    block[1] = char(params.questionDifficult);
    block[2] = char(params.answerType);
    block[3] = char(params.descriptionForm);
    block[4] = char(params.numberOfVariants);
    block[5] = char(params.numberOfBlocks);
    putDouble(block + 8, params.numerator);
    putDouble(block + 16, params.denominator);
    block[24] = params.wrongRightLead ? 1 : 0;
    putDouble(block + 32, params.wrongRightLeadCoef);
    block[40] = params.moveable ? 1 : 0;
    writer.writeRaw(block, QuestionParamsSize);
}

DefaultQuestionParams readQuestionParams(ValueReader& reader)
{
    char block[QuestionParamsSize];
    reader.readRaw(block, QuestionParamsSize);
    DefaultQuestionParams params;
    params.questionType = QuestionType(block[0]);
    params.questionDifficult = QuestionDifficulty(block[1]);
    params.answerType = AnswerType(block[2]);
    params.descriptionForm = DescriptionForm(block[3]);
    params.numberOfVariants = quint8(block[4]);
    params.numberOfBlocks = quint8(block[5]);
    params.numerator = getDouble(block + 8);
    params.denominator = getDouble(block + 16);
    params.wrongRightLead = block[24] != 0;
    params.wrongRightLeadCoef = getDouble(block + 32);
    params.moveable = block[40] != 0;
    return params;
}

// --- page content ------------------------------------------------------------

void PageItem::writeTo(ValueWriter& writer) const
{
    writer.writeByte(quint8(m_itemType));
    writer.writeByte(quint8(m_itemMode));
    writeRect(writer, m_bounds);
    writer.writeBoolean(m_framed);
    writer.writeSingle(m_frameWidth);
    writer.writeUInt32(m_frameColor);
    writer.writeSingle(m_opacity);
    writeMatrix(writer, m_matrix);
}

void PageItem::readFrom(ValueReader& reader, bool canReadType)
{
    if (canReadType)
        m_itemType = ItemType(reader.readByte());
    m_itemMode = ItemMode(reader.readByte());
    m_bounds = readRect(reader);
    m_framed = reader.readBoolean();
    m_frameWidth = reader.readSingle();
    m_frameColor = reader.readUInt32();
    m_opacity = reader.readSingle();
    m_matrix = readMatrix(reader);
}

void TextItem::writeTo(ValueWriter& writer) const
{
    PageItem::writeTo(writer);
    writer.writeSingle(m_font.size);
    writer.writeString(m_font.family);
    writeFontStyle(writer, m_font);
    writeOrdinal32(writer, m_horzAlign);
    writeOrdinal32(writer, m_vertAlign);
    writer.writeBoolean(m_wordWrap);
    writer.writeUInt32(m_fontColor);
    writeOrdinal32(writer, m_trimming);
    writer.writeString(m_text);
}

void TextItem::readFrom(ValueReader& reader, bool canReadType)
{
    PageItem::readFrom(reader, canReadType);
    Font font = m_font;
    font.size = reader.readSingle();
    font.family = reader.readString();
    readFontStyle(reader, font);
    m_font = font;
    m_horzAlign = readOrdinal32<TextAlign>(reader);
    m_vertAlign = readOrdinal32<TextAlign>(reader);
    m_wordWrap = reader.readBoolean();
    m_fontColor = reader.readUInt32();
    m_trimming = readOrdinal32<TextTrimming>(reader);
    m_text = reader.readString();
}

void MediaItem::writeTo(ValueWriter& writer) const
{
    PageItem::writeTo(writer);
    writer.writeByte(quint8(m_viewStyle));
    writer.writeSingle(m_scaleOrSpeed);
    writer.writeInt64Raw(m_content.size());
    writer.writeRaw(m_content);
}

void MediaItem::readFrom(ValueReader& reader, bool canReadType)
{
    PageItem::readFrom(reader, canReadType);
    m_viewStyle = ViewStyle(reader.readByte());
    m_scaleOrSpeed = reader.readSingle();
    const qint64 size = reader.readInt64Raw();
    if (size < 0 || size > contentSizeLimit)
        ValueReader::invalidValue();
    // readRaw checks the size against what can still come, then fills the
    // content straight from the stream.
    m_content = reader.readRaw(size);
    m_fileId = newFileId();
}

void FileItem::writeTo(ValueWriter& writer) const
{
    MediaItem::writeTo(writer);
    writer.writeString(m_fileName);
}

void FileItem::readFrom(ValueReader& reader, bool canReadType)
{
    MediaItem::readFrom(reader, canReadType);
    m_fileName = reader.readString();
}

void HeaderFooter::writeTo(ValueWriter& writer) const
{
    writer.writeByte(quint8(m_colonType));
    m_textItem->writeTo(writer);
}

void HeaderFooter::readFrom(ValueReader& reader)
{
    m_colonType = HeaderFooterKind(reader.readByte());
    m_textItem->readFrom(reader, true);
}

void Page::writeTo(ValueWriter& writer) const
{
    writer.writeUInt32(m_backColor);
    writer.writeByte(quint8(m_pageType));
    writer.writeInteger(qint32(items.count()));
    for (const auto& item : items)
        item->writeTo(writer);
}

void Page::readFrom(ValueReader& reader)
{
    m_backColor = reader.readUInt32();
    m_pageType = PageType(reader.readByte());
    const qint32 count = reader.readCount();
    for (qint32 i = 0; i < count; ++i) {
        PageItem* item = items.add(PageItem::createForType(ItemType(reader.readByte())));
        item->readFrom(reader, false);
    }
}

void Body::writeTo(ValueWriter& writer) const
{
    writer.writeInteger(qint32(pages.count()));
    for (const auto& page : pages)
        page->writeTo(writer);
}

void Body::readFrom(ValueReader& reader)
{
    const qint32 count = reader.readCount();
    for (qint32 i = 0; i < count; ++i)
        pages.add(std::make_unique<Page>())->readFrom(reader);
}

// --- exam tree -----------------------------------------------------------------

void ExamNode::writeTo(ValueWriter& writer) const
{
    writer.writeByte(quint8(m_nodeType));
    writer.writeString(m_name);
    writer.writeBoolean(m_expanded);
    writer.writeGuid(m_guid);
}

void ExamNode::readFrom(ValueReader& reader, bool canReadType)
{
    if (canReadType)
        m_nodeType = ExamNodeType(reader.readByte());
    m_name = reader.readString();
    m_expanded = reader.readBoolean();
    m_guid = reader.readGuid();
}

void ExamContainer::writeTo(ValueWriter& writer) const
{
    ExamNode::writeTo(writer);
    writer.writeBoolean(m_doMix);
    writer.writeInteger(qint32(nodes.count()));
    for (const auto& node : nodes)
        node->writeTo(writer);
}

void ExamContainer::readFrom(ValueReader& reader, bool canReadType)
{
    ExamNode::readFrom(reader, canReadType);
    m_doMix = reader.readBoolean();
    const qint32 count = reader.readCount();
    const ValueReader::NestingLevel level(reader);
    for (qint32 i = 0; i < count; ++i) {
        ExamNode* child = append(createNodeForType(ExamNodeType(reader.readByte())));
        child->readFrom(reader, false);
    }
}

void Question::writeTo(ValueWriter& writer) const
{
    ExamNode::writeTo(writer);
    m_header->writeTo(writer);
    m_body->writeTo(writer);
    m_footer->writeTo(writer);
    for (quint8 value : {quint8(m_questionType), quint8(m_questionDifficult), quint8(m_answerType),
                         quint8(m_descriptionForm), m_numberOfVariants, m_numberOfBlocks})
        writer.writeByte(value);
    writer.writeString(m_trueAnswer);
    writer.writeString(m_examinerAnswer);
    writer.writeDouble(m_numerator);
    writer.writeDouble(m_denominator);
    writer.writeBoolean(m_wrongRightLead);
    writer.writeDouble(m_wrongRightLeadCoef);
    writer.writeBoolean(m_moveable);
    writer.writeBoolean(m_ready);
}

void Question::readFrom(ValueReader& reader, bool canReadType)
{
    ExamNode::readFrom(reader, canReadType);
    m_header->clear();
    m_body->clear();
    m_footer->clear();
    m_header->readFrom(reader);
    m_body->readFrom(reader);
    m_footer->readFrom(reader);
    m_questionType = QuestionType(reader.readByte());
    m_questionDifficult = QuestionDifficulty(reader.readByte());
    m_answerType = AnswerType(reader.readByte());
    m_descriptionForm = DescriptionForm(reader.readByte());
    m_numberOfVariants = reader.readByte();
    m_numberOfBlocks = reader.readByte();
    m_trueAnswer = reader.readString();
    m_examinerAnswer = reader.readString();
    m_numerator = reader.readDouble();
    m_denominator = reader.readDouble();
    m_wrongRightLead = reader.readBoolean();
    m_wrongRightLeadCoef = reader.readDouble();
    m_moveable = reader.readBoolean();
    m_ready = reader.readBoolean();
}

void ExamProperties::writeTo(ValueWriter& writer) const
{
    writer.writeListBegin();
    for (const auto& property : values) {
        writer.writeString(property->name);
        writer.writeString(linesToText(property->strings));
    }
    writer.writeListEnd();
}

void ExamProperties::readFrom(ValueReader& reader)
{
    values.clear();
    reader.readListBegin();
    while (!reader.endOfList()) {
        ExamProperty* property = values.add(std::make_unique<ExamProperty>(reader.readString()));
        property->strings = textToLines(reader.readString());
    }
    reader.readListEnd();
}

void ExamProject::writeTo(ValueWriter& writer) const
{
    ExamContainer::writeTo(writer);
    writer.writeBoolean(m_subjectInternalNumbering);
    writer.writeBoolean(m_autoShowExamResult);
    writeQuestionParams(writer, defaultQuestionParams);
    m_examProperties->writeTo(writer);
    m_examAdvert->writeTo(writer);
}

void ExamProject::readFrom(ValueReader& reader, bool canReadType)
{
    ExamContainer::readFrom(reader, canReadType);
    m_subjectInternalNumbering = reader.readBoolean();
    m_autoShowExamResult = reader.readBoolean();
    defaultQuestionParams = readQuestionParams(reader);
    m_examProperties->readFrom(reader);
    m_examAdvert->readFrom(reader);
}

qint64 ExamProject::inflateBudget = qint64(TESSARIN_PROJECT_INFLATE_BUDGET_MIB) << 20;

// --- project file ----------------------------------------------------------------

void ExamProject::writeToStream(QIODevice& stream) const
{
    checkNesting(*this);
    const QString what = QStringLiteral("the stream");
    writeRoot(*this, [&](const char* data, qsizetype size) {
        FileSystem::writeAll(stream, data, size, what);
    });
}

void ExamProject::readFromStream(QIODevice& stream)
{
    readGuarded([&] {
        const qint64 start = stream.pos();
        const QByteArray bytes = stream.readAll();
        ValueReader reader(bytes);
        readFrom(reader, true);
        if (!stream.isSequential())
            stream.seek(start + reader.position());
    });
}

void ExamProject::saveToFile(const QString& fileName) const
{
    FileSystem::checkPath(fileName);
    checkNesting(*this);
    const QString what = QStringLiteral("file \"%1\"").arg(nativePath(fileName));
    AtomicSaveFile save(fileName);
    save.open(what);
    QFile& file = save.device();
    EarlyWriteback writeback(file);
    Zlib::Deflater deflater([&](const char* data, qsizetype size) {
        FileSystem::writeAll(file, data, size, what);
        writeback.written();
    });
    writeRoot(*this, [&](const char* data, qsizetype size) { deflater.write(data, size); });
    deflater.finish();
    // Until the rename the previous file is untouched, and an unfinished
    // temporary file is removed when `save` goes.
    save.commit(what);
}

QByteArray ExamProject::saveToStreamZip() const
{
    checkNesting(*this);
    QByteArray out;
    Zlib::Deflater deflater([&](const char* data, qsizetype size) { out.append(data, size); });
    writeRoot(*this, [&](const char* data, qsizetype size) { deflater.write(data, size); });
    deflater.finish();
    return out;
}

bool ExamProject::loadFromFile(const QString& fileName)
{
    FileSystem::checkPath(fileName);
    QFile file(fileName);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(nativePath(fileName), file.errorString()));
    // Read, not mapped: a mapped file that another program shortens while it
    // is read kills the program (SIGBUS), where a read only comes up short
    // and raises. Measured on a virtual machine, a read was also the cheaper
    // way: copying 200 MB out of the page cache took a fifth of the time
    // that faulting the same pages into a mapping did.
    Zlib::Inflater inflater(file);
    readCompressedRoot(*this, inflater);
    return true;
}

void ExamProject::loadFromStreamZip(const QByteArray& lInput)
{
    Zlib::Inflater inflater(lInput.constData(), lInput.size());
    readCompressedRoot(*this, inflater);
}
