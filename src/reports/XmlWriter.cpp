#include "XmlWriter.h"

#include "Utf8Text.h"

#include <array>
#include <charconv>

namespace {

// A line feed and the blanks that one copy covers.
constexpr char LineBreakAndBlanks[] =
    "\n                                                                ";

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
    m_text.appendLineBreak(LineBreakAndBlanks, 1, 2 * qsizetype(m_open.size()));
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

void XmlWriter::textElement(QLatin1StringView name, QStringView text)
{
    startElement(name);
    closeStartTag();
    appendEscaped(text, false);
    endElement();
}

void XmlWriter::textElement(QLatin1StringView name, qint64 number)
{
    startElement(name);
    closeStartTag();
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), number);
    m_text.append(buffer, result.ptr - buffer);
    endElement();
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
