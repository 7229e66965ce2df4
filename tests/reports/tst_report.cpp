/*
 * Runs the report window against a test database, a local FTP store and scripted prompts, from the
 * price question to exports and printing. initTestCase() builds the shared database, data module,
 * drawing surface and user settings once and skips the run when a service is not there; init()
 * renews settings and prompts. A test usually calls makeExam(), which sets the current client,
 * exam and group, then addParticipation(), which writes rows under them, then scripts the consent
 * and calls openReport(). The window loads, asks and charges while it is being shown, so messages,
 * table and stored balance can be checked as soon as that call returns.
 */
#include "CompactAnswers.h"
#include "CuttingProxy.h"
#include "DataModule.h"
#include "DrawingSurface.h"
#include "ExamTree.h"
#include "MessageTable.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "ReportWindow.h"
#include "ResultTable.h"
#include "ResultTranslate.h"
#include "ServiceEnv.h"
#include "SettingsFile.h"
#include "ShownText.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TranslateWindow.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <optional>

namespace {

// --- answer packages, made with zlib by hand ---------------------------------

QByteArray deflate(const QByteArray& raw)
{
    // compressBound() gives the largest size the output can need. compress2() takes that size and
    // leaves the real length in the same variable, to which the buffer is then cut. Bytes left
    // behind the stream would not belong to the package.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 1) != Z_OK)
        qFatal("compress2 failed");
    out.resize(qsizetype(size));
    return out;
}

// The GUID's 16 bytes as the binary package carries them: the first three
// groups little-endian, the last eight bytes as they stand.
QByteArray guidBytes(const QUuid& guid)
{
    // For PropertiesGuid, 0F0E0D0C comes out as 0C 0D 0E 0F, 0B0A as 0A 0B and 0908 as 08 09,
    // followed by 07 06 05 04 03 02 01 00 unchanged.
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char(guid.data1 >> (8 * i)));
    for (int i = 0; i < 2; ++i)
        out.append(char(guid.data2 >> (8 * i)));
    for (int i = 0; i < 2; ++i)
        out.append(char(guid.data3 >> (8 * i)));
    out.append(reinterpret_cast<const char*>(guid.data4), 8);
    return out;
}

// The entry under this GUID carries the examinee's property choices, not an answer to a question.
// Both package forms write it, even when the choices are empty.
const QUuid PropertiesGuid(QStringLiteral("{0F0E0D0C-0B0A-0908-0706-050403020100}"));

using AnswerList = QList<std::pair<QUuid, QString>>;

// Binary form: list start (1), per entry the GUID and a short string (tag 6,
// length byte, ASCII), list end (0).
QByteArray binaryPackage(const QString& choices, const AnswerList& answers)
{
    QByteArray raw(1, '\x01');
    const auto entry = [&raw](const QUuid& guid, const QString& text) {
        // The length is a single byte, so a text may have at most 255 characters; Latin-1 makes
        // one byte of a character, so length and bytes agree. For "A    " the entry has 16 bytes
        // of GUID, the tag, the length 5 and five characters, 23 bytes in all.
        const QByteArray ascii = text.toLatin1();
        raw += guidBytes(guid) + '\x06' + char(ascii.size()) + ascii;
    };
    entry(PropertiesGuid, choices);
    for (const auto& [guid, answer] : answers)
        entry(guid, answer);
    raw.append('\0');
    return deflate(raw);
}

// Carries the same entries as the binary form, with the properties as an object of their own
// beside the list. An empty list gives "answers":[]. The texts are inserted without escaping, so a
// quote or a backslash in one would break the JSON.
QByteArray jsonPackage(const QString& choices, const AnswerList& answers)
{
    const auto entry = [](const QUuid& guid, const QString& text) {
        return QStringLiteral(R"({"guid":"%1","answer":"%2"})")
            .arg(guid.toString(QUuid::WithoutBraces), text);
    };
    QStringList items;
    for (const auto& [guid, answer] : answers)
        items << entry(guid, answer);
    // Both places are filled by one arg() call, so a percent sign in an inserted text is not taken
    // for a place to fill.
    return deflate(QStringLiteral(R"({"properties":%1,"answers":[%2]})")
                       .arg(entry(PropertiesGuid, choices), items.join(QLatin1Char(',')))
                       .toUtf8());
}

// --- the project -------------------------------------------------------------

QUuid questionGuid(int subject, int question)
{
    // The subject is padded to three digits and the question to two: subject 1, question 2 ends in
    // 555555500102. Numbers above 999 or 99 would make the last group too long for a GUID.
    return QUuid(QStringLiteral("{11111111-2222-3333-4444-5555555%1%2}")
                     .arg(subject, 3, 10, QLatin1Char('0'))
                     .arg(question, 2, 10, QLatin1Char('0')));
}

// One letter and four blanks, as long as the five variants. everySheetShowsItsOwnAnswers()
// compares the stored answer with the whole text, blanks included.
const QString RightAnswer = QStringLiteral("A    ");
const QString WrongAnswer = QStringLiteral("B    ");

// Subjects "Subject A", "Subject B", ...; every question's key is A of five.
std::unique_ptr<ExamProject> makeProject(int subjects, int questions, bool withProperties)
{
    // makeProject(2, 3, ...) gives six questions, and a participation costs one unit per question.
    // The prices expected by the tests are therefore subjects times questions times
    // participations.
    auto project = std::make_unique<ExamProject>(true);
    for (int s = 1; s <= subjects; ++s) {
        auto* subject = project->addNew<ExamContainer>();
        subject->setName(QStringLiteral("Subject %1").arg(QChar(u'A' + s - 1)));
        for (int q = 1; q <= questions; ++q) {
            auto* question = subject->addNew<Question>();
            question->setGuid(questionGuid(s, q));
            question->setName(QString::number(q));
            question->setQuestionType(QuestionType::Choice);
            question->setAnswerType(AnswerType::Alphabet);
            question->setAnswer(RightAnswer);
        }
    }
    if (withProperties) {
        auto* city = project->examProperties()->values.add(
            std::make_unique<ExamProperty>(QStringLiteral("City")));
        city->strings = {QStringLiteral("Baku"), QStringLiteral("Ganja"),
                         QStringLiteral("Sumqayit")};
        auto* shift = project->examProperties()->values.add(
            std::make_unique<ExamProperty>(QStringLiteral("Shift")));
        shift->strings = {QStringLiteral("Morning"), QStringLiteral("Evening")};
    }
    return project;
}

// What a participation looks like in the database.
struct Participation
{
    QString initials;
    // The letter f, small or capital, marks a finished participation, and those are delivered to
    // the report. selectionNotReturned() uses p for one that is not.
    QString state = QStringLiteral("f");
    QByteArray package;
    // A unique one when not given; none (NULL) when empty. The server keeps
    // registration numbers unique.
    std::optional<QString> identity = {};
};

// The sheet's panel is as wide as its scroll box and as high as the sheet
// needs at that width.
void checkSheetPanel(ReportWindow& report)
{
    const QWidget& panel = *report.panelResult;
    QCOMPARE(panel.width(), report.scrollBoxResult->viewport()->width());
    // The height is asked for at the panel's width; the rectangle's own height of 1 is a mere
    // filler. The lower bound of 100 keeps an empty sheet from passing, and the panel takes the
    // result rounded to whole pixels. A failed check leaves this helper only, so the calling test
    // goes on but is marked as failed.
    const float needed = mainSurface->getResultHeight(*mainSurface, QRectF(0, 0, panel.width(), 1));
    QVERIFY(needed > 100);
    QCOMPARE(panel.height(), int(std::nearbyint(needed)));
    QCOMPARE(mainSurface->size(), panel.size());
}

// What goes wrong with the charge of a loaded report.
enum class ChargeFault
{
    // chargeDecidesWhatIsShown() sets up the fault for each of these in its switch, and its data
    // function states the expected message, charge and balance.
    BalanceSpent,
    StaysBusy,
    Refused,
    NodeNotReady,
    ShuttingDown,
    ReplyLostServerBack,
    ReplyLostServerGone,
    CutBeforeCommitServerGone,
    NoPrimaryComponentOnce,
    LockWaitOnce
};

} // namespace

// Lets a data column and QFETCH carry the enum. The macro has to stand outside a namespace.
Q_DECLARE_METATYPE(ChargeFault)

class TestReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void balanceAgainstPrice_data();
    void balanceAgainstPrice();
    void consentRefused();
    void binaryAndJsonPackagesInOneReport();
    void propertyChoices_data();
    void propertyChoices();
    void threeSubjectsGiveHiddenSubjectFields();
    void russianCaptions();
    void selectionNotReturned_data();
    void selectionNotReturned();
    void tableFitsItsTexts_data();
    void tableFitsItsTexts();
    void serverLostWhileLoading_data();
    void serverLostWhileLoading();
    void chargeDecidesWhatIsShown_data();
    void chargeDecidesWhatIsShown();
    void failedDownloadClosesOnlyTheReport_data();
    void failedDownloadClosesOnlyTheReport();
    void windowHoldsStillWhileDownloading();
    void everySheetShowsItsOwnAnswers();
    void exportsOfEveryRowAndOfTheCurrentRow();
    void exportDialogsStartWhereTheLastOfTheirKindSaved();
    void picturesNamedByExamineeStayInTheFolder_data();
    void picturesNamedByExamineeStayInTheFolder();
    void cancelledPickersEndBeforeAnyDialog_data();
    void cancelledPickersEndBeforeAnyDialog();
    void printAllGivesOnePagePerRow();
    void gridPrintPreview();
    void failuresAreReported();

