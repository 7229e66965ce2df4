#pragma once

#include "CompactAnswers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

class QSqlQuery;
class TExamContainer;
class TExamTreeBase;
class TResultTable;

// Decoded answers of a report's participations, by participation ID.
using TReportAnswers = std::map<qint64, std::unique_ptr<TExamCompactAnswers>>;

// The statement that reads the selected participations of an exam, finished
// ones only; :CID and :EID are bound by the caller. The IDs are the
// program's own integers and are written into the text.
QString ReportQueryText(const QList<qint64>& ParticipationIDs);

// An answer package as stored with a participation: state "f" holds the
// compressed binary list, any other state the compressed JSON package.
std::unique_ptr<TExamCompactAnswers> DecodeAnswerPackage(const QByteArray& Package,
                                                         const QString& State);

// Turns the rows of the report statement into scored rows of the result
// table and keeps each participation's answers (without its properties
// entry) for the sheets, prints and exports. Every package is decoded once.
// Any malformed package or choice raises; the rows loaded before it stay.
class TResultLoader
{
public:
    TResultLoader(TExamTreeBase& Project, TResultTable& Table, TReportAnswers& Answers);

    // Loads every remaining row of Query, in its order.
    void LoadRows(QSqlQuery& Query);

private:
    // A row reaches the table only when all of it was read and scored.
    void LoadRow(const QSqlQuery& Query);
    // "#..." or empty: no choices; else item i of "n0,n1,..." picks line ni
    // of the i-th exam property, -1 none.
    void SetPropertyChoices(QVariantList& Row, const QString& Choices) const;
    void SetScores(QVariantList& Row) const;

    TExamTreeBase& fProject;
    TResultTable& fTable;
    TReportAnswers& fAnswers;
    TAnswerInstaller fInstaller;
    QList<const TExamContainer*> fSubjects; // in the project's order
};
