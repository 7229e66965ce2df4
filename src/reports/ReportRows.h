#pragma once

#include "CompactAnswers.h"
#include "ExamTree.h"
#include "ResultLoader.h"

#include <QChar>
#include <QList>
#include <QString>

class ResultTable;

// The four values of a result's heading as the exports write them: the
// row's login and initials, and its times as the program writes dates
// (the time left out at exactly midnight).
struct ResultRecordHeader
{
    QString organizer;
    QString examiner;
    QString startDateTime;
    QString finishDateTime;
};

// What the exports write of one scored participation, read in one walk of
// the project: subjects are the root's containers, a subject's questions
// its direct questions, both in order.
struct ResultQuestionValues
{
    QString name;
    QString compactTrueAnswer;
    QString compactExaminerAnswer;
    QChar qResult;
};

struct ResultSubjectValues
{
    QString name;
    ResultTally tally;
    QList<ResultQuestionValues> questions;
};

struct ResultValues
{
    QString name;
    ResultTally total;
    QList<ResultSubjectValues> subjects;

    static ResultValues read(const ExamProject& project);
    // The same into this object, reusing its storage: a batch reads the
    // values of thousands of rows.
    void readFrom(const ExamProject& project);
};

// How the files of a batch export are named.
enum class ExportNaming
{
    RegistrationNumber = 0,
    Number = 1,
    Initials = 2
};

// The rows of a loaded report as the exports and prints read them: each
// row's stored answers are installed on the project before the row is
// written, so the project always holds the participation being exported.
class ReportRows
{
public:
    ReportRows(ExamProject& project, const ResultTable& table, const ReportAnswers& answers);

    int size() const;
    ExamProject& project() const { return m_project; }

    // The project's answers := the row's stored answers.
    void install(int row);
    // Also sets the project's result header from the row.
    void installWithHeader(int row);
    ResultRecordHeader recordHeader(int row) const;
    // The base name of the row's file in a batch (row numbers from 0; files
    // are numbered from 1), made safe.
    QString fileBaseName(int row, ExportNaming naming) const;

private:
    QString text(int row, int field) const;
    // A time of the row as the exports write it.
    QString timeText(int row, int field) const;

    ExamProject& m_project;
    const ResultTable& m_table;
    const ReportAnswers& m_answers;
    AnswerInstaller m_installer;
};

// A date and time as the exports write it: the program's date and time, the
// time left out at exactly midnight; empty for no date-time.
QString exportDateTimeText(const QDateTime& value);

// A row's time text read back as a date-time; an empty text (a
// participation without a recorded time) gives no date-time.
QDateTime storedDateTime(const QString& text);
