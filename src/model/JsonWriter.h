#pragma once

#include "ByteBuffer.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QtGlobal>

// A compact JSON writer for the formats whose key order and number text are
// fixed by their readers: keys stay in the order written, integers are
// written as integers, floats always carry a point or an exponent, and no
// number text depends on the process locale. The output is UTF-8 without a
// byte-order mark, compact or laid out in lines.
//
// The caller writes a well-formed sequence (Key before each value inside an
// object, Begin/End in pairs); the writer only places the separators.
//
//   JsonWriter json;
//   json.beginObject().key("name").string(name).key("size").number(24).endObject();
class JsonWriter
{
public:
    // Whether "/" is written as "\/": the result exports' JSON form has it,
    // the web package's has not.
    enum class Slash
    {
        Plain,
        Escaped
    };
    // Compact text has no added white space. Laid-out text has a line break
    // (CR LF) and two blanks per level after "{", "[" and ",", and before "}"
    // and "]"; no blank after ":". An empty array or object spans three
    // lines, the middle one blanks only. The result exports use it.
    enum class Layout
    {
        Compact,
        Indented
    };
    explicit JsonWriter(Slash slash = Slash::Plain, Layout layout = Layout::Compact)
        : m_escapeSlash(slash == Slash::Escaped), m_indented(layout == Layout::Indented)
    {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(QAnyStringView key);

    JsonWriter& string(QAnyStringView text);
    JsonWriter& integer(qint64 value);
    // A 32-bit float is widened first, so a stored 0.1f is written as
    // 0.100000001490116. A value that is not finite is written as 0.0: JSON
    // has no text for it, and the document must stay readable.
    JsonWriter& number(double value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    QByteArray text() const { return m_text.view().toByteArray(); }
    QByteArray takeText();
    // The text written so far, for a caller that hands it on in pieces and
    // then clears it; the document's state (level, separators) stays.
    QByteArrayView view() const { return m_text.view(); }
    void clearText() { m_text.clear(); }

    // The text number() writes, on its own.
    static QByteArray floatToText(double value);

private:
    void beginValue();
    void lineBreak();
    void appendQuoted(QAnyStringView text);
    void appendQuotedUtf8(const char* data, qsizetype size);

    ByteBuffer m_text;
    bool m_needsComma = false;
    bool m_escapeSlash = false;
    bool m_indented = false;
    int m_level = 0;
};
