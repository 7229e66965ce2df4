// Loading report rows on worker threads against loading them row by row on
// the calling thread: the same rows, values and answers, in the same order,
// and the same failure with the rows before it kept. The rows come from a
// temporary table of the fixture's MariaDB with the report statement's
// columns, read as the report reads them (unbuffered), and the values
// arrive as Qt's driver gives them.

#include "CompactAnswers.h"
#include "DataModule.h"
#include "Errors.h"
#include "ExamTree.h"
#include "ResultLoader.h"
#include "ResultTable.h"
#include "ScoringKey.h"
#include "StreamedQuery.h"
#include "TessarinUtils.h"
#include "TestDatabase.h"
#include "Zlib.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QtTest>
#include <ctime>
#include <typeinfo>

namespace {

// Each test fills one temporary table with rows derived from their index, then loads it through a
// streamed query into a fresh result. The expected side comes from a load with 0 workers, from a
// prepared query scored directly, or from the text written to the table. The fixture's project and
// the packages are built separately and meet only in their GUIDs, so both must derive them from
// the same names. A temporary table belongs to one database session, so filling and reading have
// to share a connection.
const QUuid PropertiesGuid = QUuid::createUuidV5(QUuid(), QStringLiteral("properties"));
constexpr int Subjects = 2;
constexpr int QuestionsPerSubject = 3;
// Five characters: the letter and four spaces. The wrong answer "B" and the blank one are padded
// to the same length.
const QString Key = QStringLiteral("A    ");

// A name-based GUID is the same on each call, so makeProject and answersOfRow agree on a question
// without sharing a list.
QUuid questionGuid(int subject, int question)
{
    return QUuid::createUuidV5(QUuid(), QStringLiteral("q%1.%2").arg(subject).arg(question));
}

std::unique_ptr<ExamProject> makeProject()
{
    auto project = std::make_unique<ExamProject>(true);
    for (int s = 0; s < Subjects; ++s) {
        auto* subject = project->addNew<ExamContainer>();
        subject->setName(QStringLiteral("Subject %1").arg(s + 1));
        for (int q = 0; q < QuestionsPerSubject; ++q) {
            auto* question = subject->addNew<Question>();
            question->setGuid(questionGuid(s, q));
            question->setQuestionType(QuestionType::Choice);
            question->setAnswerType(AnswerType::Alphabet);
            question->setAnswer(Key);
        }
    }
    auto* city = project->examProperties()->values.add(
        std::make_unique<ExamProperty>(QStringLiteral("City")));
    // Answers pick a city by its index here: "0" is Baku, "1" is Ganja. Adding a third would make
    // the "2" of the "missing line" damage a valid choice.
    city->strings = {QStringLiteral("Baku"), QStringLiteral("Ganja")};
    return project;
}

// Row i answers each question right, wrong, blank or not at all, in a
// pattern that differs from row to row, and picks a city or none.
CompactAnswers answersOfRow(int i)
{
    CompactAnswers answers;
    const QString choices[] = {QStringLiteral("#"), QStringLiteral("0"), QStringLiteral("1"),
                               QStringLiteral("-1")};
    // The properties entry has to come first: jsonPackage takes it off the front, the "missing
    // line" damage changes it there, and rowsMatchTheDriversValues drops it before scoring.
    answers.answers.append({PropertiesGuid, choices[i % 4]});
    for (int s = 0; s < Subjects; ++s)
        for (int q = 0; q < QuestionsPerSubject; ++q) {
            // Row 0 gives 0, 1, 2 for the first subject (absent, wrong, blank) and 3, 4, 0 for the
            // second (right, right, absent). Row 1 starts at 2, so its answers are shifted.
            switch ((i * 7 + s * 3 + q) % 5) {
            case 0:
                break;
            case 1:
                answers.answers.append({questionGuid(s, q), QStringLiteral("B    ")});
                break;
            case 2:
                answers.answers.append({questionGuid(s, q), QStringLiteral("     ")});
                break;
            default:
                answers.answers.append({questionGuid(s, q), Key});
            }
        }
    return answers;
}

// Needs at least the properties entry, since takeFirst must not meet an empty list. Answers are
// put into the JSON unescaped, which works because the test's answers hold no quotes or
// backslashes.
QByteArray jsonPackage(const CompactAnswers& answers)
{
    QStringList items;
    for (const CompactAnswer& entry : answers.answers)
        items << QStringLiteral(R"({"guid":"%1","answer":"%2"})")
                     .arg(entry.guid.toString(QUuid::WithoutBraces), entry.answer);
    const QString properties = items.takeFirst();
    return Zlib::compress(QStringLiteral(R"({"properties":%1,"answers":[%2]})")
                              .arg(properties, items.join(QLatin1Char(',')))
                              .toUtf8());
}

// A package and its state: binary ("f") or JSON ("F") in turn, or the
// damage the case asks for.
std::pair<QByteArray, QString> packageOfRow(int i, const QString& damage)
{
    if (damage == QLatin1String("not zlib"))
        return {QByteArrayLiteral("not a zlib stream"), QStringLiteral("f")};
    // The compressed stream itself is intact, so unpacking succeeds and it is the JSON inside that
    // ends too early.
    if (damage == QLatin1String("JSON cut short"))
        return {Zlib::compress(QByteArrayLiteral(R"({"properties":)")), QStringLiteral("F")};
    if (damage == QLatin1String("no entries"))
        return {CompactAnswers().saveToStreamZip(), QStringLiteral("f")};
    CompactAnswers answers = answersOfRow(i);
    // One past the last city: the package can be read, but its choice points at no line of the
    // property.
    if (damage == QLatin1String("missing line"))
        answers.answers.first().answer = QStringLiteral("2");
    // Rows 0, 3, 6 and so on are JSON, so a load of more than one row mixes both formats.
    if (i % 3 == 0)
        return {jsonPackage(answers), QStringLiteral("F")};
    return {answers.saveToStreamZip(), QStringLiteral("f")};
}

// Filled in place by load, so whatever was stored before an exception is still here to compare.
struct Loaded
{
    ResultTable table;
    ReportAnswers answers;
    QString failure; // the exception's type and text
};

} // namespace

class TestResultLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void workersGiveTheRowByRowResult_data();
    void workersGiveTheRowByRowResult();
    void rowsMatchTheDriversValues();
    void timesReadAsWritten_data();
    void timesReadAsWritten();
    void streamedQuery();

private:
    void fillRows(int rows, int damagedRow, const QString& damage);
    void load(Loaded& loaded, int workers);

    // Empty until initTestCase has run; the other slots use it unchecked, relying on Qt Test to
    // skip them when initTestCase fails.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ExamProject> m_project = makeProject();
};

void TestResultLoader::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
    m_db->exec(QStringLiteral(
        "create temporary table report_rows (ID bigint primary key, Login varchar(50),"
        " `Group` varchar(50), Initials varchar(100), Tel varchar(20), `Identity` varchar(50),"
        " StartDateTime datetime, FinishDateTime datetime, Answers longblob, `State` char(1))"));
}

// Replaces all rows of the table. A damagedRow of -1 matches no index, so no package is damaged.
void TestResultLoader::fillRows(int rows, int damagedRow, const QString& damage)
{
    m_db->exec(QStringLiteral("delete from report_rows"));
    m_db->inTransaction([&] {
        for (int i = 0; i < rows; ++i) {
            const auto [package, state] = packageOfRow(i, i == damagedRow ? damage : QString());
            // An invalid QVariant is bound as NULL. Row 0 has no group, identity or finish time;
            // later rows lack them at different intervals (5, 7 and 4), so the NULLs fall in
            // varying combinations.
            const QVariant none;
            // IDs start at 1000, so an ID mistaken for a row index shows up. The finish minute is
            // not padded: row 1 sends "10:1:00", which the server reads as 10:01:00.
            m_db->exec(
                QStringLiteral(
                    "insert into report_rows values (:id, 'login', :grp, :initials, '555',"
                    " :identity, '2024-05-06 09:30:00', :finish, :answers, :state)"),
                {{":id", 1000 + i},
                 {":grp", i % 5 ? QVariant(QStringLiteral("Group %1").arg(i % 3)) : none},
                 {":initials", QStringLiteral("Examinee %1").arg(i)},
                 {":identity", i % 7 ? QVariant(QString::number(i)) : none},
                 {":finish",
                  i % 4 ? QVariant(QStringLiteral("2024-05-06 10:%1:00").arg(i % 60)) : none},
                 {":answers", package},
                 {":state", state}});
        }
    });
}

namespace {

// Columns are read by position, with the package at 8 and its state at 9, so a change of order
// here must be followed in rowsMatchTheDriversValues. Sorting by ID makes result row i the row
// that fillRows made from index i.
const QString SelectRows = QStringLiteral(
    "select ID, Login, `Group`, Initials, Tel, `Identity`, StartDateTime, FinishDateTime,"
    " Answers, `State` from report_rows order by ID");

} // namespace

