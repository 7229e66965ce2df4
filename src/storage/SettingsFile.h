#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <map>
#include <memory>

class ValueReader;
class ValueWriter;

// The settings file "tessarin.lkc" beside each executable holds the
// deployment accounts (database and FTP) as a dictionary of named, typed
// parameters. From the outside in:
//   1. a zlib stream (level 1);
//   2. inflated, the enciphered parameter stream: plain byte i plus key
//      byte (i mod k), modulo 256, with the UTF-8 bytes of the key;
//   3. deciphered, tagged values: the count, then per parameter its key
//      (string), its type (one raw byte) and its value by type.
// Neither program writes the file; tools/lkcwrite makes it through saveToFile.

inline constexpr const char* SettingsFileName = "tessarin.lkc";
// The inflated parameter stream holds a few accounts, a few hundred bytes;
// a file that inflates to more is damaged or hostile.
inline constexpr qsizetype MaxSettingsStreamSize = qsizetype(16) << 20;

enum class SettingsParamType : quint8
{
    None,
    Bool,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Single,
    Double,
    DateTime,
    Char,
    String,
    Stream,
};

// One parameter. Only the slot of its type is meaningful: a getter of another
// type gives that type's zero, a setter of another type is ignored.
class SettingsParam
{
public:
    explicit SettingsParam(SettingsParamType _ParamType);

    SettingsParamType paramType() const { return m_paramType; }

    // Reads the type byte and then the value of that type; a type byte
    // outside the known types carries no value.
    void readFromStream(ValueReader& reader);
    void writeToStream(ValueWriter& writer) const;

    bool boolParam() const { return slot(SettingsParamType::Bool, m_boolParam); }
    void setBoolParam(bool value) { store(SettingsParamType::Bool, m_boolParam, value); }
    qint8 int8Param() const { return slot(SettingsParamType::Int8, m_int8Param); }
    void setInt8Param(qint8 value) { store(SettingsParamType::Int8, m_int8Param, value); }
    quint8 uint8Param() const { return slot(SettingsParamType::UInt8, m_uint8Param); }
    void setUInt8Param(quint8 value) { store(SettingsParamType::UInt8, m_uint8Param, value); }
    qint16 int16Param() const { return slot(SettingsParamType::Int16, m_int16Param); }
    void setInt16Param(qint16 value) { store(SettingsParamType::Int16, m_int16Param, value); }
    quint16 uint16Param() const { return slot(SettingsParamType::UInt16, m_uint16Param); }
    void setUInt16Param(quint16 value) { store(SettingsParamType::UInt16, m_uint16Param, value); }
    qint32 int32Param() const { return slot(SettingsParamType::Int32, m_int32Param); }
    void setInt32Param(qint32 value) { store(SettingsParamType::Int32, m_int32Param, value); }
    quint32 uint32Param() const { return slot(SettingsParamType::UInt32, m_uint32Param); }
    void setUInt32Param(quint32 value) { store(SettingsParamType::UInt32, m_uint32Param, value); }
    qint64 int64Param() const { return slot(SettingsParamType::Int64, m_int64Param); }
    void setInt64Param(qint64 value) { store(SettingsParamType::Int64, m_int64Param, value); }
    quint64 uint64Param() const { return slot(SettingsParamType::UInt64, m_uint64Param); }
    void setUInt64Param(quint64 value) { store(SettingsParamType::UInt64, m_uint64Param, value); }
    float singleParam() const { return slot(SettingsParamType::Single, m_singleParam); }
    void setSingleParam(float value) { store(SettingsParamType::Single, m_singleParam, value); }
    double doubleParam() const { return slot(SettingsParamType::Double, m_doubleParam); }
    void setDoubleParam(double value) { store(SettingsParamType::Double, m_doubleParam, value); }
    // Days since 30 December 1899; the fraction is the time of day.
    double dateTimeParam() const { return slot(SettingsParamType::DateTime, m_dateTimeParam); }
    void setDateTimeParam(double value)
    {
        store(SettingsParamType::DateTime, m_dateTimeParam, value);
    }
    QChar charParam() const { return slot(SettingsParamType::Char, m_charParam); }
    void setCharParam(QChar value) { store(SettingsParamType::Char, m_charParam, value); }
    QString stringParam() const { return slot(SettingsParamType::String, m_stringParam); }
    void setStringParam(const QString& value)
    {
        store(SettingsParamType::String, m_stringParam, value);
    }
    // The parameter owns its stream; null unless the type is SettingsParamType::Stream.
    QByteArray* streamParam() const
    {
        return m_paramType == SettingsParamType::Stream ? m_streamParam.get() : nullptr;
    }
    // Takes ownership; a stream handed to a parameter of another type is freed.
    void setStreamParam(std::unique_ptr<QByteArray> value);

private:
    template <typename T> T slot(SettingsParamType type, const T& slot) const
    {
        return m_paramType == type ? slot : T{};
    }
    template <typename T, typename V> void store(SettingsParamType type, T& slot, const V& value)
    {
        if (m_paramType == type)
            slot = value;
    }