private:
    // A new account with the balance, an exam of it with the project on the
    // FTP store, and a group for its students.
    void makeExam(qint32 balance, std::unique_ptr<ExamProject> project, bool upload = true);
    // Returns the id of the participation, not of the student. openReport() takes these ids as the
    // selection, and the report table shows them in its ID field.
    qint64 addParticipation(const Participation& participation);
    // Opens the report the way the exam manager does, for finished
    // participations, and shows it; beforeShow runs just before.
    std::unique_ptr<ReportWindow>
    openReport(const QList<qint64>& finished,
               const std::function<void(ReportWindow&)>& beforeShow = {});
    // Port 0 keeps the port that the test database installs; another value sends the program's SQL
    // connections there, for example through a CuttingProxy.
    void installSettings(quint16 sqlPort = 0);
    // Reads the balance of the client in m_cid from the database itself, so what the program
    // believes about the charge has no part in it.
    qint32 storedBalance() const;

    // A loaded report of three participations (Ann, Bob, Cem) of a
    // two-subject project, with the identities given.
    std::unique_ptr<ReportWindow> openExportReport(const QStringList& identities);

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_settingsFolder;
    QHash<QString, QString> m_ftp;
    // A folder name unique to the run, made below the FTP root. It is also handed to the program
    // as its FTP path, so that runs sharing one server do not meet.
    QString m_ftpBase;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // Built on *m_prompts, so it has to go before it: cleanup() resets it first, and being
    // declared later it is also destroyed earlier.
    std::unique_ptr<PromptsGuard> m_promptsGuard;

    // makeExam() sets these ids and the login. addParticipation() writes under them, openReport()
    // passes them to the window, and storedBalance() reads by the client's id, so they have to
    // name the exam that a test means.
    qint64 m_cid = 0;
    qint64 m_eid = 0;
    qint64 m_gid = 0;
    QString m_login;
    std::unique_ptr<ExamProject> m_project;
};

void TestReport::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QSKIP(qPrintable(m_db->problem()));
    m_ftp = readServiceEnv(QStringLiteral("ftp"));
    if (m_ftp.isEmpty())
        QSKIP("The FTP fixture did not run");
    // The FTP values and this name are needed by installSettings() below, so both are set before
    // it is called.
    m_ftpBase = TestDatabase::uniqueName(QStringLiteral("report"));
    // makeExam() writes projects straight into this folder and does not create it.
    QVERIFY(QDir(m_ftp.value(QStringLiteral("FTP_ROOT"))).mkpath(m_ftpBase + "/TQ_EXAMS"));
    installSettings();
    dataModule = new DataModule;
    mainSurface = new DrawingSurface;
    // setPath() has no effect on QSettings objects that exist already, so it comes before the user
    // settings are made. Settings written by the tests then go to a temporary folder and not to
    // those of the person running them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsFolder.path());
    userSettings = new UserSettings;
}

void TestReport::cleanupTestCase()
{
    delete mainSurface;
    delete userSettings;
    userSettings = nullptr;
    // The data module goes before the test database that it works on.
    delete dataModule;
    dataModule = nullptr;
    m_db.reset();
}

void TestReport::init()
{
    // Installed again for each test, because some point the SQL or FTP port at a proxy or a closed
    // port and leave it so.
    installSettings();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_promptsGuard = std::make_unique<PromptsGuard>(*m_prompts);
}

void TestReport::cleanup()
{
    // A test that fails half-way returns before it can take the shortened deadline back, so that
    // is done here.
    qunsetenv("TESSARIN_DEADLINE_MS");
    m_promptsGuard.reset();
    m_prompts.reset();
    // Tests that switch the interface language rely on this; the next one expects English
    // captions.
    setLanguageIndex(0);
    dataModule->disconnect();
}

void TestReport::installSettings(quint16 sqlPort)
{
    // The database's own settings come first, since the lines below add to settingsFile or
    // overwrite values in it.
    m_db->installSettings();
    // Returns the new parameter by reference so that its value can be set in the same statement.
    // An entry that exists already is replaced, which lets this function be called repeatedly,
    // even in the middle of a test.
    auto add = [](const QString& key, SettingsParamType type) -> SettingsParam& {
        return settingsFile->params.addOrSetValue(key, std::make_unique<SettingsParam>(type));
    };
    add(QStringLiteral("FTP_Host"), SettingsParamType::String)
        .setStringParam(m_ftp.value(QStringLiteral("FTP_HOST")));
    add(QStringLiteral("FTP_Port"), SettingsParamType::UInt16)
        .setUInt16Param(m_ftp.value(QStringLiteral("FTP_PORT")).toUShort());
    add(QStringLiteral("FTP_Username"), SettingsParamType::String)
        .setStringParam(m_ftp.value(QStringLiteral("FTP_USER")));
    add(QStringLiteral("FTP_Password"), SettingsParamType::String)
        .setStringParam(m_ftp.value(QStringLiteral("FTP_PASSWORD")));
    add(QStringLiteral("Ftp_Path"), SettingsParamType::String).setStringParam(m_ftpBase);
    if (sqlPort != 0)
        settingsFile->params[QStringLiteral("SQL_Port")].setUInt16Param(sqlPort);
}

void TestReport::makeExam(qint32 balance, std::unique_ptr<ExamProject> project, bool upload)
{
    // Each call makes a new client, exam and group and overwrites the ids, so participations added
    // afterwards belong to the newest exam. A test that needs the earlier client has to keep its
    // id.
    m_login = TestDatabase::uniqueName(QStringLiteral("org"));
    m_cid = m_db->addClient(m_login, balance);
    m_eid =
        m_db->exec(QStringLiteral("insert into TQ_Exams(CID, Exam, Active) values (:c, :e, 'Y')"),
                   {{QStringLiteral(":c"), m_cid},
                    {QStringLiteral(":e"), TestDatabase::uniqueName(QStringLiteral("exam"))}});
    // Group is a reserved word in SQL, hence the backticks around the column name.
    m_gid = m_db->exec(
        QStringLiteral("insert into TQ_Groups(CID, `Group`) values (:c, :g)"),
        {{QStringLiteral(":c"), m_cid}, {QStringLiteral(":g"), QStringLiteral("Group 7")}});
    m_project = std::move(project);
    // Without the file the exam exists in the database but has no project to download, which is
    // the "project missing" case of failedDownloadClosesOnlyTheReport().
    if (!upload)
        return;
    // The store names a project by client and exam: client 7 and exam 12 give TQ_EXAMS/7_12. The
    // file is written directly into the server's folder on disk, so no FTP transfer is needed to
    // prepare a test.
    QFile file(QStringLiteral("%1/%2/TQ_EXAMS/%3_%4")
                   .arg(m_ftp.value(QStringLiteral("FTP_ROOT")), m_ftpBase)
                   .arg(m_cid)
                   .arg(m_eid));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed when the function returns, so its bytes are on disk before a window
    // downloads it.
    file.write(m_project->saveToStreamZip());
}

qint64 TestReport::addParticipation(const Participation& p)
{
    // Access codes are unique on the server: a code a test gives itself is
    // taken back from an earlier run on the same database first.
    if (p.identity && !p.identity->isEmpty())
        m_db->exec(QStringLiteral("delete from TQ_Students where BINARY `Identity` = :k"),
                   {{QStringLiteral(":k"), *p.identity}});
    // The identity has three cases: not given makes a unique one, an empty text becomes a typed
    // NULL, and other texts are stored as they are. NULL lets several students go without a number
    // although numbers are unique.
    const qint64 sid = m_db->exec(
        QStringLiteral("insert into TQ_Students(GID, Initials, Tel, `Identity`) "
                       "values (:g, :i, '555-01', :k)"),
        {{QStringLiteral(":g"), m_gid},
         {QStringLiteral(":i"), p.initials},
         {QStringLiteral(":k"), !p.identity             ? QVariant(TestDatabase::uniqueName("id"))
                                : p.identity->isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                        : QVariant(*p.identity)}});
    // The start and end times are the same for all rows; tests compare the table, the sheets and
    // the exports with exactly these values.
    return m_db->exec(
        QStringLiteral("insert into TQ_Examiners(CID, EID, SID, StartDateTime, FinishDateTime, "
                       "Answers, `State`) values (:c, :e, :s, '2024-05-06 09:30:00', "
                       "'2024-05-06 10:45:15', :a, :st)"),
        {{QStringLiteral(":c"), m_cid},
         {QStringLiteral(":e"), m_eid},
         {QStringLiteral(":s"), sid},
         {QStringLiteral(":a"), p.package},
         {QStringLiteral(":st"), p.state}});
}

std::unique_ptr<ReportWindow>
TestReport::openReport(const QList<qint64>& finished,
                       const std::function<void(ReportWindow&)>& beforeShow)
{
    // The ids, the selection and the count must be set before show(), because loading starts
    // there. A beforeShow function can still replace something, or start a timer that fires once
    // the window lets events run.
    auto report = std::make_unique<ReportWindow>();
    translateWindow(*report);
    report->m_cid = m_cid;
    report->m_eid = m_eid;
    report->selections = finished;
    report->m_finishedExaminersCount = qint32(finished.size());
    if (beforeShow)
        beforeShow(*report);
    report->show();
    return report;
}

qint32 TestReport::storedBalance() const
{
    return m_db
        ->scalar(QStringLiteral("select Balance from TQ_Clients where ID = :id"),
                 {{QStringLiteral(":id"), m_cid}})
        .toInt();
}

// --- price and consent ---------------------------------------------------------

