#pragma once

#include "JsonWriter.h"

#include <QByteArray>

struct ResultRecordHeader;
struct ResultValues;

// The JSON file of exported results: {"Records":[...]} with one object per
// row in the fixed key order, laid out by prettyPrintJson, UTF-8 with a
// byte-order mark and CR LF after every line.
class ResultJsonExport
{
public:
    ResultJsonExport();

    void addRecord(int number, const ResultRecordHeader& header, const ResultValues& values);
    // Ends the document; the writer is spent afterwards.
    QByteArray fileBytes();

private:
    JsonWriter m_json{JsonWriter::Slash::Escaped};
};

// Lays compact JSON out: a line break and two blanks per level after "{",
// "[" and ",", and before "}" and "]", outside strings; no blank after ":".
// An empty array or object spans three lines, the middle one blanks only.
QByteArray prettyPrintJson(const QByteArray& compact);