// The fields must exist before rows are loaded. An Exception ends the load but is kept as text,
// with its dynamic type in front, so two failures are equal only if both class and message agree.
// The query is destroyed on leaving the try block, before the connection is used again.
void TestResultLoader::load(Loaded& loaded, int workers)
{
    loaded.table.createFields(*m_project);
    try {
        StreamedQuery query(m_db->admin(), SelectRows);
        ResultLoader(*m_project, loaded.table, loaded.answers, workers).loadRows(query);
    } catch (const Exception& e) {
        loaded.failure = QString::fromLatin1(typeid(e).name()) + QLatin1Char(' ') + e.message();
    }
}

void TestResultLoader::workersGiveTheRowByRowResult_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("damagedRow"); // -1: none
    QTest::addColumn<QString>("damage");
    QTest::newRow("no rows") << 0 << 3 << -1 << QString();
    QTest::newRow("one row") << 1 << 3 << -1 << QString();
    QTest::newRow("many batches, one worker") << 300 << 1 << -1 << QString();
    QTest::newRow("many batches, three workers") << 300 << 3 << -1 << QString();
    QTest::newRow("package not zlib mid-way") << 300 << 3 << 150 << QStringLiteral("not zlib");
    // With the first row damaged, the expected table is empty and only the failure remains to
    // compare.
    QTest::newRow("JSON cut short in the first row")
        << 300 << 3 << 0 << QStringLiteral("JSON cut short");
    // All 299 rows before the damage must survive, including those closest to it.
    QTest::newRow("no entries in the last row") << 300 << 2 << 299 << QStringLiteral("no entries");
    QTest::newRow("choice of a missing line") << 300 << 3 << 77 << QStringLiteral("missing line");
}

void TestResultLoader::workersGiveTheRowByRowResult()
{
    QFETCH(int, rows);
    QFETCH(int, workers);
    QFETCH(int, damagedRow);
    QFETCH(QString, damage);
    fillRows(rows, damagedRow, damage);
    Loaded rowByRow;
    // No workers: this load is the reference for the other one.
    load(rowByRow, 0);
    Loaded batched;
    load(batched, workers);

    // The rows before a damaged one stay, and its failure is raised.
    QCOMPARE(rowByRow.table.size(), damagedRow >= 0 ? damagedRow : rows);
    // A failure must occur exactly when a row was damaged. Without this check, two loads that both
    // missed the damage would agree and pass.
    QVERIFY2(rowByRow.failure.isEmpty() == (damagedRow < 0), qPrintable(rowByRow.failure));
    QCOMPARE(batched.failure, rowByRow.failure);
    QCOMPARE(batched.table.size(), rowByRow.table.size());
    for (int row = 0; row < rowByRow.table.size(); ++row)
        for (int field = 0; field < rowByRow.table.fields().size(); ++field) {
            const QVariant value = batched.table.value(row, field);
            const QVariant expected = rowByRow.table.value(row, field);
            // QVariant compares numbers across types, so an int 5 equals a 64-bit 5; the type is
            // therefore compared as well.
            QVERIFY2(value.metaType() == expected.metaType() && value == expected,
                     qPrintable(QStringLiteral("row %1 field %2").arg(row).arg(field)));
        }
    QVERIFY(batched.answers == rowByRow.answers);
}

// The fields as Qt's driver reads them (NULLs, texts, times, integers) and
// the answers as the package gives them to the project's questions.
void TestResultLoader::rowsMatchTheDriversValues()
{
    fillRows(40, -1, QString());
    Loaded loaded;
    load(loaded, 2);
    QVERIFY(loaded.failure.isEmpty());

    // Prepared, as the report read its rows before they were streamed.
    QSqlQuery query(m_db->admin());
    QVERIFY(query.prepare(SelectRows));
    QVERIFY(query.exec());
    ScoringKey key(*m_project);
    ScoringKey::Scratch scratch;
    // The row number walks the table and the query in step, which holds because both read the same
    // statement in ID order.
    for (int row = 0; query.next(); ++row) {
        using F = ResultTable::FixedField;
        const auto field = [&](F f) { return loaded.table.value(row, int(f)); };
        QCOMPARE(field(F::Id), QVariant(query.value(0).toLongLong()));
        const std::pair<F, int> texts[] = {
            {F::Login, 1}, {F::Group, 2}, {F::Initials, 3}, {F::Tel, 4}, {F::Identity, 5}};
        for (const auto& [f, column] : texts) {
            QCOMPARE(field(f).toString(), query.value(column).toString());
            // A null QString equals an empty one in Qt, so the comparison above cannot tell NULL
            // from ''.
            QCOMPARE(field(f).toString().isNull(), query.isNull(column));
        }
        const std::pair<F, int> times[] = {{F::StartDateTime, 6}, {F::FinishDateTime, 7}};
        for (const auto& [f, column] : times)
            QCOMPARE(field(f).toString(), query.isNull(column)
                                              ? QString()
                                              : dateTimeToStr(query.value(column).toDateTime()));
        CompactAnswers package;
        // Both formats must decode with the properties entry in front; it is removed next so that
        // only question answers are scored.
        decodeAnswerPackage(query.value(8).toByteArray(), query.value(9).toString(), package);
        package.answers.removeFirst();
        key.score(package, nullptr, scratch);
        // Answers are looked up by the row's ID, not by its position. The scratch is reused, so
        // its packed answers must be read before the next row is scored.
        QVERIFY(loaded.answers.at(field(F::Id).toLongLong()) == scratch.packedAnswers());
    }
    // The loop follows the query, so surplus rows in the table would go unnoticed without this.
    QCOMPARE(loaded.table.size(), 40);
}

