/*
 * Reads one account's rows of TQ_Exams into a list and finds exams there by name or row id without
 * a further query, so a lookup reflects the last build and not the database's present state.
 */
#include "UploadExamManager.h"

#include "DataModule.h"

UploadExamManager* uploadExamManager = nullptr;

namespace {

// Server flags are 'Y'/'N' texts; anything not starting with 'Y' is false.
bool flagValue(const QVariant& value)
{
    // NULL reads as an empty text and therefore as false.
    return value.toString().startsWith(QLatin1Char('Y'));
}

} // namespace

void UploadExamManager::build(qint64 _CID)
{
    uploadExams.clear();
    QSqlQuery query = dataModule->openQuery(
        QStringLiteral("select * from TQ_Exams where CID = :CID order by id;"), {{":CID", _CID}});
    while (query.next()) {
        auto exam = std::make_unique<UploadExam>();
        // A column name that the result lacks gives an invalid value, which reads as 0, empty or
        // false instead of stopping the build.
        exam->id = query.value(QStringLiteral("ID")).toLongLong();
        exam->cid = query.value(QStringLiteral("CID")).toLongLong();
        exam->exKey = query.value(QStringLiteral("ExKey")).toString();
        exam->exam = query.value(QStringLiteral("Exam")).toString();
        exam->duration = query.value(QStringLiteral("Duration")).toInt();
        exam->autoResult = flagValue(query.value(QStringLiteral("AutoResult")));
        exam->active = flagValue(query.value(QStringLiteral("Active")));
        exam->isFree = flagValue(query.value(QStringLiteral("IsFree")));
        uploadExams.add(std::move(exam));
    }
}

// With duplicate names the lowest id is found first, since build keeps the query's order.
UploadExam* UploadExamManager::getExamByName(const QString& _Name) const
{
    for (const auto& exam : uploadExams)
        if (exam->exam == _Name)
            return exam.get();
    return nullptr;
}

// The returned exam still belongs to the list, so callers must not delete it.
UploadExam* UploadExamManager::examById(qint64 id) const
{
    for (const auto& exam : uploadExams)
        if (exam->id == id)
            return exam.get();
    return nullptr;
}
