/*
 * Keeps a dictionary of typed parameters in memory and turns it into bytes and back. Loading a
 * file inflates it, deciphers it with the key and reads tagged values into params; saving runs the
 * opposite steps in reverse order, so each step must mirror its partner. The zipped-stream and
 * resource loaders skip the cipher and need no key. Each parameter reads and writes its own type
 * byte and value, while the dictionary's count and keys are handled one level up. The reading and
 * writing switches must change together, or stored files no longer parse.
 */
#include "SettingsFile.h"

#include "AtomicSaveFile.h"
#include "Errors.h"
#include "FileSystem.h"
#include "ValueStream.h"
#include "Zlib.h"

#include <QFile>
#include <new>

SettingsFile* settingsFile = nullptr;

namespace {

// The text is the program's own and is shown as it stands.
const QString DuplicateKeyText = QStringLiteral("Попытка добавления дублирующегося ключа: ");

// This is 4294967296 bytes; a stream parameter of exactly that length still passes the check.
constexpr quint64 MaxStreamParamSize = quint64(4) << 30;

enum class CipherDirection
{
    Encipher,
    Decipher
};

// Runs a read of outside data; memory running out on the way is the
// reader's error, not an exception past the program's own.
template <typename Read> void readGuarded(Read read)
{
    // Only std::bad_alloc is translated; reader, inflater and key errors pass through with their
    // own type and text.
    try {
        read();
    } catch (const std::bad_alloc&) {
        throw ReadError(QStringLiteral("Not enough memory to read the settings file"));
    }
}

// Works in place and changes no length. The key must hold at least one byte, because keyBytes[0]
// is read before any wrap; keyBytes() guarantees that by throwing on an empty key. Arithmetic
// wraps at 256: plain 250 with key byte 10 gives 260, stored as 4, and deciphering computes 4 - 10
// = -6, which becomes 250 again. With a three-byte key the index j runs 0, 1, 2, 0 and so on.
void applyCipher(QByteArray& bytes, const QByteArray& key, CipherDirection direction)
{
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

SettingsParam::SettingsParam(SettingsParamType _ParamType) : m_paramType(_ParamType)
{
    // A Stream parameter starts with an empty array rather than null, since writeToStream
    // dereferences the pointer without a test.
    if (m_paramType == SettingsParamType::Stream)
        m_streamParam = std::make_unique<QByteArray>();
}

void SettingsParam::setStreamParam(std::unique_ptr<QByteArray> value)
{
    if (m_paramType != SettingsParamType::Stream)
        return;
    // Null is replaced by an empty array to keep the pointer of a Stream parameter valid for
    // writeToStream.
    m_streamParam = value ? std::move(value) : std::make_unique<QByteArray>();
}

void SettingsParam::readFromStream(ValueReader& reader)
{
    // The byte is cast without a check; an unknown one falls to the default branch and consumes
    // nothing more. The slots of other types keep their old contents, which the getters hide
    // because they compare the type first.
    m_paramType = SettingsParamType(reader.readByte());
    m_streamParam.reset();
    switch (m_paramType) {
    case SettingsParamType::Bool:
        m_boolParam = reader.readBoolean();
        break;
    case SettingsParamType::Int8:
        m_int8Param = qint8(reader.readInteger());
        break;
    case SettingsParamType::UInt8:
        // The narrow types share one integer encoding and are cut to their width here, so a stored
        // 300 would arrive as 44 (300 - 256).
        m_uint8Param = quint8(reader.readInteger());
        break;
    case SettingsParamType::Int16:
        m_int16Param = qint16(reader.readInteger());
        break;
    case SettingsParamType::UInt16:
        m_uint16Param = quint16(reader.readInteger());
        break;
    case SettingsParamType::Int32:
        m_int32Param = reader.readInteger();
        break;
    case SettingsParamType::UInt32:
        // Takes the 64-bit form because values above 2147483647 do not fit the signed 32-bit
        // integer used for Int32. writeToStream makes the same choice.
        m_uint32Param = quint32(reader.readInt64());
        break;
    case SettingsParamType::Int64:
        m_int64Param = reader.readInt64();
        break;
    case SettingsParamType::UInt64:
        // The bits travel as a signed number: 18446744073709551615 is written as -1 and the cast
        // restores it.
        m_uint64Param = quint64(reader.readInt64());
        break;
    case SettingsParamType::Single:
        m_singleParam = reader.readSingle();
        break;
    case SettingsParamType::Double:
        m_doubleParam = reader.readDouble();
        break;
    case SettingsParamType::DateTime:
        m_dateTimeParam = reader.readDate();
        break;
    case SettingsParamType::Char:
        m_charParam = reader.readChar();
        break;
    case SettingsParamType::String:
        m_stringParam = reader.readString();
        break;
    case SettingsParamType::Stream: {
        reader.readListBegin();
        const quint64 size = quint64(reader.readInt64Raw());
        // The length was cast to unsigned, so a negative one turns into a huge number and is
        // refused by this single comparison: -1 becomes 18446744073709551615. The check must stay
        // ahead of readRaw, which is asked for that many bytes.
        if (size > MaxStreamParamSize)
            ValueReader::invalidValue();
        m_streamParam = std::make_unique<QByteArray>(reader.readRaw(qsizetype(size)));
        reader.readListEnd();
        break;
    }
    case SettingsParamType::None:
    default:
        break;
    }
}

void SettingsParam::writeToStream(ValueWriter& writer) const
{
    writer.writeByte(quint8(m_paramType));
    switch (m_paramType) {
    case SettingsParamType::Bool:
        writer.writeBoolean(m_boolParam);
        break;
    case SettingsParamType::Int8:
        writer.writeInteger(m_int8Param);
        break;
    case SettingsParamType::UInt8:
        writer.writeInteger(m_uint8Param);
        break;
    case SettingsParamType::Int16:
        writer.writeInteger(m_int16Param);
        break;
    case SettingsParamType::UInt16:
        writer.writeInteger(m_uint16Param);
        break;
    case SettingsParamType::Int32:
        writer.writeInteger(m_int32Param);
        break;
    case SettingsParamType::UInt32:
        writer.writeInt64(m_uint32Param);
        break;
    case SettingsParamType::Int64:
        writer.writeInt64(m_int64Param);
        break;
    case SettingsParamType::UInt64:
        writer.writeInt64(qint64(m_uint64Param));
        break;
    case SettingsParamType::Single:
        writer.writeSingle(m_singleParam);
        break;
    case SettingsParamType::Double:
        writer.writeDouble(m_doubleParam);
        break;
    case SettingsParamType::DateTime:
        writer.writeDate(m_dateTimeParam);
        break;
    case SettingsParamType::Char:
        writer.writeChar(m_charParam);
        break;
    case SettingsParamType::String:
        writer.writeString(m_stringParam);
        break;
    case SettingsParamType::Stream:
        writer.writeListBegin();
        // The length goes out in raw form between the list marks, ahead of the bytes, exactly as
        // readFromStream expects it.
        writer.writeInt64Raw(qint64(m_streamParam->size()));
        writer.writeRaw(*m_streamParam);
        writer.writeListEnd();
        break;
    case SettingsParamType::None:
    default:
        break;
    }
}

// ---------------------------------------------------------------------------

SettingsParam& SettingsParams::items(const QString& key) const
{
    // The map holds pointers, so a const dictionary still hands out a parameter that can be
    // changed. The reference lasts until that parameter is replaced, removed or cleared.
    const auto found = m_items.find(key);
    if (found == m_items.end())
        throw ListError(QStringLiteral("Item not found"));
    return *found->second;
}

SettingsParam& SettingsParams::add(const QString& key, std::unique_ptr<SettingsParam> param)
{
    // Tested first because addOrSetValue would silently replace the parameter already there.
    if (containsKey(key))
        throw ListError(QStringLiteral("Duplicates not allowed"));
    return addOrSetValue(key, std::move(param));
}

SettingsParam& SettingsParams::addOrSetValue(const QString& key,
                                             std::unique_ptr<SettingsParam> param)
{
    // Indexing creates an empty slot for a new key. For a known key the assignment frees the old
    // parameter, so references to it end here. param must not be null, as the slot is dereferenced
    // on return.
    auto& slot = m_items[key];
    slot = std::move(param);
    return *slot;
}

// ---------------------------------------------------------------------------

QByteArray SettingsFile::keyBytes() const
{
    // An empty key would leave the deployment accounts in the clear.
    const QByteArray key = m_cryptKey.toUtf8();
    if (key.isEmpty())
        throw Exception(QStringLiteral("The settings file key is empty"));
    return key;
}

void SettingsFile::loadFromFile(const QString& fileName)
{
    FileSystem::checkPath(fileName);
    if (!QFile::exists(fileName))
        return;
    QFile file(fileName);
    // A pipe put under the name would otherwise hold the program's start.
    const QString refused = FileSystem::openRegularForReading(file);
    if (!refused.isEmpty())
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, refused));
    // The size limit applies to the inflated bytes, not to the file. Inflating and the key check
    // both come before params is cleared, so a failure in either leaves the present parameters in
    // place.
    readGuarded(
        [&] { deCryptFromStream(Zlib::decompressFromDevice(file, MaxSettingsStreamSize)); });
}

