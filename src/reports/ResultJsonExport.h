#pragma once

#include "ResultRecordsExport.h"

#include "JsonWriter.h"

#include <QByteArray>

struct ResultRecordHeader;
struct ResultValues;

class ExportFileWriter;

// Lays compact JSON out chunk by chunk (see prettyPrintJson): the text
// may be cut anywhere between chunks.
class JsonLayout
{
public:
    void append(const QByteArray& compact, QByteArray& out);

private:
    int m_level = 0;
    bool m_inString = false;
    bool m_escaped = false; // the previous chunk ended inside a string on a backslash
};

// The JSON file of exported results: {"Records":[...]} with one object per
// row in the fixed key order, laid out by prettyPrintJson, UTF-8 with a
// byte-order mark and CR LF after every line. The text goes to the file as
// the records come, so a large report needs little memory.
class ResultJsonExport : public ResultRecordsExport
{
public:
    explicit ResultJsonExport(ExportFileWriter& file);

    void addRecord(int number, const ResultRecordHeader& header,
                   const ResultValues& values) override;
    void finish() override;

private:
    void layOut(bool flush);

    ExportFileWriter& m_file;
    JsonWriter m_json{JsonWriter::Slash::Escaped};
    JsonLayout m_layout;
    QByteArray m_pending;
};

// Lays compact JSON out: a line break and two blanks per level after "{",
// "[" and ",", and before "}" and "]", outside strings; no blank after ":".
// An empty array or object spans three lines, the middle one blanks only.
QByteArray prettyPrintJson(const QByteArray& compact);
