#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QtGlobal>

// A compact JSON writer for the formats whose key order and number text are
// fixed by their readers: keys stay in the order written, integers are
// written as integers, floats always carry a point or an exponent, and no
// number text depends on the process locale. The output is UTF-8 without a
// byte-order mark and without added white space.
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
    explicit JsonWriter(Slash slash = Slash::Plain) : m_escapeSlash(slash == Slash::Escaped) {}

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

    const QByteArray& text() const { return m_text; }
    QByteArray takeText() { return std::move(m_text); }

    // The text number() writes, on its own.
    static QByteArray floatToText(double value);

private:
    void beginValue();
    void appendQuoted(QAnyStringView text);
    void appendQuotedUtf8(const char* data, qsizetype size);

    QByteArray m_text;
    bool m_needsComma = false;
    bool m_escapeSlash = false;
};