void TestReport::balanceAgainstPrice_data()
{
    QTest::addColumn<qint32>("balance");
    QTest::addColumn<bool>("proceeds");
    // Two participations of a six-question project cost 12.
    QTest::newRow("below") << 11 << false;
    // A price equal to the balance is accepted and leaves 0; 20 leaves 8. At 11 the balance is one
    // unit short.
    QTest::newRow("equal") << 12 << true;
    QTest::newRow("above") << 20 << true;
}

void TestReport::balanceAgainstPrice()
{
    QFETCH(qint32, balance);
    QFETCH(bool, proceeds);
    makeExam(balance, makeProject(2, 3, false));
    const QList<qint64> ids{
        addParticipation({QStringLiteral("Ann"), QStringLiteral("f"), binaryPackage({}, {})}),
        addParticipation({QStringLiteral("Bob"), QStringLiteral("f"), binaryPackage({}, {})})};
    // Scripted in the failing case too; there the answer must remain unused, as the list of
    // questions asked shows.
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport(ids);

    // A balance that is too small ends the report before the consent question: one message, no
    // question, no table, and the balance untouched.
    if (!proceeds) {
        QCOMPARE(m_prompts->messages, QStringList{messageText(msg::NotEnoughBalance)});
        QVERIFY(m_prompts->questionsAsked.isEmpty());
        // The window may close in a later turn of the event loop, so the check is repeated until
        // it holds or times out.
        QTRY_VERIFY(!report->isVisible());
        QCOMPARE(report->result(), int(QDialog::Rejected));
        QVERIFY(!report->clientDataSet());
        QCOMPARE(storedBalance(), balance);
        return;
    }
    // The figures are 6 questions and 2 participations, given twice, and their product 12.
    QCOMPARE(m_prompts->questionsAsked,
             QStringList{messageText(msg::ConfirmReportCharge, {6, 2, 6, 2, 12})});
    QVERIFY(m_prompts->messages.isEmpty());
    QCOMPARE(report->clientDataSet()->size(), 2);
    QCOMPARE(report->resultTableView->model(), report->clientDataSet());
    QCOMPARE(storedBalance(), balance - 12);
    // The kind and the change of the history row are read as one text: kind d with -12 gives
    // "d-12". The booking and the lowered balance belong together.
    QCOMPARE(m_db->scalar(QStringLiteral("select concat(Kind, `Change`) from TQ_balance_history "
                                         "where CID = :c"),
                          {{QStringLiteral(":c"), m_cid}})
                 .toString(),
             QStringLiteral("d-12"));
    QVERIFY(report->isVisible());
}

void TestReport::consentRefused()
{
    makeExam(100, makeProject(1, 2, false));
    const qint64 id =
        addParticipation({QStringLiteral("Ann"), QStringLiteral("f"), QByteArray("not read")});
    // The balance of 100 covers the price of 2, so the No alone is what stops the report.
    m_prompts->answers = {Prompts::Answer::No};
    auto report = openReport({id});
    QCOMPARE(m_prompts->questionsAsked.size(), 1);
    QTRY_VERIFY(!report->isVisible());
    QCOMPARE(report->result(), int(QDialog::Rejected));
    // The package is never read: it would not decode.
    QVERIFY(m_prompts->messages.isEmpty());
    QVERIFY(!report->clientDataSet());
    QCOMPARE(storedBalance(), 100);
}

// --- loading -----------------------------------------------------------------------

void TestReport::binaryAndJsonPackagesInOneReport()
{
    makeExam(100, makeProject(2, 3, true));
    // Ann has two right and one wrong of six questions, so three stay unanswered. One right answer
    // lies in each subject, and "1,0" picks Ganja and Morning.
    const qint64 binary = addParticipation(
        {QStringLiteral("Ann"), QStringLiteral("f"),
         binaryPackage(QStringLiteral("1,0"), {{questionGuid(1, 1), RightAnswer},
                                               {questionGuid(1, 2), WrongAnswer},
                                               {questionGuid(2, 3), RightAnswer}})});
    // Bob's package is JSON and his state a capital F; both must count like the other form. His
    // two right answers lie in Subject B and his wrong one in Subject A.
    const qint64 json =
        addParticipation({QStringLiteral("Bob"), QStringLiteral("F"),
                          jsonPackage(QStringLiteral("2,1"), {{questionGuid(2, 1), RightAnswer},
                                                              {questionGuid(2, 2), RightAnswer},
                                                              {questionGuid(1, 3), WrongAnswer}})});
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport({binary, json});
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->messages.join('\n')));
    const ResultTable& table = *report->clientDataSet();
    QCOMPARE(table.size(), 2);

    struct Expected
    {
        qint64 id;
        QString initials, city, shift;
        int correct, incorrect, unanswered;
        int subjectACorrect, subjectBCorrect;
    } const expected[] = {{binary, "Ann", "Ganja", "Morning", 2, 1, 3, 1, 1},
                          {json, "Bob", "Sumqayit", "Evening", 2, 1, 3, 0, 2}};
    // The rows are expected in the order in which the participations were selected.
    for (int row = 0; row < 2; ++row) {
        const Expected& e = expected[row];
        QCOMPARE(table.value(row, QStringLiteral("ID")).toLongLong(), e.id);
        QCOMPARE(table.value(row, QStringLiteral("Login")).toString(), m_login);
        QCOMPARE(table.value(row, QStringLiteral("Group")).toString(), QStringLiteral("Group 7"));
        QCOMPARE(table.value(row, QStringLiteral("Initials")).toString(), e.initials);
        QCOMPARE(table.value(row, QStringLiteral("Tel")).toString(), QStringLiteral("555-01"));
        QCOMPARE(table.value(row, QStringLiteral("StartDateTime")).toString(),
                 QStringLiteral("2024-05-06 09:30:00"));
        QCOMPARE(table.value(row, QStringLiteral("FinishDateTime")).toString(),
                 QStringLiteral("2024-05-06 10:45:15"));
        QCOMPARE(table.value(row, QStringLiteral("property0")).toString(), e.city);
        QCOMPARE(table.value(row, QStringLiteral("property1")).toString(), e.shift);
        QCOMPARE(table.value(row, QStringLiteral("Correct")).toInt(), e.correct);
        QCOMPARE(table.value(row, QStringLiteral("Incorrect")).toInt(), e.incorrect);
        QCOMPARE(table.value(row, QStringLiteral("Unanswered")).toInt(), e.unanswered);
        // A right answer is worth one point here and a wrong one takes nothing away, so the score
        // equals the count of right answers.
        QCOMPARE(table.value(row, QStringLiteral("Score")).toDouble(), double(e.correct));
        QCOMPARE(table.value(row, QStringLiteral("Subject1")).toString(),
                 QStringLiteral("Subject A"));
        QCOMPARE(table.value(row, QStringLiteral("Correct1")).toInt(), e.subjectACorrect);
        QCOMPARE(table.value(row, QStringLiteral("Correct2")).toInt(), e.subjectBCorrect);
        QCOMPARE(table.value(row, QStringLiteral("Score2")).toDouble(), double(e.subjectBCorrect));
        // The stored answers give the package's three answers to their
        // questions, and nothing of its properties entry.
        QStringList stored;
        report->answers.at(e.id).forEach([&](const QString& text) { stored << text; });
        // The walk gives one text per question of the project, six here, with an empty one for
        // each of the three questions left unanswered. An entry too many would mean that the
        // properties had been stored as an answer.
        QCOMPARE(stored.size(), 6);
        QCOMPARE(stored.count(QString()), 3);
    }
    // Two participations of six questions cost 12, whatever the form of their packages.
    QCOMPARE(storedBalance(), 100 - 12);
}

void TestReport::propertyChoices_data()
{
    QTest::addColumn<QString>("choices");
    QTest::addColumn<QVariant>("city");
    QTest::addColumn<QVariant>("shift");
    QTest::addColumn<bool>("fails");
    // An invalid variant stands for a field left unset. It is not the same as an empty text, which
    // is what a choice of -1 gives.
    const QVariant none;
    QTest::newRow("hash") << "#" << none << none << false;
    // A leading # means that no choices were made, and what follows it is ignored.
    QTest::newRow("hash with text") << "#2,1" << none << none << false;
    QTest::newRow("empty") << "" << none << none << false;
    QTest::newRow("line and none") << "2,-1" << QVariant("Sumqayit") << QVariant("") << false;
    // Fewer items than properties are accepted; the remaining properties stay unset.
    QTest::newRow("first only") << "0" << QVariant("Baku") << none << false;
    QTest::newRow("not a number") << "1,x" << none << none << true;
    QTest::newRow("line past the end") << "3" << none << none << true;
    QTest::newRow("negative line") << "-2" << none << none << true;
    QTest::newRow("more items than properties") << "0,0,0" << none << none << true;
}

