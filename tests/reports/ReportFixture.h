#pragma once

#include "ExamTree.h"
#include "ResultLoader.h"
#include "ResultTable.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <memory>
#include <utility>

// A scored report made in memory, without a server: the project "Exam
// "1"/A" with the subject "Math" (questions Q1, key A, and Q2, key B, of five
// variants) and the subject "Empty" without questions; its result table and
// each row's answers, as the report window holds them after loading.
struct ReportFixture
{
    struct Row
    {
        QString login;
        QString initials;
        QString identity;
        QString start; // as the table holds it ("yyyy-MM-dd HH:mm:ss", or empty)
        QString finish;
        QList<std::pair<QUuid, QString>> answers;
    };

    static const QUuid Q1;
    static const QUuid Q2;

    // The two rows of the golden files: Ann (Q1 right, Q2 wrong, ends at
    // midnight) and Bob (a control character in his initials, nothing
    // answered, no end time).
    ReportFixture();
    explicit ReportFixture(const QList<Row>& rows);

    void addRow(const Row& row);

    std::unique_ptr<ExamProject> project;
    ResultTable table;
    ReportAnswers answers;
};
