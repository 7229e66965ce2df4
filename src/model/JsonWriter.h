#pragma once

#include "ByteBuffer.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QtGlobal>
#include <array>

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
    explicit JsonWriter(Slash slash = Slash::Plain, Layout layout = Layout::Compact);

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(QAnyStringView key);
    // A key of the caller's own that needs no escape (ASCII letters and
    // digits), copied as it is: a format of many small objects writes
    // millions of keys, and scanning each costs more than copying it.
    JsonWriter& plainKey(QLatin1StringView key);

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
    // The same into buffer; returns its length.
    static qsizetype floatText(double value, char (&buffer)[32]);

private:
    // The separator before a value: a comma and a line break after an
    // earlier value. put* write at out, with room for separatorRoom() bytes,
    // and return the end.
    qsizetype indent() const;
    qsizetype separatorRoom() const;
    char* putSeparator(char* out);
    char* putLineBreak(char* out) const;
    void beginValue();
    void lineBreak();
    void appendQuoted(QAnyStringView text);
    void appendEscaped(QStringView text);
    // The same at out, the end of the text, where there is room for six
    // bytes a character (\u00XX).
    void appendEscapedAt(char* out, QStringView text);
    void appendEscapedUtf8(const char* data, qsizetype size);

    ByteBuffer m_text;
    // What each byte becomes inside a string (see JsonWriter.cpp).
    const std::array<char, 256>* m_escapes;
    bool m_needsComma = false;
    bool m_indented = false;
    int m_level = 0;
};