void TestReport::propertyChoices()
{
    QFETCH(QString, choices);
    QFETCH(QVariant, city);
    QFETCH(QVariant, shift);
    QFETCH(bool, fails);
    makeExam(100, makeProject(1, 2, true));
    // A good participation comes first, so a failure at the second shows what becomes of rows that
    // are already loaded. Its "1,1" is Ganja and Evening.
    const qint64 good = addParticipation(
        {QStringLiteral("Ann"), QStringLiteral("f"), binaryPackage(QStringLiteral("1,1"), {})});
    const qint64 tested =
        addParticipation({QStringLiteral("Bob"), QStringLiteral("f"), binaryPackage(choices, {})});
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport({good, tested});
    const ResultTable& table = *report->clientDataSet();

    if (fails) {
        // The failure is shown; the row before it stays, the grid shows
        // nothing and nothing is charged.
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(table.size(), 1);
        // The table keeps its first row but is not given to the grid, since results are shown only
        // after the charge. The window stays open and usable.
        QVERIFY(report->resultTableView->model() != report->clientDataSet());
        QVERIFY(report->resultTableView->isEnabled());
        QVERIFY(report->progressBar->isHidden());
        QVERIFY(report->isVisible());
        QCOMPARE(storedBalance(), 100);
        return;
    }
    QVERIFY(m_prompts->messages.isEmpty());
    QCOMPARE(table.size(), 2);
    QCOMPARE(table.value(0, QStringLiteral("property0")).toString(), QStringLiteral("Ganja"));
    // Compared as variants, so that an unset field and an empty text are told apart.
    QCOMPARE(table.value(1, QStringLiteral("property0")), city);
    QCOMPARE(table.value(1, QStringLiteral("property1")), shift);
    // Two questions for each of two participations.
    QCOMPARE(storedBalance(), 100 - 4);
}

void TestReport::threeSubjectsGiveHiddenSubjectFields()
{
    makeExam(100, makeProject(3, 2, false));
    // Subject A has no answer at all, Subject B one right and one missing, and Subject C one wrong
    // and one missing. The values expected below follow from this.
    const qint64 id = addParticipation(
        {QStringLiteral("Ann"), QStringLiteral("F"),
         jsonPackage({}, {{questionGuid(2, 1), RightAnswer}, {questionGuid(3, 2), WrongAnswer}})});
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport({id});
    const ResultTable& table = *report->clientDataSet();

    QStringList names;
    for (const ResultField& field : table.fields())
        names << field.name;
    // The order is part of what is checked: the fixed fields, the totals and the score, then the
    // subjects' names, their counts in groups of three, and their scores. This project has no
    // properties; they would add fields of their own.
    QCOMPARE(names, QString("ID Login Group Initials Tel Identity StartDateTime FinishDateTime "
                            "Correct Incorrect Unanswered Score "
                            "Subject1 Subject2 Subject3 "
                            "Correct1 Incorrect1 Unanswered1 Correct2 Incorrect2 Unanswered2 "
                            "Correct3 Incorrect3 Unanswered3 Score1 Score2 Score3")
                        .split(' '));
    const QTableView& grid = *report->resultTableView;
    for (int i = 0; i < names.size(); ++i) {
        // Field 0 is the ID, and Subject1 is field 12. Login to Score, fields 1 to 11, are the
        // ones the user sees; the subject fields stay in the table but hidden.
        const bool hidden = i == 0 || i >= 12;
        QVERIFY2(grid.isColumnHidden(i) == hidden, qPrintable(names[i]));
    }
    // The totals add up over the subjects: 2 + 1 + 1 questions without an answer make 4. Subject C
    // has a wrong answer, and its score is still 0, not less.
    const struct
    {
        const char* field;
        QVariant value;
    } values[] = {{"Subject2", "Subject B"}, {"Correct2", 1},    {"Incorrect2", 0},
                  {"Unanswered2", 1},        {"Score2", 1.0},    {"Subject3", "Subject C"},
                  {"Incorrect3", 1},         {"Unanswered3", 1}, {"Unanswered1", 2},
                  {"Score3", 0.0},           {"Correct", 1},     {"Unanswered", 4}};
    for (const auto& value : values)
        QVERIFY2(table.value(0, QString::fromLatin1(value.field)) == value.value, value.field);
}

void TestReport::russianCaptions()
{
    // The language is set before the window opens, because openReport() translates the window and
    // the table takes its labels while loading.
    setLanguageIndex(int(Language::Russian));
    makeExam(100, makeProject(1, 1, false));
    const qint64 id = addParticipation({QStringLiteral("Ann"), "f", binaryPackage({}, {})});
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport({id});
    QCOMPARE(report->windowTitle(), messageText(msg::Report, Language::Russian));
    const ResultTable& table = *report->clientDataSet();
    // The result columns keep their English field names under Russian labels.
    const struct
    {
        const char* field;
        QString label;
    } columns[] = {{"Login", messageText(msg::Organizer, Language::Russian)},
                   {"Initials", messageText(msg::Initials, Language::Russian)},
                   {"Correct", QStringLiteral("Правильные")},
                   {"Incorrect", QStringLiteral("Неправильные")},
                   {"Unanswered", QStringLiteral("Без ответа")},
                   {"Score", QStringLiteral("Баллы")}};
    // A field is looked up by its English name, and its label is then compared as the grid's
    // header shows it. A lookup by label would work in one language only.
    for (const auto& column : columns) {
        const int field = table.fieldIndex(QString::fromLatin1(column.field));
        QVERIFY2(field >= 0, column.field);
        QCOMPARE(table.headerData(field, Qt::Horizontal).toString(), column.label);
    }
    // The label of a subject's column ends in the subject's number.
    QCOMPARE(table.fields()[table.fieldIndex("Subject1")].label,
             messageText(msg::SubjectColumn, Language::Russian) + "1");
}

void TestReport::selectionNotReturned_data()
{
    QTest::addColumn<bool>("withFinished");
    QTest::newRow("one of three returned") << true;
    QTest::newRow("none returned") << false;
}

