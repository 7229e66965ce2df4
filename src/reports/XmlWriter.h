#pragma once

#include "ByteBuffer.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringView>
#include <vector>

// Writes an XML document as QXmlStreamWriter does with auto-formatting and
// an indent of two blanks, byte for byte but for one thing: a carriage
// return in element text is written as "&#13;", which QXmlStreamWriter
// leaves raw for every reader to turn into a line feed; so every text reads
// back as it was written. UTF-8 with its declaration, every
// element on a line of its own, a text element on one line, an element
// without content as "<name/>", a line break at the end. A results file
// has tens of millions of bytes; QXmlStreamWriter costs many times what
// writing them does, this writer little more. Characters that XML 1.0
// cannot carry (control characters other than tab, line feed and carriage
// return; U+FFFE, U+FFFF) are left out of texts, so the file stays readable.
//
// Element and attribute names are the caller's ASCII names, written as they
// are; the caller writes a well-formed sequence (an end for every start,
// attributes right after their start). The text is handed on in pieces like
// JsonWriter's.
class XmlWriter
{
public:
    XmlWriter();

    void startElement(QLatin1StringView name);
    void attribute(QLatin1StringView name, QStringView value);
    void textElement(QLatin1StringView name, QStringView text);
    void textElement(QLatin1StringView name, qint64 number);
    void endElement();
    // Ends every open element and the document.
    void endDocument();

    QByteArrayView view() const { return m_text.view(); }
    void clearText() { m_text.clear(); }

private:
    void closeStartTag();
    void newLine();
    void append(QLatin1StringView name) { m_text.append(name.data(), name.size()); }
    void appendEscaped(QStringView text, bool inAttribute);
    void appendEscapedUtf8(QStringView text, bool inAttribute);

    ByteBuffer m_text;
    std::vector<QLatin1StringView> m_open;
    bool m_inStartTag = false;
    bool m_lastWasStart = false;
};