    SettingsParamType m_paramType;
    bool m_boolParam = false;
    qint8 m_int8Param = 0;
    quint8 m_uint8Param = 0;
    qint16 m_int16Param = 0;
    quint16 m_uint16Param = 0;
    qint32 m_int32Param = 0;
    quint32 m_uint32Param = 0;
    qint64 m_int64Param = 0;
    quint64 m_uint64Param = 0;
    float m_singleParam = 0;
    double m_doubleParam = 0;
    double m_dateTimeParam = 0;
    QChar m_charParam;
    QString m_stringParam;
    std::unique_ptr<QByteArray> m_streamParam;
};

// Keys compare exactly, case included. The dictionary owns its parameters:
// one that is removed, replaced or left in it at Clear or destruction is freed.
class SettingsParams
{
public:
    using Storage = std::map<QString, std::unique_ptr<SettingsParam>>;

    // Raises ListError "Item not found" when the key is absent.
    SettingsParam& items(const QString& key) const;
    SettingsParam& operator[](const QString& key) const { return items(key); }
    bool containsKey(const QString& key) const { return m_items.count(key) != 0; }
    qsizetype count() const { return qsizetype(m_items.size()); }

    // Raises ListError "Duplicates not allowed" when the key is present.
    SettingsParam& add(const QString& key, std::unique_ptr<SettingsParam> param);
    SettingsParam& addOrSetValue(const QString& key, std::unique_ptr<SettingsParam> param);
    void remove(const QString& key) { m_items.erase(key); }
    void clear() { m_items.clear(); }

    Storage::const_iterator begin() const { return m_items.begin(); }
    Storage::const_iterator end() const { return m_items.end(); }

private:
    Storage m_items;
};

class SettingsFile
{
public:
    explicit SettingsFile(const QString& _CryptKey) : m_cryptKey(_CryptKey) {}

    const QString& cryptKey() const { return m_cryptKey; }
    void setCryptKey(const QString& value) { m_cryptKey = value; }

    // A missing file changes nothing; a damaged one raises the inflater's or
    // the reader's error.
    void loadFromFile(const QString& fileName);
    void saveToFile(const QString& fileName) const;

    // The plain parameter stream, from its first byte. Reading empties the
    // dictionary first; a duplicate key stops it with the parameters read so
    // far kept.
    void readFromStream(const QByteArray& stream);
    void writeToStream(QByteArray& stream) const;

    // The enciphered parameter stream.
    QByteArray cryptToStream() const;
    void deCryptFromStream(const QByteArray& stream);

    // A zlib stream of the plain parameter stream (not enciphered).
    void loadFromStreamZip(const QByteArray& lInput);
    // The same from the program's own resource ":/<resourceIdentifier>".
    void loadFromResourceStream(const QString& resourceIdentifier);

    SettingsParams params;

private:
    QByteArray keyBytes() const;

    QString m_cryptKey;
};

// The one engine of each program, created and loaded by its main window.
extern SettingsFile* settingsFile;
