#pragma once

#include "ResultRecordsExport.h"

#include "JsonWriter.h"

struct ResultRecordHeader;
struct ResultValues;

class ExportFileWriter;

// The JSON file of exported results: {"Records":[...]} with one object per
// row in the fixed key order, laid out (JsonWriter::Layout::Indented),
// UTF-8 with a byte-order mark and CR LF after every line. The text goes to
// the file as the records come, so a large report needs little memory.
class ResultJsonExport : public ResultRecordsExport
{
public:
    explicit ResultJsonExport(ExportFileWriter& file);

    void addRecord(int number, const ResultRecordHeader& header,
                   const ResultValues& values) override;
    void finish() override;

private:
    void handOn();

    ExportFileWriter& m_file;
    JsonWriter m_json{JsonWriter::Slash::Escaped, JsonWriter::Layout::Indented};
};
