#pragma once

struct ResultRecordHeader;
struct ResultValues;

// A file of exported results, one record per row, written as the records
// come (JSON or XML).
class ResultRecordsExport
{
public:
    virtual ~ResultRecordsExport() = default;
    virtual void addRecord(int number, const ResultRecordHeader& header,
                           const ResultValues& values) = 0;
    // Ends the document; the export is spent afterwards.
    virtual void finish() = 0;
};
