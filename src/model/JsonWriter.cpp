#include "JsonWriter.h"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace {

constexpr int SignificantDigits = 15;

// Writes the 15-digit general form of a finite value into buffer and
// returns the number of characters. std::to_chars never looks at the locale.
qsizetype FormatGeneral(double value, char (&buffer)[32])
{
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value,
                                      std::chars_format::general, SignificantDigits);
    return result.ptr - buffer;
}

} // namespace

QByteArray TJsonWriter::FloatToText(double value)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("0.0");
    char buffer[32];
    QByteArray text(buffer, FormatGeneral(value, buffer));
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

void TJsonWriter::BeginValue()
{
    if (fNeedsComma)
        fText += ',';
    fNeedsComma = true;
}

TJsonWriter& TJsonWriter::BeginObject()
{
    BeginValue();
    fText += '{';
    fNeedsComma = false;
    return *this;
}

TJsonWriter& TJsonWriter::EndObject()
{
    fText += '}';
    fNeedsComma = true;
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray()
{
    BeginValue();
    fText += '[';
    fNeedsComma = false;
    return *this;
}

TJsonWriter& TJsonWriter::EndArray()
{
    fText += ']';
    fNeedsComma = true;
    return *this;
}

TJsonWriter& TJsonWriter::Key(QAnyStringView key)
{
    BeginValue();
    AppendQuoted(key);
    fText += ':';
    fNeedsComma = false;
    return *this;
}

TJsonWriter& TJsonWriter::String(QAnyStringView text)
{
    BeginValue();
    AppendQuoted(text);
    return *this;
}

TJsonWriter& TJsonWriter::Int(qint64 value)
{
    BeginValue();
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    fText.append(buffer, result.ptr - buffer);
    return *this;
}

TJsonWriter& TJsonWriter::Float(double value)
{
    BeginValue();
    fText += FloatToText(value);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value)
{
    BeginValue();
    fText += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null()
{
    BeginValue();
    fText += "null";
    return *this;
}

void TJsonWriter::AppendQuoted(QAnyStringView text)
{
    text.visit([this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            AppendQuotedUtf8(view.data(), view.size());
        } else if constexpr (std::is_same_v<decltype(view), QStringView>) {
            const QByteArray utf8 = view.toUtf8();
            AppendQuotedUtf8(utf8.constData(), utf8.size());
        } else {
            const QByteArray utf8 = QString(view).toUtf8();
            AppendQuotedUtf8(utf8.constData(), utf8.size());
        }
    });
}

void TJsonWriter::AppendQuotedUtf8(const char* data, qsizetype size)
{
    static constexpr char Hex[] = "0123456789abcdef";
    fText += '"';
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        fText.append(data + plainStart, i - plainStart);
        plainStart = i + 1;
        switch (byte) {
        case '"':
            fText += "\\\"";
            break;
        case '\\':
            fText += "\\\\";
            break;
        case '\b':
            fText += "\\b";
            break;
        case '\f':
            fText += "\\f";
            break;
        case '\n':
            fText += "\\n";
            break;
        case '\r':
            fText += "\\r";
            break;
        case '\t':
            fText += "\\t";
            break;
        default:
            fText += "\\u00";
            fText += Hex[byte >> 4];
            fText += Hex[byte & 0xF];
        }
    }
    fText.append(data + plainStart, size - plainStart);
    fText += '"';
}
