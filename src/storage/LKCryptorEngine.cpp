/*
 * Keeps a table of named, typed values and stores it as a settings file. Saving serialises Params,
 * enciphers the bytes with the key and then compresses them; loading undoes these steps in the
 * opposite order. Resources and zipped streams take a shorter path, compressed but not enciphered.
 * Each parameter is a type byte followed by its value, so its ReadFromStream and WriteToStream
 * must change together.
 */
#include "LKCryptorEngine.h"

#include "Errors.h"
#include "ValueStream.h"
#include "Zlib.h"

#include <QFile>
#include <QSaveFile>

TLKCryptorEngine* SettingsEngine = nullptr;

namespace {

// The text is the program's own and is shown as it stands.
const QString DuplicateKeyText = QStringLiteral("Попытка добавления дублирующегося ключа: ");

constexpr quint64 MaxStreamParamSize = quint64(4) << 30;

enum class CipherDirection
{
    Encipher,
    Decipher
};

void applyCipher(QByteArray& bytes, const QByteArray& key, CipherDirection direction)
{
    // The key repeats over the data and must not be empty, which KeyBytes ensures. Sums wrap at
    // 256, so deciphering restores each byte: 0xF0 with key byte 0x20 gives 0x10, and 0x10 less
    // 0x20 is 0xF0 again.
    const qsizetype k = key.size();
    const auto* keyBytes = reinterpret_cast<const quint8*>(key.constData());
    auto* data = reinterpret_cast<quint8*>(bytes.data());
    qsizetype j = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        data[i] = direction == CipherDirection::Encipher ? quint8(data[i] + keyBytes[j])
                                                         : quint8(data[i] - keyBytes[j]);
        if (++j == k)
            j = 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------

TLKCryptorParam::TLKCryptorParam(TLKCryptorParamType _ParamType) : fParamType(_ParamType)
{
    // A stream parameter has a buffer from the start, as WriteToStream reads it without a null
    // test.
    if (fParamType == cptStream)
        fStreamParam = std::make_unique<QByteArray>();
}

void TLKCryptorParam::SetStreamParam(std::unique_ptr<QByteArray> value)
{
    if (fParamType != cptStream)
        return;
    // Null is stored as an empty buffer, so that a later WriteToStream still has one to read.
    fStreamParam = value ? std::move(value) : std::make_unique<QByteArray>();
}

void TLKCryptorParam::ReadFromStream(TValueReader& Reader)
{
    fParamType = TLKCryptorParamType(Reader.ReadByte());
    // The type may change with the data, so an old buffer goes first and only cptStream makes a
    // new one.
    fStreamParam.reset();
    switch (fParamType) {
    case cptBool:
        fBoolParam = Reader.ReadBoolean();
        break;
    case cptInt8:
        fInt8Param = qint8(Reader.ReadInteger());
        break;
    case cptUInt8:
        fUInt8Param = quint8(Reader.ReadInteger());
        break;
    case cptInt16:
        fInt16Param = qint16(Reader.ReadInteger());
        break;
    case cptUInt16:
        fUInt16Param = quint16(Reader.ReadInteger());
        break;
    case cptInt32:
        fInt32Param = Reader.ReadInteger();
        break;
    case cptUInt32:
        // Read as 64 bits, since values above 2147483647 do not fit a signed 32-bit integer.
        fUInt32Param = quint32(Reader.ReadInt64());
        break;
    case cptInt64:
        fInt64Param = Reader.ReadInt64();
        break;
    case cptUInt64:
        // The same 64 bits travel as a signed number: 18446744073709551615 is written as -1 and
        // comes back through this cast.
        fUInt64Param = quint64(Reader.ReadInt64());
        break;
    case cptSingle:
        fSingleParam = Reader.ReadSingle();
        break;
    case cptDouble:
        fDoubleParam = Reader.ReadDouble();
        break;
    case cptDateTime:
        fDateTimeParam = Reader.ReadDate();
        break;
    case cptChar:
        fCharParam = Reader.ReadChar();
        break;
    case cptString:
        fStringParam = Reader.ReadString();
        break;
    case cptStream: {
        Reader.ReadListBegin();
        const quint64 size = quint64(Reader.ReadInt64Raw());
        // A negative size becomes a huge number by the cast to unsigned and fails this test too,
        // before ReadRaw is asked for that many bytes.
        if (size > MaxStreamParamSize)
            TValueReader::InvalidValue();
        fStreamParam = std::make_unique<QByteArray>(Reader.ReadRaw(qsizetype(size)));
        Reader.ReadListEnd();
        break;
    }
    case cptNone:
    default:
        break;
    }
}

void TLKCryptorParam::WriteToStream(TValueWriter& Writer) const
{
    // The type goes first because ReadFromStream chooses by it how to read the rest.
    Writer.WriteByte(fParamType);
    switch (fParamType) {
    case cptBool:
        Writer.WriteBoolean(fBoolParam);
        break;
    case cptInt8:
        Writer.WriteInteger(fInt8Param);
        break;
    case cptUInt8:
        Writer.WriteInteger(fUInt8Param);
        break;
    case cptInt16:
        Writer.WriteInteger(fInt16Param);
        break;
    case cptUInt16:
        Writer.WriteInteger(fUInt16Param);
        break;
    case cptInt32:
        Writer.WriteInteger(fInt32Param);
        break;
    case cptUInt32:
        Writer.WriteInt64(fUInt32Param);
        break;
    case cptInt64:
        Writer.WriteInt64(fInt64Param);
        break;
    case cptUInt64:
        Writer.WriteInt64(qint64(fUInt64Param));
        break;
    case cptSingle:
        Writer.WriteSingle(fSingleParam);
        break;
    case cptDouble:
        Writer.WriteDouble(fDoubleParam);
        break;
    case cptDateTime:
        Writer.WriteDate(fDateTimeParam);
        break;
    case cptChar:
        Writer.WriteChar(fCharParam);
        break;
    case cptString:
        Writer.WriteString(fStringParam);
        break;
    case cptStream:
        Writer.WriteListBegin();
        Writer.WriteInt64Raw(qint64(fStreamParam->size()));
        Writer.WriteRaw(*fStreamParam);
        Writer.WriteListEnd();
        break;
    case cptNone:
    default:
        break;
    }
}

// ---------------------------------------------------------------------------

TLKCryptorParam& TLKCryptorParams::Items(const QString& key) const
{
    const auto found = fItems.find(key);
    if (found == fItems.end())
        throw EListError(QStringLiteral("Item not found"));
    return *found->second;
}

TLKCryptorParam& TLKCryptorParams::Add(const QString& key, std::unique_ptr<TLKCryptorParam> param)
{
    if (ContainsKey(key))
        throw EListError(QStringLiteral("Duplicates not allowed"));
    return AddOrSetValue(key, std::move(param));
}

TLKCryptorParam& TLKCryptorParams::AddOrSetValue(const QString& key,
                                                 std::unique_ptr<TLKCryptorParam> param)
{
    // The table owns the parameter. Replacing one destroys it, which ends references handed out
    // for it earlier.
    auto& slot = fItems[key];
    slot = std::move(param);
    return *slot;
}

// ---------------------------------------------------------------------------

QByteArray TLKCryptorEngine::KeyBytes() const
{
    // An empty key would leave the deployment accounts in the clear.
    const QByteArray key = fCryptKey.toUtf8();
    if (key.isEmpty())
        throw Exception(QStringLiteral("The settings file key is empty"));
    return key;
}

void TLKCryptorEngine::LoadFromFile(const QString& FileName)
{
    // A missing file is no error and leaves Params as they are.
    if (!QFile::exists(FileName))
        return;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    DeCryptFromStream(Zlib::DecompressFromDevice(file));
}

void TLKCryptorEngine::SaveToFile(const QString& FileName) const
{
    // Enciphering comes before the file is opened, so an empty key throws with nothing touched on
    // disk.
    const QByteArray enciphered = CryptToStream();
    // QSaveFile writes to a temporary file and replaces the old one only in commit, so an
    // exception during compression leaves the old settings in place.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
    Zlib::CompressToDevice(enciphered.constData(), enciphered.size(), file);
    if (!file.commit())
        throw EFileError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
}

void TLKCryptorEngine::ReadFromStream(const QByteArray& Stream)
{
    TValueReader reader(Stream);
    // The old parameters go before the first new one is read, so an exception on the way leaves
    // only those read so far.
    Params.Clear();
    const qint32 count = reader.ReadInteger();
    for (qint32 i = 0; i < count; ++i) {
        const QString key = reader.ReadString();
        auto param = std::make_unique<TLKCryptorParam>(cptNone);
        param->ReadFromStream(reader);
        // Tested before Add, whose own exception would not name the key.
        if (Params.ContainsKey(key))
            throw Exception(DuplicateKeyText + key);
        Params.Add(key, std::move(param));
    }
}

void TLKCryptorEngine::WriteToStream(QByteArray& Stream) const
{
    Stream.clear();
    TValueWriter writer(Stream);
    // The stream has no end mark; ReadFromStream relies on this count.
    writer.WriteInteger(qint32(Params.Count()));
    for (const auto& [key, param] : Params) {
        writer.WriteString(key);
        param->WriteToStream(writer);
    }
}

QByteArray TLKCryptorEngine::CryptToStream() const
{
    QByteArray stream;
    WriteToStream(stream);
    applyCipher(stream, KeyBytes(), CipherDirection::Encipher);
    return stream;
}

void TLKCryptorEngine::DeCryptFromStream(const QByteArray& Stream)
{
    // A copy, because applyCipher works in place.
    QByteArray plain = Stream;
    applyCipher(plain, KeyBytes(), CipherDirection::Decipher);
    ReadFromStream(plain);
}

void TLKCryptorEngine::LoadFromStreamZip(const QByteArray& LInput)
{
    // No key is used here: the input is compressed only, unlike the files that SaveToFile writes.
    ReadFromStream(Zlib::Decompress(LInput));
}

void TLKCryptorEngine::LoadFromResourceStream(const QString& ResourceIdentifier)
{
    // The prefix :/ makes QFile look in the resources built into the program instead of on disk.
    QFile resource(QStringLiteral(":/") + ResourceIdentifier);
    if (!resource.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Resource %1 not found").arg(ResourceIdentifier));
    LoadFromStreamZip(resource.readAll());
}