void SettingsFile::saveToFile(const QString& fileName) const
{
    FileSystem::checkPath(fileName);
    // The whole content is built before the save file is opened, so an empty key raises its error
    // with nothing started on disk. The commit comes last, after compression has finished without
    // an exception.
    const QByteArray enciphered = cryptToStream();
    const QString what = QStringLiteral("file \"%1\"").arg(fileName);
    AtomicSaveFile save(fileName);
    save.open(what);
    Zlib::compressToDevice(enciphered.constData(), enciphered.size(), save.device(), what);
    save.commit(what);
}

void SettingsFile::readFromStream(const QByteArray& stream)
{
    ValueReader reader(stream);
    params.clear();
    const qint32 count = reader.readInteger();
    for (qint32 i = 0; i < count; ++i) {
        const QString key = reader.readString();
        // None is only a placeholder, replaced by the type byte. The parameter joins the
        // dictionary after its value is fully read, so a read that fails halfway never leaves a
        // partial one in params.
        auto param = std::make_unique<SettingsParam>(SettingsParamType::None);
        param->readFromStream(reader);
        // Checked here so that the error names the key; add would refuse it too, but with a
        // general text.
        if (params.containsKey(key))
            throw Exception(DuplicateKeyText + key);
        params.add(key, std::move(param));
    }
}

