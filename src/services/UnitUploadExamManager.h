#pragma once

#include "ObjectList.h"
#include "UploadExam.h"

#include <QString>
#include <QtGlobal>

// The account's uploaded exams, in ascending ID, read on the data module's
// connection (which opens itself when closed). References to the exams are
// invalid after the next Build.
class TUploadExamManager
{
public:
    // Empties the list, then reads the account's exams; a database error
    // reaches the caller and leaves the rows read so far.
    void Build(qint64 _CID);
    // The first exam named exactly _Name (letter case counts), else null.
    TUploadExam* GetExamByName(const QString& _Name) const;

    TObjectList<TUploadExam> UploadExams;
};

// The program's exam list, created by the main window.
extern TUploadExamManager* UploadExamManager;
