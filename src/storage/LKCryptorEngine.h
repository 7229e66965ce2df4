#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <map>
#include <memory>

class TValueReader;
class TValueWriter;

// The settings file "tessarin.lkc" beside each executable holds the
// deployment accounts (database and FTP) as a dictionary of named, typed
// parameters. From the outside in:
//   1. a zlib stream (level 1);
//   2. inflated, the enciphered parameter stream: plain byte i plus key
//      byte (i mod k), modulo 256, with the UTF-8 bytes of the key;
//   3. deciphered, tagged values: the count, then per parameter its key
//      (string), its type (one raw byte) and its value by type.
// Neither program writes the file; tools/lkcwrite makes it through SaveToFile.

inline constexpr const char* SettingsFileName = "tessarin.lkc";

enum TLKCryptorParamType : quint8
{
    cptNone,
    cptBool,
    cptInt8,
    cptUInt8,
    cptInt16,
    cptUInt16,
    cptInt32,
    cptUInt32,
    cptInt64,
    cptUInt64,
    cptSingle,
    cptDouble,
    cptDateTime,
    cptChar,
    cptString,
    cptStream,
};

// One parameter. Only the slot of its type is meaningful: a getter of another
// type gives that type's zero, a setter of another type is ignored.
class TLKCryptorParam
{
public:
    explicit TLKCryptorParam(TLKCryptorParamType _ParamType);

    TLKCryptorParamType ParamType() const { return fParamType; }

    // Reads the type byte and then the value of that type; a type byte
    // outside the known types carries no value.
    void ReadFromStream(TValueReader& Reader);
    void WriteToStream(TValueWriter& Writer) const;

    bool BoolParam() const { return Slot(cptBool, fBoolParam); }
    void SetBoolParam(bool value) { Store(cptBool, fBoolParam, value); }
    qint8 Int8Param() const { return Slot(cptInt8, fInt8Param); }
    void SetInt8Param(qint8 value) { Store(cptInt8, fInt8Param, value); }
    quint8 UInt8Param() const { return Slot(cptUInt8, fUInt8Param); }
    void SetUInt8Param(quint8 value) { Store(cptUInt8, fUInt8Param, value); }
    qint16 Int16Param() const { return Slot(cptInt16, fInt16Param); }
    void SetInt16Param(qint16 value) { Store(cptInt16, fInt16Param, value); }
    quint16 UInt16Param() const { return Slot(cptUInt16, fUInt16Param); }
    void SetUInt16Param(quint16 value) { Store(cptUInt16, fUInt16Param, value); }
    qint32 Int32Param() const { return Slot(cptInt32, fInt32Param); }
    void SetInt32Param(qint32 value) { Store(cptInt32, fInt32Param, value); }
    quint32 UInt32Param() const { return Slot(cptUInt32, fUInt32Param); }
    void SetUInt32Param(quint32 value) { Store(cptUInt32, fUInt32Param, value); }
    qint64 Int64Param() const { return Slot(cptInt64, fInt64Param); }
    void SetInt64Param(qint64 value) { Store(cptInt64, fInt64Param, value); }
    quint64 UInt64Param() const { return Slot(cptUInt64, fUInt64Param); }
    void SetUInt64Param(quint64 value) { Store(cptUInt64, fUInt64Param, value); }
    float SingleParam() const { return Slot(cptSingle, fSingleParam); }
    void SetSingleParam(float value) { Store(cptSingle, fSingleParam, value); }
    double DoubleParam() const { return Slot(cptDouble, fDoubleParam); }
    void SetDoubleParam(double value) { Store(cptDouble, fDoubleParam, value); }
    // Days since 30 December 1899; the fraction is the time of day.
    double DateTimeParam() const { return Slot(cptDateTime, fDateTimeParam); }
    void SetDateTimeParam(double value) { Store(cptDateTime, fDateTimeParam, value); }
    QChar CharParam() const { return Slot(cptChar, fCharParam); }
    void SetCharParam(QChar value) { Store(cptChar, fCharParam, value); }
    QString StringParam() const { return Slot(cptString, fStringParam); }
    void SetStringParam(const QString& value) { Store(cptString, fStringParam, value); }
    // The parameter owns its stream; null unless the type is cptStream.
    QByteArray* StreamParam() const
    {
        return fParamType == cptStream ? fStreamParam.get() : nullptr;
    }
    // Takes ownership; a stream handed to a parameter of another type is freed.
    void SetStreamParam(std::unique_ptr<QByteArray> value);

private:
    template <typename T> T Slot(TLKCryptorParamType type, const T& slot) const
    {
        return fParamType == type ? slot : T{};
    }
    template <typename T, typename V> void Store(TLKCryptorParamType type, T& slot, const V& value)
    {
        if (fParamType == type)
            slot = value;
    }