void TestReport::selectionNotReturned()
{
    QFETCH(bool, withFinished);
    makeExam(100, makeProject(1, 4, false));
    QList<qint64> ids;
    if (withFinished)
        ids << addParticipation({QStringLiteral("Ann"), "f", binaryPackage({}, {})});
    // Taken back into the exam since it was selected.
    ids << addParticipation({QStringLiteral("Bob"), "p", binaryPackage({}, {})});
    // Someone else's participation.
    const qint64 ownCID = m_cid;
    // The second client has no money and no project on the store. Only a participation of another
    // client is needed, so the upload is left out.
    makeExam(0, makeProject(1, 4, false), false);
    ids << addParticipation({QStringLiteral("Eve"), "f", binaryPackage({}, {})});
    m_cid = ownCID;
    // The first participation belongs to the first client in both cases, so its row gives back the
    // exam that goes with the restored client.
    m_eid = m_db->scalar("select EID from TQ_Examiners where ID = :id", {{":id", ids.first()}})
                .toLongLong();

    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport(ids);
    // The price stated counts every selected participation ...
    QCOMPARE(m_prompts->questionsAsked,
             QStringList{messageText(msg::ConfirmReportCharge,
                                     {4, ids.size(), 4, ids.size(), 4 * ids.size()})});
    QVERIFY(m_prompts->messages.isEmpty());
    // ... but only what was delivered is charged.
    const int rows = withFinished ? 1 : 0;
    QCOMPARE(report->clientDataSet()->size(), rows);
    QCOMPARE(storedBalance(), 100 - 4 * rows);
    QVERIFY(report->isVisible());

    // A double-click on the table stays on the table when there is no row.
    if (!withFinished) {
        // A real double-click arrives as a press and release followed by the double-click event,
        // so both are sent.
        QTest::mouseClick(report->resultTableView->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseDClick(report->resultTableView->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(report->cardPanel->currentWidget(), report->cardTable);
    }
}

void TestReport::tableFitsItsTexts_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << int(Language::English);
    // Longer captions than the English ones.
    QTest::newRow("Russian") << int(Language::Russian);
}

void TestReport::tableFitsItsTexts()
{
    QFETCH(int, language);
    setLanguageIndex(language);
    makeExam(100, makeProject(1, 2, true));
    // Five times the name with its blanks, less the last blank, makes 234 characters: too wide for
    // a column to show whole.
    const QString longInitials =
        QStringLiteral("Gulnara Mammadova-Aliyeva Sultanova Huseynzade ").repeated(5).trimmed();
    const QList<qint64> ids{
        addParticipation({QStringLiteral("Ann"), "f", binaryPackage(QStringLiteral("1,1"), {})}),
        addParticipation({longInitials, "f", binaryPackage({}, {})})};
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport(ids);
    QCOMPARE(report->clientDataSet()->size(), 2);
    const ResultTable& table = *report->clientDataSet();
    const QTableView& grid = *report->resultTableView;
    const QHeaderView& header = *grid.horizontalHeader();

    // No caption is cut.
    const QFontMetrics captionMetrics(header.font());
    int visible = 0;
    // The width is measured with the header's own font. Hidden columns are passed over, as nobody
    // reads their captions.
    for (int i = 0; i < table.columnCount(); ++i) {
        if (grid.isColumnHidden(i))
            continue;
        ++visible;
        const QString caption = table.headerData(i, Qt::Horizontal).toString();
        QVERIFY2(grid.columnWidth(i) >= captionMetrics.horizontalAdvance(caption),
                 qPrintable(caption));
    }
    // Eleven fields from Login to Score and the two properties, City and Shift.
    QCOMPARE(visible, 13);

    // Short texts are shown whole, a long one is elided at a readable width
    // and whole in its tool tip.
    const QFontMetrics cellMetrics(grid.font());
    const int loginField = int(ResultTable::FixedField::Login);
    QVERIFY(grid.columnWidth(loginField) >= cellMetrics.horizontalAdvance(m_login));
    const int initialsField = int(ResultTable::FixedField::Initials);
    // The column must be narrower than the long text, or that one row would push the others out of
    // view. With wrapping off the text is elided at its right end.
    QVERIFY(grid.columnWidth(initialsField) < cellMetrics.horizontalAdvance(longInitials));
    QVERIFY(!grid.wordWrap());
    QCOMPARE(grid.textElideMode(), Qt::ElideRight);
    // Compares the tool tip as it is drawn and not as it is stored: a tool tip detects rich text
    // by itself, so the stored form may carry markup.
    const auto toolTip = [&table](int row, int field) {
        return shownText(table.data(table.index(row, field), Qt::ToolTipRole).toString(),
                         Qt::AutoText);
    };
    QCOMPARE(toolTip(1, initialsField), longInitials);
    QCOMPARE(toolTip(0, table.propertyField(0)), QStringLiteral("Ganja"));

    // Nothing runs any more.
    QVERIFY(report->progressBar->isHidden());
}

// --- failures --------------------------------------------------------------------

void TestReport::serverLostWhileLoading_data()
{
    QTest::addColumn<bool>("cannotConnect");
    QTest::newRow("connection cut by the report statement") << false;
    QTest::newRow("server gone before loading") << true;
}

void TestReport::serverLostWhileLoading()
{
    QFETCH(bool, cannotConnect);
    makeExam(100, makeProject(1, 2, false));
    const qint64 id = addParticipation({QStringLiteral("Ann"), "f", binaryPackage({}, {})});
    const quint16 serverPort =
        quint16(readServiceEnv(QStringLiteral("mariadb")).value("MARIADB_PORT").toUInt());
    // The marker is part of the report's own statement, so connecting and the price check pass
    // through untouched. With the defaults a connection that sends it is cut before the server
    // sees the statement, as often as it is tried, and new connections are accepted again.
    CuttingProxy proxy(serverPort, QByteArrayLiteral("from TQ_Examiners ee"));
    installSettings(proxy.port());
    // The probe finds a free port and gives it up at the end of its block. Nothing listens there
    // afterwards, so a connection to it is refused at once.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Runs while the consent question is open: the price has been checked over a working
    // connection, and the loading that follows finds the closed port.
    if (cannotConnect)
        m_prompts->whileAsking = [this, closedPort] { installSettings(closedPort); };
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport({id});

    QCOMPARE(m_prompts->questionsAsked.size(), 1);
    QCOMPARE(m_prompts->messages.size(), 1);
    // A server that cannot be reached closes the report. A connection lost during the statement
    // leaves it open with an empty table that can still be used.
    if (cannotConnect) {
        QCOMPARE(m_prompts->messages.first(), messageText(msg::UnableToConnectToServer));
        QTRY_VERIFY(!report->isVisible());
    } else {
        QVERIFY(proxy.hasCut());
        QVERIFY(report->isVisible());
        QCOMPARE(report->clientDataSet()->size(), 0);
        QVERIFY(report->resultTableView->isEnabled());
    }
    // In both cases the loss came before the charge, so nothing was taken, and the wait cursor is
    // gone again.
    QCOMPARE(storedBalance(), 100);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestReport::chargeDecidesWhatIsShown_data()
{
    QTest::addColumn<ChargeFault>("fault");
    // A null text means that no message is expected and the results are shown. Otherwise the
    // message has to begin with this text, and the report closes.
    QTest::addColumn<QString>("message");
    // What the database holds, not what the program knows: with the reply lost, a charge can be
    // made and yet be reported as unconfirmed.
    QTest::addColumn<bool>("charged");
    QTest::addColumn<int>("balance");
    // One participation of a two-question project costs 2 of the 10 units.
    QTest::newRow("balance spent elsewhere")
        << ChargeFault::BalanceSpent << messageText(msg::NotEnoughBalance) << false << 1;
    // Not "not enough balance": each message says what happened.
    QTest::newRow("server stays busy")
        << ChargeFault::StaysBusy << messageText(msg::ServerBusy) << false << 10;
    QTest::newRow("charge refused by the server")
        << ChargeFault::Refused
        << messageText(msg::StepNotMade, {QStringLiteral("history refused by the test")}) << false
        << 10;
    // A fault that happens once is got over by trying again. The results are shown without a
    // message, and the balance falls from 10 to 8, not to 6.
    QTest::newRow("node not ready once") << ChargeFault::NodeNotReady << QString() << true << 8;
    QTest::newRow("server shutting down once")
        << ChargeFault::ShuttingDown << QString() << true << 8;
    // The server refuses connections for a time after the cut, so the program has to keep trying
    // until it can look up whether its charge was made.
    QTest::newRow("reply lost, server away for 3 s")
        << ChargeFault::ReplyLostServerBack << QString() << true << 8;
    // Charged, but the program cannot learn it: no results without a
    // charge known to be made; the next opening settles it.
    QTest::newRow("reply lost, server stays away")
        << ChargeFault::ReplyLostServerGone << messageText(msg::ChargeUnconfirmed) << true << 8;
    // Cut before its COMMIT went out, the charge cannot have been made: said
    // at once, without waiting for a server that stays away.
    QTest::newRow("cut before the commit, server stays away")
        << ChargeFault::CutBeforeCommitServerGone
        << messageText(msg::StepNotMade).section(QLatin1Char('"'), 0, 0) << false << 10;
    QTest::newRow("not connected to primary component once")
        << ChargeFault::NoPrimaryComponentOnce << QString() << true << 8;
    QTest::newRow("lock wait timed out once")
        << ChargeFault::LockWaitOnce << QString() << true << 8;
}

void TestReport::chargeDecidesWhatIsShown()
{
    QFETCH(ChargeFault, fault);
    QFETCH(QString, message);
    QFETCH(bool, charged);
    QFETCH(int, balance);
    makeExam(10, makeProject(1, 2, false));
    const qint64 id = addParticipation({QStringLiteral("Ann"), "f", binaryPackage({}, {})});
    // Made only for the faults that need a lost connection. It outlives the report window, which
    // may still be connected through it.
    std::optional<CuttingProxy> proxy;
    const quint16 serverPort =
        quint16(readServiceEnv(QStringLiteral("mariadb")).value("MARIADB_PORT").toUInt());
    // Cuts one connection after the server has begun to answer COMMIT, so the charge is in the
    // database and the program cannot know it. The port is known once the proxy exists, so the
    // settings follow it.
    const auto loseTheCommitsReply = [&](int refuseMs) {
        proxy.emplace(serverPort, QByteArrayLiteral("COMMIT"), CuttingProxy::Cut::AfterReply, 1,
                      refuseMs);
        installSettings(proxy->port());
    };
    switch (fault) {
    case ChargeFault::BalanceSpent:
        // The money goes between the price check and the charge: the check saw 10 units, the
        // charge finds 1 where it needs 2.
        m_prompts->whileAsking = [this] {
            m_db->exec("update TQ_Clients set Balance = 1 where ID = :id", {{":id", m_cid}});
        };
        break;
    case ChargeFault::StaysBusy:
        // Far more aborts than the program makes attempts, so the fault lasts until it gives up.
        // The cases named "once" pass 1, and there a second attempt gets through.
        m_db->abortBalanceChanges(m_cid, 1000);
        break;
    case ChargeFault::Refused:
        m_db->refuseBalanceHistory(m_cid);
        break;
    case ChargeFault::NodeNotReady:
        m_db->abortBalanceChanges(m_cid, 1, 1047);
        break;
    case ChargeFault::ShuttingDown:
        m_db->abortBalanceChanges(m_cid, 1, 1053);
        break;
    case ChargeFault::ReplyLostServerBack:
        // The refusal lasts three seconds. Success means that the program went on trying for
        // longer than that and made the charge no second time.
        loseTheCommitsReply(3000);
        break;
    case ChargeFault::ReplyLostServerGone:
        loseTheCommitsReply(CuttingProxy::RefuseUntilStopped);
        // The lookup gives up at the deadline of a request, shortened here.
        qputenv("TESSARIN_DEADLINE_MS", "1500");
        break;
    case ChargeFault::CutBeforeCommitServerGone:
        // The marker belongs to the statement that lowers the balance. It is cut before the server
        // receives it, so no COMMIT can have followed, and the program may say for certain that
        // nothing was charged.
        proxy.emplace(serverPort, QByteArrayLiteral("SET Balance = Balance"),
                      CuttingProxy::Cut::BeforeRequest, 1, CuttingProxy::RefuseUntilStopped);
        installSettings(proxy->port());
        // Looked up, the charge would be reported unconfirmed at this deadline.
        qputenv("TESSARIN_DEADLINE_MS", "1500");
        break;
    case ChargeFault::NoPrimaryComponentOnce:
        m_db->abortBalanceChanges(m_cid, 1, 1180);
        break;
    case ChargeFault::LockWaitOnce:
        m_db->abortBalanceChanges(m_cid, 1, 1205);
        break;
    }
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport({id});
    // Without this check a marker that no longer occurs in the program's statements would let the
    // case pass with no fault at all.
    if (proxy)
        QVERIFY(proxy->hasCut());
    QCOMPARE(m_prompts->messages.size(), message.isNull() ? 0 : 1);
    // Only the beginning is compared, because the message for a step not made goes on with a
    // detail. The data row for the cut before the commit therefore ends its text at the first
    // quotation mark.
    if (!message.isNull())
        QVERIFY2(m_prompts->messages[0].startsWith(message), qPrintable(m_prompts->messages[0]));
    QCOMPARE(storedBalance(), balance);
    // The history must agree with the balance: one row when the charge was made, none otherwise.
    // Two rows would mean that a retry had charged again.
    QCOMPARE(m_db->scalar("select count(*) from TQ_balance_history where CID = :c", {{":c", m_cid}})
                 .toInt(),
             charged ? 1 : 0);
    if (message.isNull()) {
        QVERIFY(report->isVisible());
        QCOMPARE(report->resultTableView->model(), report->clientDataSet());
        QCOMPARE(report->clientDataSet()->size(), 1);
        return;
    }
    // Results that are not paid for must not reach the grid, not even in the time before the
    // window closes.
    QVERIFY(report->resultTableView->model() != report->clientDataSet());
    QTRY_VERIFY(!report->isVisible());
    QCOMPARE(report->result(), int(QDialog::Rejected));
    if (fault != ChargeFault::ReplyLostServerGone)
        return;
    // Opened again once the server answers, the report first settles the
    // charge: it was made, so the results are shown without a second one.
    proxy->stopRefusing();
    // The lists are emptied so that what follows counts for the second opening alone. The proxy's
    // single cut is used up, so it relays normally once it stops refusing.
    m_prompts->clearMessages();
    m_prompts->questionsAsked.clear();
    auto again = openReport({id});
    // The shortened deadline is needed no further; the openings after this run with the usual one.
    qunsetenv("TESSARIN_DEADLINE_MS");
    QVERIFY(m_prompts->questionsAsked.isEmpty());
    QVERIFY(m_prompts->messages.isEmpty());
    QVERIFY(again->isVisible());
    QCOMPARE(again->resultTableView->model(), again->clientDataSet());
    QCOMPARE(again->clientDataSet()->size(), 1);
    // The notice tells the user why no price was asked. Balance and history are checked again
    // because settling the earlier charge must add nothing to them.
    QVERIFY(again->paidNotice->isVisible());
    QCOMPARE(again->paidNotice->text(), messageText(msg::ReportPaidEarlier));
    QCOMPARE(storedBalance(), balance);
    QCOMPARE(m_db->scalar("select count(*) from TQ_balance_history where CID = :c", {{":c", m_cid}})
                 .toInt(),
             1);
    // The window that used the paid showing is closed before the report is opened once more.
    again.reset();
    // That charge paid for one showing: the next asks the price again.
    m_prompts->answers = {Prompts::Answer::No};
    openReport({id});
    // The list was cleared before the second opening, which asked nothing, so this one question
    // comes from the third. It is answered with No, and no further charge is made.
    QCOMPARE(m_prompts->questionsAsked.size(), 1);
}

void TestReport::failedDownloadClosesOnlyTheReport_data()
{
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<bool>("serverReachable");
    QTest::newRow("project missing") << false << true;
    QTest::newRow("download refused") << true << false;
}

void TestReport::failedDownloadClosesOnlyTheReport()
{
    QFETCH(bool, uploaded);
    QFETCH(bool, serverReachable);
    makeExam(100, makeProject(1, 2, false), uploaded);
    const qint64 id = addParticipation({QStringLiteral("Ann"), "f", binaryPackage({}, {})});
    // Only the FTP port is changed, so the database stays within reach and the download alone
    // fails. The port is one that was just free and is closed again.
    quint16 closedPort = 0;
    if (!serverReachable) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
        probe.close();
        settingsFile->params[QStringLiteral("FTP_Port")].setUInt16Param(closedPort);
    }
    // Counts requests to end the whole program, which a failed download must not cause.
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    auto report = openReport({id});
    // The download comes before the price question, so a failure leads to one error message and no
    // question, and nothing can have been charged.
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messageKinds, QList{Prompts::MessageKind::Error});
    const QString shown = m_prompts->messages.first();
    if (serverReachable) {
        QCOMPARE(shown, messageText(msg::ProjectNotFound));
    } else {
        // The transfer's own text, naming the address it tried.
        QVERIFY2(shown.contains(QStringLiteral("127.0.0.1:%1").arg(closedPort)), qPrintable(shown));
    }
    QVERIFY(m_prompts->questionsAsked.isEmpty());
    QTRY_VERIFY(!report->isVisible());
    QCOMPARE(report->result(), int(QDialog::Rejected));
    // The progress window is gone and the wait cursor taken back, although the download ended in a
    // failure.
    QVERIFY(!formWait);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The program goes on: no request to end it is pending.
    QCoreApplication::processEvents();
    // Events were processed just before, so a request to quit that had been queued would have been
    // carried out and counted by now.
    QCOMPARE(quitting.count(), 0);
    QCOMPARE(storedBalance(), 100);
}