// A time is shown as the server wrote it, whatever the local time zone
// would make of it: also a time its clocks skipped or passed twice.
void TestResultLoader::timesReadAsWritten_data()
{
    QTest::addColumn<QString>("written");
    QTest::newRow("ordinary") << QStringLiteral("2024-05-06 09:30:00");
    // In Berlin the clocks jump from 02:00 to 03:00 that night, so 02:30 does not exist as local
    // time and a conversion would have to move it.
    QTest::newRow("skipped as the clocks went forward") << QStringLiteral("2024-03-31 02:30:00");
    QTest::newRow("passed twice as the clocks went back") << QStringLiteral("2024-10-27 02:30:00");
    // Berlin is an hour ahead of UTC in winter, so a conversion to UTC would show 23:00 of the
    // previous year.
    QTest::newRow("first moment of a year") << QStringLiteral("2025-01-01 00:00:00");
}

void TestResultLoader::timesReadAsWritten()
{
    QFETCH(QString, written);
    const QByteArray zone = qgetenv("TZ");
    // A failed check returns from the function early; the guard still restores the zone for the
    // tests that follow. A null value means TZ was not set at all, which differs from set but
    // empty.
    const auto restoreZone = qScopeGuard([&zone] {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    });
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the changed TZ, before any row is read.
    tzset();
    fillRows(3, -1, QString());
    m_db->exec(QStringLiteral("update report_rows set StartDateTime = :written"),
               {{":written", written}});
    Loaded loaded;
    load(loaded, 2);
    QVERIFY2(loaded.failure.isEmpty(), qPrintable(loaded.failure));
    QCOMPARE(loaded.table.size(), 3);
    for (int row = 0; row < loaded.table.size(); ++row)
        QCOMPARE(loaded.table.value(row, int(ResultTable::FixedField::StartDateTime)).toString(),
                 written);
}

// Columns come as the server sent them; a query left part-way lets the
// connection serve the next statement; a refused statement raises.
void TestResultLoader::streamedQuery()
{
    StreamedQuery values(m_db->admin(),
                         QStringLiteral("select null, '', 'd\u00e9j\u00e0', x'00ff00', 42"));
    QVERIFY(values.next());
    QCOMPARE(values.columnCount(), 5);
    QVERIFY(values.isNull(0));
    // An empty text must stay distinct from NULL, though both have no bytes.
    QVERIFY(!values.isNull(1));
    QVERIFY(values.value(1).isEmpty());
    QCOMPARE(QString::fromUtf8(values.value(2)), QStringLiteral("d\u00e9j\u00e0"));
    // The length is given because the bytes contain zeros; without it the literal would end at the
    // first one.
    QCOMPARE(values.value(3).toByteArray(), QByteArray("\0\xff\0", 3));
    QCOMPARE(values.value(4).toByteArray(), QByteArray("42"));
    // Reading to the end matters: this query stays in scope while fillRows runs on, and an
    // unbuffered result must be used up before the connection takes another statement.
    QVERIFY(!values.next());

    fillRows(100, -1, QString());
    {
        // Destroyed at the end of the block with 99 of its 100 rows unread; the count below works
        // only if that frees the connection.
        StreamedQuery partly(m_db->admin(), SelectRows);
        QVERIFY(partly.next());
    }
    QSqlQuery count(m_db->admin());
    QVERIFY(count.exec(QStringLiteral("select count(*) from report_rows")));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 100);

    // No row is requested, so the error has to come from the constructor.
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             StreamedQuery(m_db->admin(), QStringLiteral("select from nowhere")));
}

QTEST_GUILESS_MAIN(TestResultLoader)
#include "tst_resultloader.moc"
