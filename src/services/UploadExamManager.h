#pragma once

#include "ObjectList.h"
#include "UploadExam.h"

#include <QString>
#include <QtGlobal>

// The account's uploaded exams, in ascending ID, read on the data module's
// connection (which opens itself when closed). References to the exams are
// invalid after the next Build.
class UploadExamManager
{
public:
    // Empties the list, then reads the account's exams; a database error
    // reaches the caller and leaves the rows read so far.
    void build(qint64 _CID);
    // The first exam named exactly _Name (letter case counts), else null.
    UploadExam* getExamByName(const QString& _Name) const;
    // The exam with this row id, else null.
    UploadExam* examById(qint64 id) const;

    ObjectList<UploadExam> uploadExams;
};

// The program's exam list, created by the main window.
extern UploadExamManager* uploadExamManager;
