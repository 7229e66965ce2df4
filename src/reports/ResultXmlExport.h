#pragma once

#include <QByteArray>
#include <QXmlStreamWriter>

struct ResultRecordHeader;
struct ResultValues;

// The XML file of exported results: root "ExamResults" with one "Record"
// (attribute "Number") per row, every value an element's text, two blanks
// of indent per level, UTF-8. Control characters, which XML cannot carry,
// are left out of the texts.
class ResultXmlExport
{
public:
    ResultXmlExport();

    void addRecord(int number, const ResultRecordHeader& header, const ResultValues& values);
    // Ends the document; the writer is spent afterwards.
    QByteArray fileBytes();

private:
    void element(const QString& name, const QString& text);
    void element(const QString& name, qint64 number);
    void scoreElement(const QString& name, double score);

    QByteArray m_bytes;
    QXmlStreamWriter m_xml{&m_bytes};
};