void TestReport::windowHoldsStillWhileDownloading()
{
    makeExam(100, makeProject(1, 2, false));
    const qint64 id = addParticipation({QStringLiteral("Ann"), "f", binaryPackage({}, {})});
    // One answer is enough: if a key or button had started the loading a second time, the question
    // would be asked twice, which the count below would show.
    m_prompts->answers = {Prompts::Answer::Yes};
    // The progress window lets events run while the project arrives: the
    // organiser presses the window's keys and buttons meanwhile.
    bool duringDownload = false;
    auto report = openReport({id}, [&duringDownload](ReportWindow& window) {
        // A timer of 0 ms fires the first time events run, which is during the download. The
        // window is its context object, so it does not fire once the window is destroyed.
        QTimer::singleShot(0, &window, [&window, &duringDownload] {
            // The progress window exists only during the download, so this proves that the presses
            // below came at the right moment. Fired too late, they would close the report and test
            // something else.
            duringDownload = !formWait.isNull();
            window.actionBackToResult->trigger();
            window.actionBack->trigger();
            QTest::keyClick(&window, Qt::Key_Escape);
            window.close();
        });
    });
    QVERIFY(duringDownload);
    // The report went on as if nothing had been pressed.
    QVERIFY(report->isVisible());
    QCOMPARE(report->cardPanel->currentWidget(), report->cardTable);
    QCOMPARE(m_prompts->questionsAsked.size(), 1);
    QVERIFY(m_prompts->messages.isEmpty());
    QCOMPARE(report->clientDataSet()->size(), 1);
    QCOMPARE(storedBalance(), 100 - 2);
    // Afterwards the back action closes the window again.
    report->actionBack->trigger();
    // The lock has to end with the download, or the user could not leave the report.
    QVERIFY(!report->isVisible());
}

// --- result sheets --------------------------------------------------------------

void TestReport::everySheetShowsItsOwnAnswers()
{
    // The interface is Turkish while the sheet's language starts at 0. Opening a sheet has to
    // bring the sheet's language in line with the interface.
    setLanguageIndex(int(Language::Turkish));
    resultLanguageIndex = 0;
    makeExam(100, makeProject(2, 2, false));
    // 255 characters, to show that the name passes through database, table and sheet without being
    // cut.
    const QString longInitials = QString(255, QLatin1Char('N'));
    // Indexed by row. The three lists differ in length and in the questions they answer, so a
    // sheet that shows another row's answers is noticed.
    const AnswerList answers[] = {
        {{questionGuid(1, 1), RightAnswer},
         {questionGuid(1, 2), WrongAnswer},
         {questionGuid(2, 1), RightAnswer},
         {questionGuid(2, 2), RightAnswer}},
        {{questionGuid(2, 2), WrongAnswer}},
        {{questionGuid(1, 2), RightAnswer}, {questionGuid(2, 1), WrongAnswer}}};
    const QList<qint64> ids{
        addParticipation({QStringLiteral("Ann"), "f", binaryPackage({}, answers[0])}),
        addParticipation({longInitials, "F", jsonPackage({}, answers[1])}),
        addParticipation({QStringLiteral("Cem"), "f", binaryPackage({}, answers[2])})};
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport(ids);
    QCOMPARE(report->clientDataSet()->size(), 3);
    // The window has one project for all its sheets. Opening a sheet puts that row's answers into
    // it, and the surface paints the same object throughout.
    ExamProject& project = *report->m_downloadProject;
    QTableView& grid = *report->resultTableView;

    // Not in table order. The row with one answer comes last, after rows with four and two, so
    // answers left over from an earlier sheet would show up in questions that it left open.
    for (int row : {0, 2, 1}) {
        const QModelIndex cell =
            report->clientDataSet()->index(row, int(ResultTable::FixedField::Login));
        // visualRect() is in viewport coordinates, so the cell is scrolled into view before its
        // centre is clicked.
        grid.scrollTo(cell);
        // A double-click is a click followed by the double-click event.
        const QPoint centre = grid.visualRect(cell).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(report->cardPanel->currentWidget(), report->cardResult);
        QCOMPARE(mainSurface->paintType(), SurfacePaintType::ShowResult);
        QCOMPARE(mainSurface->paintObject().as<ExamProject>(), &project);
        QCOMPARE(mainSurface->parentWidget(), report->panelResult);
        QCOMPARE(resultLanguageIndex, int(Language::Turkish));
        checkSheetPanel(*report);

        // The header is filled from the table's row, with the times turned from text into date and
        // time.
        QCOMPARE(project.resultHeader.organizer, m_login);
        QCOMPARE(project.resultHeader.examiner,
                 report->clientDataSet()->value(row, QStringLiteral("Initials")).toString());
        QCOMPARE(project.resultHeader.startDateTime, QDateTime(QDate(2024, 5, 6), QTime(9, 30)));
        QCOMPARE(project.resultHeader.finishDateTime,
                 QDateTime(QDate(2024, 5, 6), QTime(10, 45, 15)));
        for (int s = 1; s <= 2; ++s)
            for (int q = 1; q <= 2; ++q) {
                // Stays empty for a question that the row did not answer, and the project must
                // then hold no answer either.
                QString expected;
                for (const auto& [guid, answer] : answers[row])
                    if (guid == questionGuid(s, q))
                        expected = answer;
                // Subjects and questions count from 1 in the GUIDs and from 0 in the tree.
                const auto* question =
                    project.nodes[s - 1]->asContainer()->nodes[q - 1]->asQuestion();
                QCOMPARE(question->examinerAnswer(), expected);
            }
        report->actionBackToTable->trigger();
        QCOMPARE(report->cardPanel->currentWidget(), report->cardTable);
    }
    // The sheet follows the window's width.
    report->actionBackToResult->trigger();
    QCOMPARE(report->cardPanel->currentWidget(), report->cardResult);
    // Halving the window has to make the panel narrower and, through checkSheetPanel(), adapt its
    // height to the new width. A height kept from before would cut the sheet or leave a gap.
    const int wide = report->panelResult->width();
    report->resize(report->width() / 2, report->height());
    QVERIFY(report->panelResult->width() < wide);
    checkSheetPanel(*report);

    // Names longer than any fixed width come through whole.
    QCOMPARE(report->clientDataSet()->value(1, QStringLiteral("Initials")).toString(),
             longInitials);

    report->actionBack->trigger();
    QVERIFY(!report->isVisible());
}

