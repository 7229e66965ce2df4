/*
 * Loads one account's rows of TQ_Exams into a list that lookups by name then search without a
 * query, so later database changes show only after another Build.
 */
#include "UnitUploadExamManager.h"

#include "UnitDataModule.h"

TUploadExamManager* UploadExamManager = nullptr;

namespace {

// Server flags are 'Y'/'N' texts; anything not starting with 'Y' is false.
bool FlagValue(const QVariant& value)
{
    // A NULL column gives an empty text and so false, as does a lower-case 'y'.
    return value.toString().startsWith(QLatin1Char('Y'));
}

} // namespace

void TUploadExamManager::Build(qint64 _CID)
{
    UploadExams.Clear();
    QSqlQuery query = DataModuleMain->OpenQuery(
        QStringLiteral("select * from TQ_Exams where CID = :CID order by id;"), {{":CID", _CID}});
    while (query.next()) {
        auto exam = std::make_unique<TUploadExam>();
        exam->ID = query.value(QStringLiteral("ID")).toLongLong();
        exam->CID = query.value(QStringLiteral("CID")).toLongLong();
        exam->ExKey = query.value(QStringLiteral("ExKey")).toString();
        exam->Exam = query.value(QStringLiteral("Exam")).toString();
        exam->Duration = query.value(QStringLiteral("Duration")).toInt();
        exam->AutoResult = FlagValue(query.value(QStringLiteral("AutoResult")));
        exam->Active = FlagValue(query.value(QStringLiteral("Active")));
        exam->IsFree = FlagValue(query.value(QStringLiteral("IsFree")));
        UploadExams.Add(std::move(exam));
    }
}

// Of two exams with the same name, the one with the lower ID wins, because Build adds them in that
// order. The list keeps ownership of the returned exam.
TUploadExam* TUploadExamManager::GetExamByName(const QString& _Name) const
{
    for (const auto& exam : UploadExams)
        if (exam->Exam == _Name)
            return exam.get();
    return nullptr;
}
