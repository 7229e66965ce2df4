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
//    (TValueReader), and containers nest at most TValueReader::MaxNesting
//    deep.
// 4. The project file is the whole stream as one zlib stream at level 1,
//    nothing before or after it. A save writes a temporary file in the
//    target's folder, flushes it to disk and renames it over the target, so
//    a failure at any point leaves the previous file as it was.
// 5. A load inflates as it reads: media contents inflate straight into their
//    items, so the inflated stream is never held whole. The stream is
//    inflated to its end after the root, so that a damaged or cut-off file
//    fails even when its values could all be read.

#include "ProjectStream.h"

#include "Errors.h"
#include "ValueStream.h"
#include "Zlib.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// --- raw fields --------------------------------------------------------------

void writeRect(TValueWriter& writer, const TRectF& rect)
{
    for (float value : {rect.Left, rect.Top, rect.Right, rect.Bottom})
        writer.WriteFloatRaw(value);
}

TRectF readRect(TValueReader& reader)
{
    TRectF rect;
    rect.Left = reader.ReadFloatRaw();
    rect.Top = reader.ReadFloatRaw();
    rect.Right = reader.ReadFloatRaw();
    rect.Bottom = reader.ReadFloatRaw();
    return rect;
}

void writeMatrix(TValueWriter& writer, const TMatrix& m)
{
    for (float value : {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33})
        writer.WriteFloatRaw(value);
}

TMatrix readMatrix(TValueReader& reader)
{
    TMatrix m;
    for (float* value : {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22, &m.m23, &m.m31, &m.m32, &m.m33})
        *value = reader.ReadFloatRaw();
    return m;
}

// Alignment, trimming and the font style words are 32-bit ordinals; the
// model keeps them in one byte, so a larger value cannot be stored.
template <typename Enum> void writeOrdinal32(TValueWriter& writer, Enum value)
{
    writer.WriteUInt32(quint32(value));
}

template <typename Enum> Enum readOrdinal32(TValueReader& reader)
{
    const quint32 value = reader.ReadUInt32();
    if (value > std::numeric_limits<quint8>::max())
        TValueReader::InvalidValue();
    return Enum(quint8(value));
}

constexpr quint8 UnderlineBit = 1 << 2;
constexpr quint8 StrikeOutBit = 1 << 3;

void writeFontStyle(TValueWriter& writer, const TFont& font)
{
    const quint8 bits = (font.Underline ? UnderlineBit : 0) | (font.StrikeOut ? StrikeOutBit : 0);
    writer.WriteByte(bits);
    writer.WriteRaw("\0\0\0", 3);
    writeOrdinal32(writer, font.Weight);
    writeOrdinal32(writer, font.Slant);
    writeOrdinal32(writer, font.Stretch);
}

