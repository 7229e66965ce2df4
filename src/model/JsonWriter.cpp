#include "JsonWriter.h"

#include "Utf8Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

// What each byte of UTF-8 text becomes inside a string: 0 itself, else the
// letter after the backslash of its escape ('u' for \u00XX). Bytes of 0x80
// and above are copied, so UTF-8 passes through whole.
using EscapeTable = std::array<char, 256>;

constexpr EscapeTable escapeTable(bool slash)
{
    EscapeTable escapes{};
    for (int c = 0; c < 0x20; ++c)
        escapes[c] = 'u';
    escapes['\b'] = 'b';
    escapes['\f'] = 'f';
    escapes['\n'] = 'n';
    escapes['\r'] = 'r';
    escapes['\t'] = 't';
    escapes['"'] = '"';
    escapes['\\'] = '\\';
    if (slash)
        escapes['/'] = '/';
    return escapes;
}

constexpr EscapeTable PlainSlashEscapes = escapeTable(false);
constexpr EscapeTable EscapedSlashEscapes = escapeTable(true);

// The longest text one byte becomes: \u00XX.
constexpr qsizetype MaxEscapeSize = 6;

// Writes byte, escaped as escapes says, at out and returns the end.
char* putEscaped(char* out, unsigned char byte, const EscapeTable& escapes)
{
    static constexpr char hex[] = "0123456789abcdef";
    const char escape = escapes[byte];
    if (!escape) {
        *out++ = char(byte);
        return out;
    }
    *out++ = '\\';
    *out++ = escape;
    if (escape == 'u') {
        *out++ = '0';
        *out++ = '0';
        *out++ = hex[byte >> 4];
        *out++ = hex[byte & 0xF];
    }
    return out;
}

} // namespace

JsonWriter::JsonWriter(Slash slash, Layout layout)
    : m_escapes(slash == Slash::Escaped ? &EscapedSlashEscapes : &PlainSlashEscapes),
      m_indented(layout == Layout::Indented)
{}

QByteArray JsonWriter::takeText()
{
    QByteArray text = m_text.view().toByteArray();
    m_text.clear();
    return text;
}

QByteArray JsonWriter::floatToText(double value)
{
    char buffer[32];
    return QByteArray(buffer, floatText(value, buffer));
}

qsizetype JsonWriter::floatText(double value, char (&buffer)[32])
{
    if (!std::isfinite(value)) {
        std::memcpy(buffer, "0.0", 3);
        return 3;
    }
    qsizetype size = formatGeneral(value, buffer);
    const QByteArrayView text(buffer, size);
    if (!text.contains('.') && !text.contains('e')) {
        buffer[size++] = '.';
        buffer[size++] = '0';
    }
    return size;
}

// The separator and line-break helpers are inline: every value and key
// takes them.
inline qsizetype JsonWriter::indent() const
{
    return m_indented ? 2 * qsizetype(std::max(m_level, 0)) : 0;
}

inline qsizetype JsonWriter::separatorRoom() const
{
    return 3 + ByteBuffer::blankRoom(indent());
}

inline char* JsonWriter::putSeparator(char* out)
{
    if (m_needsComma) {
        *out++ = ',';
        out = putLineBreak(out);
    }
    m_needsComma = true;
    return out;
}

inline char* JsonWriter::putLineBreak(char* out) const
{
    if (!m_indented)
        return out;
    *out++ = '\r';
    *out++ = '\n';
    return ByteBuffer::putBlanks(out, indent());
}

void JsonWriter::beginValue()
{
    m_text.setEnd(putSeparator(m_text.reserveTail(separatorRoom())));
}

void JsonWriter::lineBreak()
{
    m_text.setEnd(putLineBreak(m_text.reserveTail(separatorRoom())));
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

JsonWriter& JsonWriter::plainKey(QLatin1StringView key)
{
    Q_ASSERT(std::none_of(key.begin(), key.end(), [this](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || (*m_escapes)[static_cast<unsigned char>(c)];
    }));
    char* out = m_text.reserveTail(separatorRoom() + key.size() + 3);
    out = putSeparator(out);
    *out++ = '"';
    std::memcpy(out, key.data(), size_t(key.size()));
    out += key.size();
    *out++ = '"';
    *out++ = ':';
    m_text.setEnd(out);
    m_needsComma = false;
    return *this;
}

JsonWriter& JsonWriter::string(QAnyStringView text)
{
    text.visit([this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QStringView>) {
            // The usual value, a QString: the separator, the opening
            // quotation mark and its ASCII after one check of room.
            char* out = m_text.reserveTail(separatorRoom() + 1 + MaxEscapeSize * view.size());
            out = putSeparator(out);
            *out++ = '"';
            appendEscapedAt(out, view);
            m_text.append('"');
        } else {
            beginValue();
            appendQuoted(view);
        }
    });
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
    char buffer[32];
    m_text.append(buffer, floatText(value, buffer));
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
    m_text.append('"');
    text.visit([this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            appendEscapedUtf8(view.data(), view.size());
        } else if constexpr (std::is_same_v<decltype(view), QStringView>) {
            appendEscaped(view);
        } else {
            const QByteArray utf8 = QString(view).toUtf8();
            appendEscapedUtf8(utf8.constData(), utf8.size());
        }
    });
    m_text.append('"');
}

void JsonWriter::appendEscaped(QStringView text)
{
    appendEscapedAt(m_text.reserveTail(MaxEscapeSize * text.size()), text);
}

void JsonWriter::appendEscapedAt(char* out, QStringView text)
{
    // Texts are almost always ASCII: each character is its byte, escaped in
    // the same step. The rest from the first other character on goes
    // through UTF-8.
    const EscapeTable& escapes = *m_escapes;
    const char16_t* chars = text.utf16();
    qsizetype done = 0;
    for (; done < text.size() && chars[done] < 0x80; ++done)
        out = putEscaped(out, static_cast<unsigned char>(chars[done]), escapes);
    m_text.setEnd(out);
    if (done < text.size()) {
        const Utf8Text rest(text.sliced(done));
        appendEscapedUtf8(rest.data(), rest.size());
    }
}

void JsonWriter::appendEscapedUtf8(const char* data, qsizetype size)
{
    // Keys and most texts need no escape: found in a scan and copied whole.
    const EscapeTable& escapes = *m_escapes;
    qsizetype plain = 0;
    while (plain < size && !escapes[static_cast<unsigned char>(data[plain])])
        ++plain;
    char* out = m_text.reserveTail(plain + MaxEscapeSize * (size - plain));
    std::memcpy(out, data, size_t(plain));
    out += plain;
    for (qsizetype i = plain; i < size; ++i)
        out = putEscaped(out, static_cast<unsigned char>(data[i]), escapes);
    m_text.setEnd(out);
}
