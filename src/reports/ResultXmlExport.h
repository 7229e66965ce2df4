#pragma once

#include "ResultRecordsExport.h"

#include <QByteArray>
#include <QXmlStreamWriter>

class ExportFileWriter;
struct ResultRecordHeader;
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
    void element(const QString& name, const QString& text);
    void element(const QString& name, qint64 number);
    void scoreElement(const QString& name, double score);

    QXmlStreamWriter m_xml;
};