void readFontStyle(TValueReader& reader, TFont& font)
{
    const quint8 bits = reader.ReadByte();
    reader.Skip(3);
    font.Underline = bits & UnderlineBit;
    font.StrikeOut = bits & StrikeOutBit;
    font.Weight = readOrdinal32<TFontWeight>(reader);
    font.Slant = readOrdinal32<TFontSlant>(reader);
    font.Stretch = readOrdinal32<TFontStretch>(reader);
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

std::unique_ptr<TExamNode> createNodeForType(TExamNodeType type)
{
    switch (type) {
    case entContainer:
        return std::make_unique<TExamContainer>(false);
    case entDocument:
        return std::make_unique<TExamDocument>(false);
    default:
        return std::make_unique<TExamNode>(false);
    }
}

// Hands the root's stream to the sink in pieces; media contents go to it
// straight from the items, so the whole stream never sits in memory.
void writeRoot(const TExamTreeBase& root, const TValueWriter::TSink& sink)
{
    QByteArray buffer;
    TValueWriter writer(buffer, sink);
    root.WriteTo(writer);
    writer.Flush();
}

void writeAll(QIODevice& device, const char* data, qsizetype size, const QString& what)
{
    if (device.write(data, size) != size)
        throw EFileError(QStringLiteral("Cannot write %1. %2").arg(what, device.errorString()));
}

void flushToDisk(QFileDevice& file, const QString& what)
{
    if (!file.flush())
        throw EFileError(QStringLiteral("Cannot write %1. %2").arg(what, file.errorString()));
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0)
        throw EFileError(QStringLiteral("Cannot write %1. %2")
                             .arg(what, QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

// Starts writing the temporary file's pages to disk while compression goes
// on, so that the sync before the rename has little left to wait for.
class TEarlyWriteback
{
public:
    explicit TEarlyWriteback(QFileDevice& file) : fFile(file) {}
    void Written()
    {
#ifdef Q_OS_LINUX
        const qint64 position = fFile.pos();
        if (position - fStarted < Step || !fFile.flush())
            return;
        ::sync_file_range(fFile.handle(), fStarted, position - fStarted, SYNC_FILE_RANGE_WRITE);
        fStarted = position;
#endif
    }

private:
    static constexpr qint64 Step = 8 << 20;
    QFileDevice& fFile;
    qint64 fStarted = 0;
};

void readCompressedRoot(TExamTreeBase& root, Zlib::TInflater& inflater)
{
    TValueReader reader(inflater);
    root.ReadFrom(reader, true);
    reader.SkipRest();
}

QString nativePath(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

void WriteDocumentParams(TValueWriter& Writer, const TDefaultDocumentParams& Params)
{
    char block[DocumentParamsSize] = {};
    block[0] = char(Params.QuestionType);
    block[1] = char(Params.QuestionDifficult);
    block[2] = char(Params.AnswerType);
    block[3] = char(Params.DescriptionForm);
    block[4] = char(Params.NumberOfVariants);
    block[5] = char(Params.NumberOfBloks);
    putDouble(block + 8, Params.Numerator);
    putDouble(block + 16, Params.Denominator);
    block[24] = Params.WrongRightLead ? 1 : 0;
    putDouble(block + 32, Params.WrongRightLeadCoef);
    block[40] = Params.Moveable ? 1 : 0;
    Writer.WriteRaw(block, DocumentParamsSize);
}

TDefaultDocumentParams ReadDocumentParams(TValueReader& Reader)
{
    char block[DocumentParamsSize];
    Reader.ReadRaw(block, DocumentParamsSize);
    TDefaultDocumentParams params;
    params.QuestionType = TQuestionType(block[0]);
    params.QuestionDifficult = TQuestionDifficult(block[1]);
    params.AnswerType = TAnswerType(block[2]);
    params.DescriptionForm = TDescriptionForm(block[3]);
    params.NumberOfVariants = quint8(block[4]);
    params.NumberOfBloks = quint8(block[5]);
    params.Numerator = getDouble(block + 8);
    params.Denominator = getDouble(block + 16);
    params.WrongRightLead = block[24] != 0;
    params.WrongRightLeadCoef = getDouble(block + 32);
    params.Moveable = block[40] != 0;
    return params;
}

// --- page content ------------------------------------------------------------

void TPageItem::WriteTo(TValueWriter& Writer) const
{
    Writer.WriteByte(fItemType);
    Writer.WriteByte(fItemMode);
    writeRect(Writer, fBounds);
    Writer.WriteBoolean(fFramed);
    Writer.WriteSingle(fFrameWidth);
    Writer.WriteUInt32(fFrameColor);
    Writer.WriteSingle(fOpacity);
    writeMatrix(Writer, fMatrix);
}

void TPageItem::ReadFrom(TValueReader& Reader, bool CanReadType)
{
    if (CanReadType)
        fItemType = TItemType(Reader.ReadByte());
    fItemMode = TItemMode(Reader.ReadByte());
    fBounds = readRect(Reader);
    fFramed = Reader.ReadBoolean();
    fFrameWidth = Reader.ReadSingle();
    fFrameColor = Reader.ReadUInt32();
    fOpacity = Reader.ReadSingle();
    fMatrix = readMatrix(Reader);
}

void TTextItem::WriteTo(TValueWriter& Writer) const
{
    TPageItem::WriteTo(Writer);
    Writer.WriteSingle(fFont.Size);
    Writer.WriteString(fFont.Family);
    writeFontStyle(Writer, fFont);
    writeOrdinal32(Writer, fHorzAlign);
    writeOrdinal32(Writer, fVertAlign);
    Writer.WriteBoolean(fWordWrap);
    Writer.WriteUInt32(fFontColor);
    writeOrdinal32(Writer, fTrimming);
    Writer.WriteString(fText);
}

void TTextItem::ReadFrom(TValueReader& Reader, bool CanReadType)
{
    TPageItem::ReadFrom(Reader, CanReadType);
    TFont font = fFont;
    font.Size = Reader.ReadSingle();
    font.Family = Reader.ReadString();
    readFontStyle(Reader, font);
    fFont = font;
    fHorzAlign = readOrdinal32<TTextAlign>(Reader);
    fVertAlign = readOrdinal32<TTextAlign>(Reader);
    fWordWrap = Reader.ReadBoolean();
    fFontColor = Reader.ReadUInt32();
    fTrimming = readOrdinal32<TTextTrimming>(Reader);
    fText = Reader.ReadString();
}

void TMediaItem::WriteTo(TValueWriter& Writer) const
{
    TPageItem::WriteTo(Writer);
    Writer.WriteByte(fViewStyle);
    Writer.WriteSingle(fScaleOrSpeed);
    Writer.WriteInt64Raw(fContent.size());
    Writer.WriteRaw(fContent);
}

void TMediaItem::ReadFrom(TValueReader& Reader, bool CanReadType)
{
    TPageItem::ReadFrom(Reader, CanReadType);
    fViewStyle = TViewStyle(Reader.ReadByte());
    fScaleOrSpeed = Reader.ReadSingle();
    const qint64 size = Reader.ReadInt64Raw();
    if (size < 0)
        TValueReader::InvalidValue();
    // ReadRaw checks the size against what can still come, then fills the
    // content straight from the stream.
    fContent = Reader.ReadRaw(size);
    fFileId = NewFileId();
}

void TFileItem::WriteTo(TValueWriter& Writer) const
{
    TMediaItem::WriteTo(Writer);
    Writer.WriteString(fFileName);
}

void TFileItem::ReadFrom(TValueReader& Reader, bool CanReadType)
{
    TMediaItem::ReadFrom(Reader, CanReadType);
    fFileName = Reader.ReadString();
}

void TColon::WriteTo(TValueWriter& Writer) const
{
    Writer.WriteByte(fColonType);
    fTextItem->WriteTo(Writer);
}

void TColon::ReadFrom(TValueReader& Reader)
{
    fColonType = TColonType(Reader.ReadByte());
    fTextItem->ReadFrom(Reader, true);
}

void TPage::WriteTo(TValueWriter& Writer) const
{
    Writer.WriteUInt32(fBackColor);
    Writer.WriteByte(fPageType);
    Writer.WriteInteger(qint32(Items.Count()));
    for (const auto& item : Items)
        item->WriteTo(Writer);
}

void TPage::ReadFrom(TValueReader& Reader)
{
    fBackColor = Reader.ReadUInt32();
    fPageType = TPageType(Reader.ReadByte());
    const qint32 count = Reader.ReadCount();
    for (qint32 i = 0; i < count; ++i) {
        TPageItem* item = Items.Add(TPageItem::CreateForType(TItemType(Reader.ReadByte())));
        item->ReadFrom(Reader, false);
    }
}

void TBody::WriteTo(TValueWriter& Writer) const
{
    Writer.WriteInteger(qint32(Pages.Count()));
    for (const auto& page : Pages)
        page->WriteTo(Writer);
}

void TBody::ReadFrom(TValueReader& Reader)
{
    const qint32 count = Reader.ReadCount();
    for (qint32 i = 0; i < count; ++i)
        Pages.Add(std::make_unique<TPage>())->ReadFrom(Reader);
}

// --- exam tree -----------------------------------------------------------------

void TExamNode::WriteTo(TValueWriter& Writer) const
{
    Writer.WriteByte(fNodeType);
    Writer.WriteString(fName);
    Writer.WriteBoolean(fExpanded);
    Writer.WriteGUID(fGUID);
}

void TExamNode::ReadFrom(TValueReader& Reader, bool CanReadType)
{
    if (CanReadType)
        fNodeType = TExamNodeType(Reader.ReadByte());
    fName = Reader.ReadString();
    fExpanded = Reader.ReadBoolean();
    fGUID = Reader.ReadGUID();
}

void TExamContainer::WriteTo(TValueWriter& Writer) const
{
    TExamNode::WriteTo(Writer);
    Writer.WriteBoolean(fDoMix);
    Writer.WriteInteger(qint32(Nodes.Count()));
    for (const auto& node : Nodes)
        node->WriteTo(Writer);
}

void TExamContainer::ReadFrom(TValueReader& Reader, bool CanReadType)
{
    TExamNode::ReadFrom(Reader, CanReadType);
    fDoMix = Reader.ReadBoolean();
    const qint32 count = Reader.ReadCount();
    const TValueReader::TNestingLevel level(Reader);
    for (qint32 i = 0; i < count; ++i) {
        TExamNode* child = Append(createNodeForType(TExamNodeType(Reader.ReadByte())));
        child->ReadFrom(Reader, false);
    }
}

void TExamDocument::WriteTo(TValueWriter& Writer) const
{
    TExamNode::WriteTo(Writer);
    fHeader->WriteTo(Writer);
    fBody->WriteTo(Writer);
    fFooter->WriteTo(Writer);
    for (quint8 value : {quint8(fQuestionType), quint8(fQuestionDifficult), quint8(fAnswerType),
                         quint8(fDescriptionForm), fNumberOfVariants, fNumberOfBloks})
        Writer.WriteByte(value);
    Writer.WriteString(fTrueAnswer);
    Writer.WriteString(fExaminerAnswer);
    Writer.WriteDouble(fNumerator);
    Writer.WriteDouble(fDenominator);
    Writer.WriteBoolean(fWrongRightLead);
    Writer.WriteDouble(fWrongRightLeadCoef);
    Writer.WriteBoolean(fMoveable);
    Writer.WriteBoolean(fReady);
}

void TExamDocument::ReadFrom(TValueReader& Reader, bool CanReadType)
{
    TExamNode::ReadFrom(Reader, CanReadType);
    fHeader->Clear();
    fBody->Clear();
    fFooter->Clear();
    fHeader->ReadFrom(Reader);
    fBody->ReadFrom(Reader);
    fFooter->ReadFrom(Reader);
    fQuestionType = TQuestionType(Reader.ReadByte());
    fQuestionDifficult = TQuestionDifficult(Reader.ReadByte());
    fAnswerType = TAnswerType(Reader.ReadByte());
    fDescriptionForm = TDescriptionForm(Reader.ReadByte());
    fNumberOfVariants = Reader.ReadByte();
    fNumberOfBloks = Reader.ReadByte();
    fTrueAnswer = Reader.ReadString();
    fExaminerAnswer = Reader.ReadString();
    fNumerator = Reader.ReadDouble();
    fDenominator = Reader.ReadDouble();
    fWrongRightLead = Reader.ReadBoolean();
    fWrongRightLeadCoef = Reader.ReadDouble();
    fMoveable = Reader.ReadBoolean();
    fReady = Reader.ReadBoolean();
}

void TExamProperties::WriteTo(TValueWriter& Writer) const
{
    Writer.WriteListBegin();
    for (const auto& property : Values) {
        Writer.WriteString(property->Name);
        Writer.WriteString(linesToText(property->Strings));
    }
    Writer.WriteListEnd();
}

void TExamProperties::ReadFrom(TValueReader& Reader)
{
    Values.Clear();
    Reader.ReadListBegin();
    while (!Reader.EndOfList()) {
        TExamProperty* property = Values.Add(std::make_unique<TExamProperty>(Reader.ReadString()));
        property->Strings = textToLines(Reader.ReadString());
    }
    Reader.ReadListEnd();
}

void TExamTreeBase::WriteTo(TValueWriter& Writer) const
{
    TExamContainer::WriteTo(Writer);
    Writer.WriteBoolean(fSubjectInternalNumbering);
    Writer.WriteBoolean(fAutoShowExamResult);
    WriteDocumentParams(Writer, DefaultDocumentParams);
    fExamProperties->WriteTo(Writer);
    fExamAdvert->WriteTo(Writer);
}

void TExamTreeBase::ReadFrom(TValueReader& Reader, bool CanReadType)
{
    TExamContainer::ReadFrom(Reader, CanReadType);
    fSubjectInternalNumbering = Reader.ReadBoolean();
    fAutoShowExamResult = Reader.ReadBoolean();
    DefaultDocumentParams = ReadDocumentParams(Reader);
    fExamProperties->ReadFrom(Reader);
    fExamAdvert->ReadFrom(Reader);
}

// --- project file ----------------------------------------------------------------

void TExamTreeBase::WriteToStream(QIODevice& Stream) const
{
    const QString what = QStringLiteral("the stream");
    writeRoot(*this, [&](const char* data, qsizetype size) { writeAll(Stream, data, size, what); });
}

void TExamTreeBase::ReadFromStream(QIODevice& Stream)
{
    const qint64 start = Stream.pos();
    const QByteArray bytes = Stream.readAll();
    TValueReader reader(bytes);
    ReadFrom(reader, true);
    if (!Stream.isSequential())
        Stream.seek(start + reader.Position());
}

void TExamTreeBase::SaveToFile(const QString& FileName) const
{
    const QString what = QStringLiteral("file \"%1\"").arg(nativePath(FileName));
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create %1. %2").arg(what, file.errorString()));
    TEarlyWriteback writeback(file);
    Zlib::TDeflater deflater([&](const char* data, qsizetype size) {
        writeAll(file, data, size, what);
        writeback.Written();
    });
    writeRoot(*this, [&](const char* data, qsizetype size) { deflater.Write(data, size); });
    deflater.Finish();
    // Only a temporary file whose every byte reached the disk may replace the
    // target: QSaveFile overlooks a failure of its own last buffer flush and
    // of the sync. Until the rename the previous file is untouched, and an
    // unfinished temporary file is removed when `file` goes.
    flushToDisk(file, what);
    if (!file.commit())
        throw EFileError(QStringLiteral("Cannot write %1. %2").arg(what, file.errorString()));
}

QByteArray TExamTreeBase::SaveToStreamZip() const
{
    QByteArray out;
    Zlib::TDeflater deflater([&](const char* data, qsizetype size) { out.append(data, size); });
    writeRoot(*this, [&](const char* data, qsizetype size) { deflater.Write(data, size); });
    deflater.Finish();
    return out;
}

bool TExamTreeBase::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2")
                             .arg(nativePath(FileName), file.errorString()));
    Zlib::TInflater inflater(file);
    readCompressedRoot(*this, inflater);
    return true;
}

void TExamTreeBase::LoadFromStreamZip(const QByteArray& LInput)
{
    Zlib::TInflater inflater(LInput.constData(), LInput.size());
    readCompressedRoot(*this, inflater);
}