void SettingsFile::writeToStream(QByteArray& stream) const
{
    stream.clear();
    ValueWriter writer(stream);
    writer.writeInteger(qint32(params.count()));
    // The map is walked in key order, so equal parameters give equal bytes whatever order they
    // were added in.
    for (const auto& [key, param] : params) {
        writer.writeString(key);
        param->writeToStream(writer);
    }
}

QByteArray SettingsFile::cryptToStream() const
{
    QByteArray stream;
    writeToStream(stream);
    applyCipher(stream, keyBytes(), CipherDirection::Encipher);
    return stream;
}

void SettingsFile::deCryptFromStream(const QByteArray& stream)
{
    // The cipher works in place, so it gets a copy; its call to data() detaches that copy and the
    // caller's bytes stay enciphered. A wrong key is not noticed here and shows up, if at all, as
    // a reader error.
    QByteArray plain = stream;
    applyCipher(plain, keyBytes(), CipherDirection::Decipher);
    readFromStream(plain);
}

void SettingsFile::loadFromStreamZip(const QByteArray& lInput)
{
    readGuarded([&] { readFromStream(Zlib::decompress(lInput, MaxSettingsStreamSize)); });
}

void SettingsFile::loadFromResourceStream(const QString& resourceIdentifier)
{
    QFile resource(QStringLiteral(":/") + resourceIdentifier);
    if (!resource.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Resource %1 not found").arg(resourceIdentifier));
    loadFromStreamZip(resource.readAll());
}
