#pragma once

#include "ResultRecordsExport.h"
#include "XmlWriter.h"

class ExportFileWriter;
struct ResultRecordHeader;
struct ResultTally;
struct ResultValues;

// The XML file of exported results: root "ExamResults" with one "Record"
// (attribute "Number") per row, every value an element's text, two blanks
// of indent per level, UTF-8. Control characters, which XML cannot carry,
// are left out of the texts.
class ResultXmlExport : public ResultRecordsExport
{
public:
    // The text goes to the file as the records come.
    explicit ResultXmlExport(ExportFileWriter& file);

    void addRecord(int number, const ResultRecordHeader& header,
                   const ResultValues& values) override;
    void finish() override;

private:
    void counts(const ResultTally& tally);
    void handOn();

    ExportFileWriter& m_file;
    XmlWriter m_xml;
};