// --- exports and printing through the window's actions ----------------------------

std::unique_ptr<ReportWindow> TestReport::openExportReport(const QStringList& identities)
{
    makeExam(100, makeProject(2, 2, false));
    const QStringList initials{"Ann", "Bob", "Cem"};
    QList<qint64> ids;
    // Ann and Cem answer the first question rightly and Bob wrongly; the other three stay open.
    // value() gives an empty text beyond the end of the list, so missing identities are stored as
    // NULL.
    for (int i = 0; i < 3; ++i)
        ids.append(addParticipation(
            {initials[i], "f",
             binaryPackage({}, {{questionGuid(1, 1), i == 1 ? WrongAnswer : RightAnswer}}),
             identities.value(i)}));
    m_prompts->answers = {Prompts::Answer::Yes};
    auto report = openReport(ids);
    // A warning and not a check, because the QtTest macros return without a value and this
    // function has to return the window.
    if (report->clientDataSet()->size() != 3)
        qWarning("the report did not load");
    // Declines printing without opening a dialog, which would wait for a user. Tests that print
    // put their own function here.
    report->pickers.printDialog = [](QPrinter&) { return false; };
    return report;
}

void TestReport::exportsOfEveryRowAndOfTheCurrentRow()
{
    auto report = openExportReport({"A1", "B2", "C3"});
    QTemporaryDir folder;
    const auto path = [&folder](const char* name) { return folder.filePath(QLatin1String(name)); };
    // The organiser looks at Bob's sheet.
    report->resultTableView->setCurrentIndex(report->clientDataSet()->index(1, 1));

    // The names are handed out in the order of the file dialogs, so this list has to follow the
    // order of the triggers below: JSON, XML, workbook, then the page. Some names carry no
    // extension, and one has the wrong one.
    m_prompts->fileNames = {path("all"), path("bob.json"),  path("all.xml"),
                            path("bob"), path("table.txt"), path("bob-page")};
    report->actionJsonAll->trigger();
    report->actionResultJson->trigger();
    report->actionXmlAll->trigger();
    report->actionResultXml->trigger();
    report->actionToExcel->trigger();
    report->actionResultToHtml->trigger();
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->messages.join('\n')));

    // The dialogs' default extensions; the workbook's is forced.
    const QStringList written = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(written, (QStringList{"all.json", "all.xml", "bob-page.html", "bob.json", "bob.xml",
                                   "table.xlsx"}));
    // Three bytes stand before the JSON text and are passed over before it is parsed.
    const QJsonDocument all = QJsonDocument::fromJson(readFile(path("all.json")).mid(3));
    const QJsonArray records = all["Records"].toArray();
    QCOMPARE(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(records[i]["RecordNumber"].toInt(), i + 1);
        QCOMPARE(records[i]["Examiner"].toString(), (QStringList{"Ann", "Bob", "Cem"}[i]));
        QCOMPARE(records[i]["Organizer"].toString(), m_login);
        // Bob, at index 1, has no right answer; the other two have one.
        QCOMPARE(records[i]["CorrectCount"].toInt(), i == 1 ? 0 : 1);
        QCOMPARE(records[i]["FinishDateTime"].toString(), QStringLiteral("2024-05-06 10:45:15"));
    }
    const QJsonDocument bob = QJsonDocument::fromJson(readFile(path("bob.json")).mid(3));
    QCOMPARE(bob["Records"].toArray().size(), 1);
    // A single export numbers its record from 1, although Bob is the second row of the table.
    QCOMPARE(bob["Records"][0]["RecordNumber"].toInt(), 1);
    QCOMPARE(bob["Records"][0]["Examiner"].toString(), QStringLiteral("Bob"));
    QCOMPARE(bob["Records"][0]["InCorrectCount"].toInt(), 1);
    const QString bobXml = QString::fromUtf8(readFile(path("bob.xml")));
    QVERIFY(bobXml.contains(QStringLiteral("<Record Number=\"1\">\n    <Organizer>")));
    QVERIFY(bobXml.contains(QStringLiteral("<Examiner>Bob</Examiner>")));
    QCOMPARE(QString::fromUtf8(readFile(path("all.xml"))).count(QStringLiteral("<Record ")), 3);
    QVERIFY(QString::fromUtf8(readFile(path("bob-page.html")))
                .contains(QStringLiteral("<span>Bob</span>")));

    // After the batches the project holds the current row's participation again.
    ExamProject& project = *report->m_downloadProject;
    // An export of all rows puts one row after another into the shared project. If the last one
    // stayed there, the open sheet would show Cem's answers under Bob's row.
    QCOMPARE(project.resultHeader.examiner, QStringLiteral("Bob"));
    QCOMPARE(project.inCorrectCount(), 1);
    QVERIFY(report->resultTableView->isEnabled());
}

// Each kind of export remembers the folder it saved in, and its dialog
// offers the exam's name there; a folder export remembers its own folder,
// its dialog captioned in the chosen language. Print to File offers the
// exam's name where the report's exports go.
void TestReport::exportDialogsStartWhereTheLastOfTheirKindSaved()
{
    // The user settings are shared by the whole run, so folders remembered from earlier tests are
    // cleared first.
    for (const UserSettingName& kind :
         {UserSettingNames::LastWorkbookExportPath, UserSettingNames::LastPictureExportPath,
          UserSettingNames::LastHtmlExportPath, UserSettingNames::LastJsonExportPath,
          UserSettingNames::LastXmlExportPath, UserSettingNames::LastFolderExportPath})
        userSettings->setLastExportPath(kind, QString());
    auto report = openExportReport({"D4", "E5", "F6"});
    // A colon cannot stand in file names on some systems; the names offered below have an
    // underscore in its place.
    report->m_downloadProject->setName(QStringLiteral("Final exam: June"));
    report->pickers.exportNaming = [] { return 0; };
    QStringList printFiles;
    // Notes the file name that the printer was given and then declines, so nothing is printed.
    report->pickers.printDialog = [&printFiles](QPrinter& printer) {
        printFiles << printer.outputFileName();
        return false;
    };
    QTemporaryDir first;
    QTemporaryDir second;
    // Before the first export of a kind: the documents folder, not the
    // working folder where the program is installed.
    QTemporaryDir documents;
    // Puts a temporary folder in the place of the documents folder for this test.
    const DocumentsFolder documentsFolder(documents.path());
    // No export has been saved yet, so Print to File offers the documents folder.
    report->actionPrintResult->trigger();
    // In the order of the dialogs: two JSON files in different folders, an XML dialog that is
    // cancelled, a folder, and a folder dialog that is cancelled. An empty name stands for
    // cancelling.
    m_prompts->fileNames = {first.filePath(QStringLiteral("one.json")),
                            second.filePath(QStringLiteral("two.json")), QString(), second.path(),
                            QString()};
    // Starts the record afresh, so that it holds exactly the five dialogs opened below.
    m_prompts->fileDialogStarts.clear();
    report->actionResultJson->trigger();
    report->actionJsonAll->trigger();
    report->actionResultXml->trigger();
    // The language changes between dialogs while the window stays open, so the caption has to be
    // made when the dialog opens.
    setLanguageIndex(3);
    report->actionResultToHtmlAll->trigger();
    report->actionResultToHtmlAll->trigger();
    setLanguageIndex(0);
    report->actionPrintAll->trigger();

    // The second JSON dialog starts where the first one saved, while XML still starts in the
    // documents folder: one kind does not move the other. The folder export begins there too and
    // then offers the folder chosen before.
    QCOMPARE(m_prompts->fileDialogStarts,
             (QStringList{documents.filePath(QStringLiteral("Final exam_ June.json")),
                          first.filePath(QStringLiteral("Final exam_ June.json")),
                          documents.filePath(QStringLiteral("Final exam_ June.xml")),
                          documents.path(), second.path()}));
    // The first three captions belong to the file dialogs; the two folder dialogs after them must
    // be in Turkish.
    QCOMPARE(m_prompts->fileDialogCaptions.mid(3),
             QStringList(2, messageText(msg::SelectExportFolder, Language::Turkish)));
    QCOMPARE(userSettings->lastExportPath(UserSettingNames::LastJsonExportPath), second.path());
    // A cancelled dialog must not be remembered.
    QVERIFY(userSettings->lastExportPath(UserSettingNames::LastXmlExportPath).isEmpty());
    // After the exports, Print to File follows them into the second folder, where the latest ones
    // were saved.
    QCOMPARE(printFiles, (QStringList{documents.filePath(QStringLiteral("Final exam_ June.pdf")),
                                      second.filePath(QStringLiteral("Final exam_ June.pdf"))}));
}