    TLKCryptorParamType fParamType;
    bool fBoolParam = false;
    qint8 fInt8Param = 0;
    quint8 fUInt8Param = 0;
    qint16 fInt16Param = 0;
    quint16 fUInt16Param = 0;
    qint32 fInt32Param = 0;
    quint32 fUInt32Param = 0;
    qint64 fInt64Param = 0;
    quint64 fUInt64Param = 0;
    float fSingleParam = 0;
    double fDoubleParam = 0;
    double fDateTimeParam = 0;
    QChar fCharParam;
    QString fStringParam;
    std::unique_ptr<QByteArray> fStreamParam;
};

// Keys compare exactly, case included. The dictionary owns its parameters:
// one that is removed, replaced or left in it at Clear or destruction is freed.
class TLKCryptorParams
{
public:
    using Storage = std::map<QString, std::unique_ptr<TLKCryptorParam>>;

    // Raises EListError "Item not found" when the key is absent.
    TLKCryptorParam& Items(const QString& key) const;
    TLKCryptorParam& operator[](const QString& key) const { return Items(key); }
    bool ContainsKey(const QString& key) const { return fItems.count(key) != 0; }
    qsizetype Count() const { return qsizetype(fItems.size()); }

    // Raises EListError "Duplicates not allowed" when the key is present.
    TLKCryptorParam& Add(const QString& key, std::unique_ptr<TLKCryptorParam> param);
    TLKCryptorParam& AddOrSetValue(const QString& key, std::unique_ptr<TLKCryptorParam> param);
    void Remove(const QString& key) { fItems.erase(key); }
    void Clear() { fItems.clear(); }

    Storage::const_iterator begin() const { return fItems.begin(); }
    Storage::const_iterator end() const { return fItems.end(); }

private:
    Storage fItems;
};

class TLKCryptorEngine
{
public:
    explicit TLKCryptorEngine(const QString& _CryptKey) : fCryptKey(_CryptKey) {}

    const QString& CryptKey() const { return fCryptKey; }
    void SetCryptKey(const QString& value) { fCryptKey = value; }

    // A missing file changes nothing; a damaged one raises the inflater's or
    // the reader's error.
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName) const;

    // The plain parameter stream, from its first byte. Reading empties the
    // dictionary first; a duplicate key stops it with the parameters read so
    // far kept.
    void ReadFromStream(const QByteArray& Stream);
    void WriteToStream(QByteArray& Stream) const;

    // The enciphered parameter stream.
    QByteArray CryptToStream() const;
    void DeCryptFromStream(const QByteArray& Stream);

    // A zlib stream of the plain parameter stream (not enciphered).
    void LoadFromStreamZip(const QByteArray& LInput);
    // The same from the program's own resource ":/<ResourceIdentifier>".
    void LoadFromResourceStream(const QString& ResourceIdentifier);

    TLKCryptorParams Params;

private:
    QByteArray KeyBytes() const;

    QString fCryptKey;
};

// The one engine of each program, created and loaded by its main window.
extern TLKCryptorEngine* SettingsEngine;
