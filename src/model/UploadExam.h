#pragma once

#include <QString>
#include <QtGlobal>

// One published exam (a row of TQ_Exams) in memory. The exam manager owns
// these; a project refers to the one it was published as.
class TUploadExam
{
public:
    QString ExamGUID;    // set by the main window when it adds the exam
    qint64 ID = 0;       // row id, also the exam's id at the web service
    qint64 CID = 0;      // owning account
    QString ExKey;       // exam password
    QString Exam;        // exam name
    qint32 Duration = 0; // seconds
    bool AutoResult = false;
    bool Active = false;
    bool IsFree = false;
};