void TestReport::picturesNamedByExamineeStayInTheFolder_data()
{
    QTest::addColumn<bool>("isPng");
    QTest::addColumn<int>("naming");
    QTest::addColumn<QStringList>("identities");
    QTest::addColumn<QStringList>("files");
    // Dots at the start and slashes become underscores: "../x" gives ___x and "a/b" gives a_b. The
    // empty number falls back to the row's place, 3. The names are listed sorted, not by row.
    QTest::newRow("png, hostile registration numbers")
        << true << 0 << QStringList{"../x", "a/b", ""}
        << QStringList{"3.png", "___x.png", "a_b.png"};
    // Naming 0 uses the registration number, 1 the row's place and 2 the initials, so the slashes
    // in these numbers do not matter.
    QTest::newRow("jpeg, numbers")
        << false << 1 << QStringList{"j/1", "j/2", "j/3"} << QStringList{"1.jpg", "2.jpg", "3.jpg"};
    QTest::newRow("html, initials") << true << 2 << QStringList{"1", "2", "3"}
                                    << QStringList{"Ann.html", "Bob.html", "Cem.html"};
    // Control characters are replaced too: \x7f alone becomes a single underscore, and the tab at
    // the end of "w\t" becomes one as well.
    QTest::newRow("jpeg, control characters") << false << 0 << QStringList{"\x01q", "\x7f", "w\t"}
                                              << QStringList{"_.jpg", "_q.jpg", "w_.jpg"};
}

void TestReport::picturesNamedByExamineeStayInTheFolder()
{
    QFETCH(bool, isPng);
    QFETCH(int, naming);
    QFETCH(QStringList, identities);
    QFETCH(QStringList, files);
    auto report = openExportReport(identities);
    QTemporaryDir root;
    // The export goes one level below the temporary folder. A name that climbed out with ".."
    // would land beside "out", where the check of the root would find it.
    const QString folder = root.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    int widthAsked = 0;
    report->pickers.exportNaming = [naming] { return naming; };
    // Records the width that the picker offers and answers with another one, which the pictures
    // must then have.
    report->pickers.imageWidth = [&widthAsked](int width) {
        widthAsked = width;
        return 600;
    };
    report->pickers.imageQuality = [](int) { return 70; };
    m_prompts->fileNames = {folder};
    const bool html = files.first().endsWith(QStringLiteral(".html"));
    (html    ? report->actionResultToHtmlAll
     : isPng ? report->actionPngAll
             : report->actionJpgAll)
        ->trigger();
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->messages.join('\n')));

    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), files);
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"out"});
    // One step for each of the three rows.
    QCOMPARE(report->progressBar->maximum(), 3);
    if (html)
        return;
    // The width offered is the one in the user settings, 1024 at this point.
    QCOMPARE(widthAsked, 1024);
    for (const QString& file : files)
        QCOMPARE(QImage(QDir(folder).filePath(file)).width(), 600);
    QCOMPARE(userSettings->exportedResultImagesWidth(), 600);
    if (!isPng)
        QCOMPARE(userSettings->exportedResultImagesQuality(), 70);
    // Put back because the next data row expects to be offered 1024 again.
    userSettings->setExportedResultImagesWidth(1024);
}

void TestReport::cancelledPickersEndBeforeAnyDialog_data()
{
    QTest::addColumn<int>("naming");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("quality");
    // -1 is a picker closed without a choice. Each row cancels a different one of the three, with
    // usable values for the others.
    QTest::newRow("naming") << -1 << 800 << 80;
    QTest::newRow("width") << 1 << -1 << 80;
    QTest::newRow("quality") << 1 << 800 << -1;
}

void TestReport::cancelledPickersEndBeforeAnyDialog()
{
    QFETCH(int, naming);
    QFETCH(int, width);
    QFETCH(int, quality);
    auto report = openExportReport({});
    report->pickers.exportNaming = [naming] { return naming; };
    report->pickers.imageWidth = [width](int) { return width; };
    report->pickers.imageQuality = [quality](int) { return quality; };
    // A dialog that was opened would take this name off the list, so the size checked below shows
    // whether one was asked for.
    m_prompts->fileNames = {QStringLiteral("/nonexistent/never-asked")};
    report->actionJpgAll->trigger();
    // The single picture asks no naming.
    if (naming != -1)
        report->actionResultJpg->trigger();
    QCOMPARE(m_prompts->fileNames.size(), 1);
    QVERIFY(m_prompts->messages.isEmpty());
}

// Prints the sheets one by one and then all in one job, and compares the numbers of pages, which
// do not depend on how long a single sheet is.
void TestReport::printAllGivesOnePagePerRow()
{
    auto report = openExportReport({});
    QTemporaryDir folder;
    QString pdf;
    // Reads the file name when the dialog is asked for, so a test step sets it just before it
    // triggers printing.
    report->pickers.printDialog = [&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    const auto pages = [&pdf] { return pdfPageCount(pdf); };
    // Each sheet alone, as the result card prints it.
    int sheetPages = 0;
    for (int row = 0; row < 3; ++row) {
        const QModelIndex cell = report->clientDataSet()->index(row, 1);
        report->resultTableView->setCurrentIndex(cell);
        // Emitted directly: the grid's reaction is wanted here, not the mouse handling that
        // everySheetShowsItsOwnAnswers() covers.
        emit report->resultTableView->doubleClicked(cell);
        pdf = folder.filePath(QStringLiteral("row%1.pdf").arg(row));
        report->actionPrintResult->trigger();
        QVERIFY(pages() >= 1);
        sheetPages += pages();
    }
    report->actionBackToTable->trigger();
    // Bob becomes the current row before the batch, so the last check can tell whether the project
    // was given back to him or left with Cem.
    report->resultTableView->setCurrentIndex(report->clientDataSet()->index(1, 1));

    pdf = folder.filePath(QStringLiteral("all.pdf"));
    report->actionPrintAll->trigger();
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->messages.join('\n')));
    // One job; every sheet starts on a page of its own.
    QCOMPARE(pages(), sheetPages);
    QCOMPARE(report->cardPanel->currentWidget(), report->cardTable);
    QCOMPARE(report->m_downloadProject->resultHeader.examiner, QStringLiteral("Bob"));
}

void TestReport::gridPrintPreview()
{
    auto report = openExportReport({});
    report->m_downloadProject->setName(QStringLiteral("Term 1"));
    QTemporaryDir exports;
    userSettings->setLastExportPath(UserSettingNames::LastWorkbookExportPath, exports.path());
    int pages = 0;
    QString title;
    QString printFile;
    // Starts as the opposite of what is expected, so the check fails if the preview was not read.
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // The preview is modal and trigger() does not return until it closes, so a timer has to look
    // into it. A std::function can name itself and so start the timer again.
    std::function<void()> whenShown = [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        // The dialog may not be active yet at the first look, so it is tried again every 10 ms.
        if (!preview) {
            QTimer::singleShot(10, whenShown);
            return;
        }
        title = preview->windowTitle();
        pages = preview->findChild<QPrintPreviewWidget*>()->pageCount();
        orientation = preview->printer()->pageLayout().orientation();
        // What its print button's dialog offers Print to File.
        printFile = preview->printer()->outputFileName();
        // Closes the preview, which lets trigger() return and the checks run.
        preview->reject();
    };
    QTimer::singleShot(0, whenShown);
    report->actionPrint->trigger();
    QCOMPARE(title, QStringLiteral("Report"));
    QCOMPARE(pages, 1);
    QCOMPARE(orientation, QPageLayout::Landscape);
    // The name comes from the exam and the folder from the last export, a workbook here, with the
    // extension pdf.
    QCOMPARE(printFile, exports.filePath(QStringLiteral("Term 1.pdf")));
}

void TestReport::failuresAreReported()
{
    auto report = openExportReport({});
    QTemporaryDir folder;
    // A folder stands where Bob's page would go: only his page fails, and
    // the other rows are still written.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Bob.html")));
    // Pages are named by initials, so Bob's page would be Bob.html, the name that the folder has
    // taken.
    report->pickers.exportNaming = [] { return 2; };
    // The first name is for the HTML export; the second lies in a folder "gone" that does not
    // exist, so the JSON file cannot be created.
    m_prompts->fileNames = {folder.path(), folder.filePath(QStringLiteral("gone/all.json"))};
    report->actionResultToHtmlAll->trigger();
    QCOMPARE(m_prompts->messages.size(), 1);
    QVERIFY2(m_prompts->messages[0].startsWith(QStringLiteral("Ошибка сохранения HTML: ")) &&
                 m_prompts->messages[0].contains(QStringLiteral("Bob.html")),
             qPrintable(m_prompts->messages[0]));
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("Ann.html"))));
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("Cem.html"))));

    report->actionJsonAll->trigger();
    // The messages add up over the test: one each for the page, the JSON file and the print job.
    QCOMPARE(m_prompts->messages.size(), 2);
    QVERIFY2(m_prompts->messages[1].startsWith(QStringLiteral("JSON saving error: ")),
             qPrintable(m_prompts->messages[1]));

    // A job that cannot start: nothing printed, the failure shown.
    report->pickers.printDialog = [&folder](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(QStringLiteral("gone/all.pdf")));
        return true;
    };
    report->actionPrintAll->trigger();
    QCOMPARE(m_prompts->messages.size(), 3);
    QVERIFY2(m_prompts->messages[2].startsWith(QStringLiteral("Printing error: ")),
             qPrintable(m_prompts->messages[2]));
    // After three failures the table is in front again and can be used.
    QCOMPARE(report->cardPanel->currentWidget(), report->cardTable);
    QVERIFY(report->resultTableView->isEnabled());
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
