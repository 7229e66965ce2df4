#pragma once

#include "CompactAnswers.h"
#include "ScoringKey.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

class QSqlQuery;
class ExamContainer;
class ExamProject;
class ResultTable;

// Decoded answers of a report's participations, by participation ID.
using ReportAnswers = std::map<qint64, std::unique_ptr<CompactAnswers>>;

// The statement that reads the selected participations of an exam, finished
// ones only; :CID and :EID are bound by the caller. The IDs are the
// program's own integers and are written into the text.
QString reportQueryText(const QList<qint64>& participationIDs);

// An answer package as stored with a participation: state "f" holds the
// compressed binary list, any other state the compressed JSON package.
std::unique_ptr<CompactAnswers> decodeAnswerPackage(const QByteArray& package,
                                                    const QString& state);

// Turns the rows of the report statement into scored rows of the result
// table and keeps each participation's answers (without its properties
// entry) for the sheets, prints and exports. Every package is decoded once.
// Any malformed package or choice raises; the rows loaded before it stay.
class ResultLoader
{
public:
    ResultLoader(ExamProject& project, ResultTable& table, ReportAnswers& answers);

    // Loads every remaining row of Query, in its order.
    void loadRows(QSqlQuery& query);

private:
    // A row reaches the table only when all of it was read and scored.
    void loadRow(const QSqlQuery& query);
    // "#..." or empty: no choices; else item i of "n0,n1,..." picks line ni
    // of the i-th exam property, -1 none.
    void setPropertyChoices(QVariantList& row, const QString& choices) const;
    void setScores(QVariantList& row, const CompactAnswers& answers);

    ExamProject& m_project;
    ResultTable& m_table;
    ReportAnswers& m_answers;
    ScoringKey m_key;
    QList<const ExamContainer*> m_subjects; // in the project's order
};
