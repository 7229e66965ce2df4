#include "XmlWriter.h"

#include "Utf8Text.h"

#include <array>
#include <charconv>
#include <cstring>

namespace {

// What a byte of UTF-8 text becomes: itself, an entity, or nothing.
enum class ByteKind : unsigned char
{
    Plain,
    Entity,
    Dropped,
    Lead // 0xEF: may start U+FFFE or U+FFFF
};

constexpr auto byteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (int c = 0; c < 0x20; ++c)
        kinds[c] = ByteKind::Dropped;
    kinds['\t'] = kinds['\n'] = kinds['\r'] = ByteKind::Entity;
    kinds['<'] = kinds['>'] = kinds['&'] = kinds['"'] = ByteKind::Entity;
    kinds[0xEF] = ByteKind::Lead;
    return kinds;
}();

// The entity of a byte of kind Entity. A reader turns a carriage return in
// text into a line feed, and tab, line feed and carriage return in an
// attribute into blanks, so those are written as character references;
// tab and line feed stay as they are in element text.
// The longest text one character of ASCII becomes ("&quot;").
constexpr qsizetype MaxEntitySize = 6;

const char* entityOf(char c, bool inAttribute)
{
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    case '\t':
        return inAttribute ? "&#9;" : "\t";
    case '\n':
        return inAttribute ? "&#10;" : "\n";
    default:
        return "&#13;";
    }
}

// Texts are almost always ASCII: writes the characters of text up to the
// first other one at out, each escaped as it is copied, and returns how many
// it wrote; out then points past them. Room for MaxEntitySize bytes a
// character must be there.
qsizetype putEscapedAscii(char*& out, QStringView text, bool inAttribute)
{
    const char16_t* chars = text.utf16();
    qsizetype done = 0;
    for (; done < text.size() && chars[done] < 0x80; ++done) {
        const char c = char(chars[done]);
        switch (byteKinds[c]) {
        case ByteKind::Plain:
            *out++ = c;
            break;
        case ByteKind::Entity:
            for (const char* entity = entityOf(c, inAttribute); *entity; ++entity)
                *out++ = *entity;
            break;
        default: // Dropped; a lead byte is never ASCII
            break;
        }
    }
    return done;
}

// The bytes of a text element's line with room for textSize bytes of text.
qsizetype textElementSize(qsizetype indent, QLatin1StringView name, qsizetype textSize)
{
    return 1 + ByteBuffer::blankRoom(indent) + 2 * name.size() + 5 + textSize;
}

// A line break, indent blanks and the start tag of name, at out; returns
// the end.
char* putStartTag(char* out, qsizetype indent, QLatin1StringView name)
{
    *out++ = '\n';
    out = ByteBuffer::putBlanks(out, indent);
    *out++ = '<';
    std::memcpy(out, name.data(), size_t(name.size()));
    out += name.size();
    *out++ = '>';
    return out;
}

char* putEndTag(char* out, QLatin1StringView name)
{
    *out++ = '<';
    *out++ = '/';
    std::memcpy(out, name.data(), size_t(name.size()));
    out += name.size();
    *out++ = '>';
    return out;
}

} // namespace

XmlWriter::XmlWriter()
{
    m_text.append(QByteArrayView(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
}

void XmlWriter::closeStartTag()
{
    if (m_inStartTag) {
        m_text.append('>');
        m_inStartTag = false;
    }
}

void XmlWriter::newLine()
{
    const qsizetype indent = 2 * qsizetype(m_open.size());
    char* out = m_text.reserveTail(1 + ByteBuffer::blankRoom(indent));
    *out++ = '\n';
    m_text.setEnd(ByteBuffer::putBlanks(out, indent));
}

void XmlWriter::startElement(QLatin1StringView name)
{
    closeStartTag();
    newLine();
    m_text.append('<');
    append(name);
    m_open.push_back(name);
    m_inStartTag = true;
    m_lastWasStart = true;
}

void XmlWriter::attribute(QLatin1StringView name, QStringView value)
{
    m_text.append(' ');
    append(name);
    m_text.append(QByteArrayView("=\""));
    appendEscaped(value, true);
    m_text.append('"');
}

// A text element is its start tag, its text and its end tag on one line,
// written after one check of the room: a results file has a million.
void XmlWriter::textElement(QLatin1StringView name, QStringView text)
{
    closeStartTag();
    const qsizetype indent = 2 * qsizetype(m_open.size());
    char* out = m_text.reserveTail(textElementSize(indent, name, MaxEntitySize * text.size()));
    out = putStartTag(out, indent, name);
    const QStringView rest = text.sliced(putEscapedAscii(out, text, false));
    if (!rest.isEmpty()) {
        m_text.setEnd(out);
        appendEscapedUtf8(rest, false);
        out = m_text.reserveTail(textElementSize(0, name, 0));
    }
    m_text.setEnd(putEndTag(out, name));
    m_lastWasStart = false;
}

void XmlWriter::textElement(QLatin1StringView name, qint64 number)
{
    constexpr qsizetype MaxDigits = 20;
    closeStartTag();
    const qsizetype indent = 2 * qsizetype(m_open.size());
    char* out = m_text.reserveTail(textElementSize(indent, name, MaxDigits));
    out = putStartTag(out, indent, name);
    out = std::to_chars(out, out + MaxDigits, number).ptr;
    m_text.setEnd(putEndTag(out, name));
    m_lastWasStart = false;
}

void XmlWriter::endElement()
{
    const QLatin1StringView name = m_open.back();
    m_open.pop_back();
    if (m_inStartTag) {
        m_text.append(QByteArrayView("/>"));
        m_inStartTag = false;
    } else {
        // A text element ends on its own line, an element with children on
        // a line of its own.
        if (!m_lastWasStart)
            newLine();
        m_text.append(QByteArrayView("</"));
        append(name);
        m_text.append('>');
    }
    m_lastWasStart = false;
}

void XmlWriter::endDocument()
{
    while (!m_open.empty())
        endElement();
    m_text.append('\n');
}

void XmlWriter::appendEscaped(QStringView text, bool inAttribute)
{
    char* out = m_text.reserveTail(MaxEntitySize * text.size());
    const QStringView rest = text.sliced(putEscapedAscii(out, text, inAttribute));
    m_text.setEnd(out);
    if (!rest.isEmpty())
        appendEscapedUtf8(rest, inAttribute);
}

void XmlWriter::appendEscapedUtf8(QStringView text, bool inAttribute)
{
    const Utf8Text utf8(text);
    const auto* data = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype size = utf8.size();
    qsizetype plainStart = 0;
    const auto copyPlain = [&](qsizetype end) {
        m_text.append(utf8.data() + plainStart, end - plainStart);
    };
    for (qsizetype i = 0; i < size; ++i) {
        switch (byteKinds[data[i]]) {
        case ByteKind::Plain:
            continue;
        case ByteKind::Entity:
            copyPlain(i);
            m_text.append(QByteArrayView(entityOf(char(data[i]), inAttribute)));
            plainStart = i + 1;
            break;
        case ByteKind::Dropped:
            copyPlain(i);
            plainStart = i + 1;
            break;
        case ByteKind::Lead:
            // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
            if (size - i >= 3 && data[i + 1] == 0xBF && data[i + 2] >= 0xBE) {
                copyPlain(i);
                plainStart = i + 3;
                i += 2;
            }
            break;
        }
    }
    copyPlain(size);
}
