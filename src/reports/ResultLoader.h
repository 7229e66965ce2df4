#pragma once

#include "CompactAnswers.h"
#include "ScoringKey.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

class StreamedQuery;
class ExamContainer;
class ExamProject;
class ResultTable;

// The answers of a report's participations, by participation ID, packed
// for the report's project.
using ReportAnswers = std::map<qint64, PackedAnswers>;

// The statement that reads the selected participations of an account's
// exam, finished ones only. The account, the exam and the participations
// are the program's own integers and are written into the text.
QString reportQueryText(qint64 cid, qint64 eid, const QList<qint64>& participationIDs);

// An answer package as stored with a participation: state "f" holds the
// compressed binary list, any other state the compressed JSON package. The
// entries replace those of into, whose storage is used again.
void decodeAnswerPackage(const QByteArray& package, const QString& state, CompactAnswers& into);

// Turns the rows of the report statement into scored rows of the result
// table and keeps each participation's answers (without its properties
// entry) packed for the sheets, prints and exports. Every package is
// decoded once. Any malformed package or choice raises; the rows loaded
// before it stay.
//
// The calling thread only fetches, copying each row's bytes as the server
// sent them: the rows go on in batches to worker threads (kept for the next
// load), which convert their fields, decode and score them against one
// shared scoring key, while the next batch is fetched. The rows reach the
// table in the statement's order, with the values that loading them one by
// one on the calling thread gives.
class ResultLoader
{
public:
    // Workers: how many threads decode and score at once; with 0 the calling
    // thread does everything itself, row by row.
    ResultLoader(ExamProject& project, ResultTable& table, ReportAnswers& answers,
                 int workers = defaultWorkers());
    ~ResultLoader();

    // One worker for each core but the one that fetches, at least one.
    static int defaultWorkers();

    // Loads every remaining row of Query, in its order.
    void loadRows(StreamedQuery& query);

private:
    struct PendingRow;
    class Batch;
    class Workers;

    void loadRowByRow(StreamedQuery& query);
    void loadInBatches(StreamedQuery& query);
    static void fetchRow(const StreamedQuery& query, PendingRow& pending);
    // What completing a row needs besides the row, used again row after row
    // (allocating it afresh for each row left the heap growing and shrinking
    // on every row).
    struct RowScratch
    {
        ScoringKey::Scratch scoring;
        CompactAnswers decoded;
    };
    // Fills the row and decodes its answers; a failure is kept with the row.
    void completeRow(PendingRow& pending, RowScratch& scratch) const;
    // A row reaches the table only when all of it was read and scored; a
    // row's failure is raised instead.
    void appendRow(PendingRow& pending);
    // "#..." or empty: no choices; else item i of "n0,n1,..." picks line ni
    // of the i-th exam property, -1 none.
    void setPropertyChoices(QVariantList& row, const QString& choices) const;
    void setScores(QVariantList& row, const CompactAnswers& answers,
                   ScoringKey::Scratch& scratch) const;

    ExamProject& m_project;
    ResultTable& m_table;
    ReportAnswers& m_answers;
    const ScoringKey m_key;
    QList<const ExamContainer*> m_subjects; // in the project's order
    int m_workers;
};
