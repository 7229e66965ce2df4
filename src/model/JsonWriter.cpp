#include "JsonWriter.h"

#include "Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

constexpr int SignificantDigits = 15;

// Writes the 15-digit general form of a finite value into buffer and
// returns the number of characters. std::to_chars never looks at the locale.
qsizetype formatGeneral(double value, char (&buffer)[32])
{
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value,
                                      std::chars_format::general, SignificantDigits);
    return result.ptr - buffer;
}

// Whether any of the eight bytes of word needs escaping in a string: a
// control character, '"', '\\', or '/' when slashes are escaped. Strings are
// scanned a word at a time, since almost none needs escaping.
bool anyEscaped(std::uint64_t word, bool slash)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto below = [&](std::uint64_t v, unsigned n) { return (v - ones * n) & ~v & highs; };
    const auto equal = [&](unsigned c) { return below(word ^ (ones * c), 1); };
    return below(word, 0x20) | equal('"') | equal('\\') | (slash ? equal('/') : 0);
}

// CR LF and the blanks that one copy covers.
constexpr char LineBreakAndBlanks[] =
    "\r\n                                                                ";

} // namespace

QByteArray JsonWriter::takeText()
{
    QByteArray text = m_text.view().toByteArray();
    m_text.clear();
    return text;
}

QByteArray JsonWriter::floatToText(double value)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("0.0");
    char buffer[32];
    QByteArray text(buffer, formatGeneral(value, buffer));
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

void JsonWriter::beginValue()
{
    if (m_needsComma) {
        m_text.append(',');
        lineBreak();
    }
    m_needsComma = true;
}

void JsonWriter::lineBreak()
{
    if (!m_indented)
        return;
    m_text.appendLineBreak(LineBreakAndBlanks, 2, 2 * std::max(m_level, 0));
}

JsonWriter& JsonWriter::beginObject()
{
    beginValue();
    m_text.append('{');
    ++m_level;
    lineBreak();
    m_needsComma = false;
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    --m_level;
    lineBreak();
    m_text.append('}');
    m_needsComma = true;
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    beginValue();
    m_text.append('[');
    ++m_level;
    lineBreak();
    m_needsComma = false;
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    --m_level;
    lineBreak();
    m_text.append(']');
    m_needsComma = true;
    return *this;
}

JsonWriter& JsonWriter::key(QAnyStringView key)
{
    beginValue();
    appendQuoted(key);
    m_text.append(':');
    m_needsComma = false;
    return *this;
}

JsonWriter& JsonWriter::string(QAnyStringView text)
{
    beginValue();
    appendQuoted(text);
    return *this;
}

JsonWriter& JsonWriter::integer(qint64 value)
{
    beginValue();
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    m_text.append(buffer, result.ptr - buffer);
    return *this;
}

JsonWriter& JsonWriter::number(double value)
{
    beginValue();
    const QByteArray text = floatToText(value);
    m_text.append(text.constData(), text.size());
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value)
{
    beginValue();
    m_text.append(QByteArrayView(value ? "true" : "false"));
    return *this;
}

JsonWriter& JsonWriter::null()
{
    beginValue();
    m_text.append(QByteArrayView("null"));
    return *this;
}

void JsonWriter::appendQuoted(QAnyStringView text)
{
    text.visit([this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            appendQuotedUtf8(view.data(), view.size());
        } else if constexpr (std::is_same_v<decltype(view), QStringView>) {
            const Utf8Text utf8(view);
            appendQuotedUtf8(utf8.data(), utf8.size());
        } else {
            const QByteArray utf8 = QString(view).toUtf8();
            appendQuotedUtf8(utf8.constData(), utf8.size());
        }
    });
}

void JsonWriter::appendQuotedUtf8(const char* data, qsizetype size)
{
    static constexpr char hex[] = "0123456789abcdef";
    m_text.append('"');
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, sizeof word);
            if (!anyEscaped(word, m_escapeSlash)) {
                i += 7;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && (byte != '/' || !m_escapeSlash))
            continue;
        m_text.append(data + plainStart, i - plainStart);
        plainStart = i + 1;
        switch (byte) {
        case '"':
            m_text.append(QByteArrayView("\\\""));
            break;
        case '\\':
            m_text.append(QByteArrayView("\\\\"));
            break;
        case '/':
            m_text.append(QByteArrayView("\\/"));
            break;
        case '\b':
            m_text.append(QByteArrayView("\\b"));
            break;
        case '\f':
            m_text.append(QByteArrayView("\\f"));
            break;
        case '\n':
            m_text.append(QByteArrayView("\\n"));
            break;
        case '\r':
            m_text.append(QByteArrayView("\\r"));
            break;
        case '\t':
            m_text.append(QByteArrayView("\\t"));
            break;
        default:
            m_text.append(QByteArrayView("\\u00"));
            m_text.append(hex[byte >> 4]);
            m_text.append(hex[byte & 0xF]);
        }
    }
    m_text.append(data + plainStart, size - plainStart);
    m_text.append('"');
}
