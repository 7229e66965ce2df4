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
//   TJsonWriter json;
//   json.BeginObject().Key("name").String(Name).Key("size").Float(24).EndObject();
class TJsonWriter
{
public:
    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    TJsonWriter& Key(QAnyStringView key);

    TJsonWriter& String(QAnyStringView text);
    TJsonWriter& Int(qint64 value);
    // A 32-bit float is widened first, so a stored 0.1f is written as
    // 0.100000001490116. A value that is not finite is written as 0.0: JSON
    // has no text for it, and the document must stay readable.
    TJsonWriter& Float(double value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();

    const QByteArray& Text() const { return fText; }
    QByteArray TakeText() { return std::move(fText); }

    // The text Float writes, on its own.
    static QByteArray FloatToText(double value);

private:
    void BeginValue();
    void AppendQuoted(QAnyStringView text);
    void AppendQuotedUtf8(const char* data, qsizetype size);

    QByteArray fText;
    bool fNeedsComma = false;
};
