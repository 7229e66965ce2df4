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
#include "SettingsBuildKey.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Turns the key, type and value triples of the command line into typed settings and saves them in
// one file. main checks the argument count, then makeParam picks the type by name and converts the
// text with the matching parse helper. Text that a helper rejects goes to refuse, which throws
// UsageError past the loop in main, so one bad triple ends the run before anything is saved.
// UsageError leads to exit code 2, an Exception to 1.
struct UsageError
{
    QString text;
};

// Must throw on every path: parseInteger and parseBool end with this call in place of a return
// value.
[[noreturn]] void refuse(const QString& key, const QString& why)
{
    throw UsageError{QStringLiteral("%1: %2").arg(key, why)};
}

// The position in the list is cast straight to SettingsParamType, so the names must stay in the
// order of the enumerators: "int32" is at index 6 and becomes the type with value 6. Lower-casing
// the name first lets "Int32" match too.
SettingsParamType typeFromName(const QString& key, const QString& name)
{
    static const QStringList names = {"none",     "bool",   "int8",   "uint8",  "int16",  "uint16",
                                      "int32",    "uint32", "int64",  "uint64", "single", "double",
                                      "datetime", "char",   "string", "stream"};
    const qsizetype index = names.indexOf(name.toLower());
    if (index < 0)
        refuse(key, QStringLiteral("unknown type \"%1\"").arg(name));
    return SettingsParamType(index);
}

// Converts at 64 bits and then checks the range of T, so the final cast cannot cut off digits. For
// quint8, "300" converts but exceeds 255 and falls through to the refuse at the end, as does text
// that is no number.
template <typename T> T parseInteger(const QString& key, const QString& text)
{
    bool ok = false;
    if constexpr (std::numeric_limits<T>::is_signed) {
        const qlonglong value = text.toLongLong(&ok);
        if (ok && value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max())
            return T(value);
    } else if (!text.startsWith(QLatin1Char('-'))) {
        // A leading minus sign is turned away before this conversion, so even "-0" is refused for
        // an unsigned type.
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

// Compares with ASCII ranges because QChar::isDigit would also accept digits of other scripts,
// which toLatin1 cannot carry over.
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

// The type is set at construction, and each case must call the setter for that same type. The
// caller owns the result.
std::unique_ptr<SettingsParam> makeParam(const QString& key, const QString& typeName,
                                         const QString& text)
{
    auto param = std::make_unique<SettingsParam>(typeFromName(key, typeName));
    switch (param->paramType()) {
    case SettingsParamType::None:
        if (!text.isEmpty())
            refuse(key, QStringLiteral("type none takes an empty value"));
        break;
    case SettingsParamType::Bool:
        param->setBoolParam(parseBool(key, text));
        break;
    case SettingsParamType::Int8:
        param->setInt8Param(parseInteger<qint8>(key, text));
        break;
    case SettingsParamType::UInt8:
        param->setUInt8Param(parseInteger<quint8>(key, text));
        break;
    case SettingsParamType::Int16:
        param->setInt16Param(parseInteger<qint16>(key, text));
        break;
    case SettingsParamType::UInt16:
        param->setUInt16Param(parseInteger<quint16>(key, text));
        break;
    case SettingsParamType::Int32:
        param->setInt32Param(parseInteger<qint32>(key, text));
        break;
    case SettingsParamType::UInt32:
        param->setUInt32Param(parseInteger<quint32>(key, text));
        break;
    case SettingsParamType::Int64:
        param->setInt64Param(parseInteger<qint64>(key, text));
        break;
    case SettingsParamType::UInt64:
        param->setUInt64Param(parseInteger<quint64>(key, text));
        break;
    case SettingsParamType::Single:
        param->setSingleParam(float(parseNumber(key, text)));
        break;
    case SettingsParamType::Double:
        param->setDoubleParam(parseNumber(key, text));
        break;
    case SettingsParamType::DateTime:
        param->setDateTimeParam(parseNumber(key, text));
        break;
    case SettingsParamType::Char:
        // size() counts UTF-16 code units, so an emoji stored as a surrogate pair has size 2 and
        // is refused, as is empty text.
        if (text.size() != 1)
            refuse(key, QStringLiteral("a char value is exactly one character"));
        param->setCharParam(text.at(0));
        break;
    case SettingsParamType::String:
        param->setStringParam(text);
        break;
    case SettingsParamType::Stream: {
        // QByteArray::fromHex skips invalid characters without an error, so the text is checked
        // first. "0aff" gives the two bytes 0A and FF; empty text passes both tests and gives an
        // empty stream.
        const bool hex = text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](QChar c) {
                             return isAsciiHexDigit(c.unicode());
                         });
        if (!hex)
            refuse(key, QStringLiteral("a stream value is an even number of hex digits"));
        param->setStreamParam(std::make_unique<QByteArray>(QByteArray::fromHex(text.toLatin1())));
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
    // The file name plus n triples makes 1 + 3n arguments. A file name alone passes and saves no
    // settings; the loop below relies on this check when it reads i + 1 and i + 2.
    if (args.isEmpty() || (args.size() - 1) % 3 != 0) {
        std::fputs("usage: lkcwrite <file> <key> <type> <value> [<key> <type> <value> ...]\n",
                   stderr);
        return 2;
    }
    try {
        SettingsFile engine(QString::fromLatin1(SettingsBuildKey));
        for (qsizetype i = 1; i < args.size(); i += 3) {
            const QString& key = args[i];
            // Tested before the value is parsed, so a repeated key is reported as such even when
            // its second value is also bad.
            if (engine.params.containsKey(key))
                refuse(key, QStringLiteral("given twice"));
            engine.params.add(key, makeParam(key, args[i + 1], args[i + 2]));
        }
        engine.saveToFile(args.first());
    } catch (const UsageError& error) {
        std::fprintf(stderr, "lkcwrite: %s\n", qPrintable(error.text));
        return 2;
    } catch (const Exception& error) {
        std::fprintf(stderr, "lkcwrite: %s\n", error.what());
        return 1;
    }
    return 0;
}
