#pragma once

#include <QString>
#include <QtGlobal>

// One published exam (a row of TQ_Exams) in memory. The exam manager owns
// these; a project refers to the one it was published as.
class UploadExam
{
public:
    QString examGuid;    // set by the main window when it adds the exam
    qint64 id = 0;       // row id, also the exam's id at the web service
    qint64 cid = 0;      // owning account
    QString exKey;       // exam password
    QString exam;        // exam name
    qint32 duration = 0; // seconds
    bool autoResult = false;
    bool active = false;
    bool isFree = false;
};
