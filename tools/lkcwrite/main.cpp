// lkcwrite: writes a settings file, enciphered with the build's settings key.
//
//   lkcwrite <file> <key> <type> <value> [<key> <type> <value> ...]
//
// Types: none bool int8 uint8 int16 uint16 int32 uint32 int64 uint64 single
// double datetime char string stream. Values: bool is true/false/1/0; numbers
// are decimal with a point; datetime is days since 30 December 1899 (the
// fraction is the time of day); char is one UTF-16 code unit; stream is hex
// digits (empty for an empty stream); none takes an empty value.

#include "Errors.h"
#include "LKCryptorEngine.h"
#include "SettingsBuildKey.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

struct UsageError
{
    QString text;
};

[[noreturn]] void refuse(const QString& key, const QString& why)
{
    throw UsageError{QStringLiteral("%1: %2").arg(key, why)};
}

TLKCryptorParamType typeFromName(const QString& key, const QString& name)
{
    static const QStringList names = {"none",     "bool",   "int8",   "uint8",  "int16",  "uint16",
                                      "int32",    "uint32", "int64",  "uint64", "single", "double",
                                      "datetime", "char",   "string", "stream"};
    const qsizetype index = names.indexOf(name.toLower());
    if (index < 0)
        refuse(key, QStringLiteral("unknown type \"%1\"").arg(name));
    return TLKCryptorParamType(index);
}

template <typename T> T parseInteger(const QString& key, const QString& text)
{
    bool ok = false;
    if constexpr (std::numeric_limits<T>::is_signed) {
        const qlonglong value = text.toLongLong(&ok);
        if (ok && value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max())
            return T(value);
    } else if (!text.startsWith(QLatin1Char('-'))) {
        const qulonglong value = text.toULongLong(&ok);
        if (ok && value <= std::numeric_limits<T>::max())
            return T(value);
    }
    refuse(key, QStringLiteral("\"%1\" is not a value of this type").arg(text));
}

double parseNumber(const QString& key, const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok); // QString::toDouble ignores the locale
    if (!ok)
        refuse(key, QStringLiteral("\"%1\" is not a number").arg(text));
    return value;
}

bool isAsciiHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool parseBool(const QString& key, const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("1"))
        return true;
    if (lower == QLatin1String("false") || lower == QLatin1String("0"))
        return false;
    refuse(key, QStringLiteral("\"%1\" is not true or false").arg(text));
}

std::unique_ptr<TLKCryptorParam> makeParam(const QString& key, const QString& typeName,
                                           const QString& text)
{
    auto param = std::make_unique<TLKCryptorParam>(typeFromName(key, typeName));
    switch (param->ParamType()) {
    case cptNone:
        if (!text.isEmpty())
            refuse(key, QStringLiteral("type none takes an empty value"));
        break;
    case cptBool:
        param->SetBoolParam(parseBool(key, text));
        break;
    case cptInt8:
        param->SetInt8Param(parseInteger<qint8>(key, text));
        break;
    case cptUInt8:
        param->SetUInt8Param(parseInteger<quint8>(key, text));
        break;
    case cptInt16:
        param->SetInt16Param(parseInteger<qint16>(key, text));
        break;
    case cptUInt16:
        param->SetUInt16Param(parseInteger<quint16>(key, text));
        break;
    case cptInt32:
        param->SetInt32Param(parseInteger<qint32>(key, text));
        break;
    case cptUInt32:
        param->SetUInt32Param(parseInteger<quint32>(key, text));
        break;
    case cptInt64:
        param->SetInt64Param(parseInteger<qint64>(key, text));
        break;
    case cptUInt64:
        param->SetUInt64Param(parseInteger<quint64>(key, text));
        break;
    case cptSingle:
        param->SetSingleParam(float(parseNumber(key, text)));
        break;
    case cptDouble:
        param->SetDoubleParam(parseNumber(key, text));
        break;
    case cptDateTime:
        param->SetDateTimeParam(parseNumber(key, text));
        break;
    case cptChar:
        if (text.size() != 1)
            refuse(key, QStringLiteral("a char value is exactly one character"));
        param->SetCharParam(text.at(0));
        break;
    case cptString:
        param->SetStringParam(text);
        break;
    case cptStream: {
        const bool hex = text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](QChar c) {
                             return isAsciiHexDigit(c.unicode());
                         });
        if (!hex)
            refuse(key, QStringLiteral("a stream value is an even number of hex digits"));
        param->SetStreamParam(std::make_unique<QByteArray>(QByteArray::fromHex(text.toLatin1())));
        break;
    }
    }
    return param;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || (args.size() - 1) % 3 != 0) {
        std::fputs("usage: lkcwrite <file> <key> <type> <value> [<key> <type> <value> ...]\n",
                   stderr);
        return 2;
    }
    try {
        TLKCryptorEngine engine(QString::fromLatin1(SettingsBuildKey));
        for (qsizetype i = 1; i < args.size(); i += 3) {
            const QString& key = args[i];
            if (engine.Params.ContainsKey(key))
                refuse(key, QStringLiteral("given twice"));
            engine.Params.Add(key, makeParam(key, args[i + 1], args[i + 2]));
        }
        engine.SaveToFile(args.first());
    } catch (const UsageError& error) {
        std::fprintf(stderr, "lkcwrite: %s\n", qPrintable(error.text));
        return 2;
    } catch (const Exception& error) {
        std::fprintf(stderr, "lkcwrite: %s\n", error.what());
        return 1;
    }
    return 0;
}
