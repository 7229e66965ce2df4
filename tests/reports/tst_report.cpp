#include "CompactAnswers.h"
#include "CuttingProxy.h"
#include "ExamTree.h"
#include "LKCryptorEngine.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "ResultTable.h"
#include "ResultTranslate.h"
#include "ServiceEnv.h"
#include "TestDatabase.h"
#include "TranslateForm.h"
#include "UnitDataModule.h"
#include "UnitFMX_Form.h"
#include "UnitReport.h"
#include "UnitWait.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTcpServer>
#include <QtTest>
#include <zlib.h>

#include <cmath>
#include <functional>

namespace {

// --- answer packages, made with zlib by hand ---------------------------------

QByteArray Deflate(const QByteArray& raw)
{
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
QByteArray GuidBytes(const QUuid& guid)
{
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

const QUuid PropertiesGuid(QStringLiteral("{0F0E0D0C-0B0A-0908-0706-050403020100}"));

using TAnswerList = QList<std::pair<QUuid, QString>>;

// Binary form: list start (1), per entry the GUID and a short string (tag 6,
// length byte, ASCII), list end (0).
QByteArray BinaryPackage(const QString& choices, const TAnswerList& answers)
{
    QByteArray raw(1, '\x01');
    const auto entry = [&raw](const QUuid& guid, const QString& text) {
        const QByteArray ascii = text.toLatin1();
        raw += GuidBytes(guid) + '\x06' + char(ascii.size()) + ascii;
    };
    entry(PropertiesGuid, choices);
    for (const auto& [guid, answer] : answers)
        entry(guid, answer);
    raw.append('\0');
    return Deflate(raw);
}

QByteArray JsonPackage(const QString& choices, const TAnswerList& answers)
{
    const auto entry = [](const QUuid& guid, const QString& text) {
        return QStringLiteral(R"({"guid":"%1","answer":"%2"})")
            .arg(guid.toString(QUuid::WithoutBraces), text);
    };
    QStringList items;
    for (const auto& [guid, answer] : answers)
        items << entry(guid, answer);
    return Deflate(QStringLiteral(R"({"properties":%1,"answers":[%2]})")
                       .arg(entry(PropertiesGuid, choices), items.join(QLatin1Char(',')))
                       .toUtf8());
}

// --- the project -------------------------------------------------------------

QUuid QuestionGuid(int subject, int question)
{
    return QUuid(QStringLiteral("{11111111-2222-3333-4444-5555555%1%2}")
                     .arg(subject, 3, 10, QLatin1Char('0'))
                     .arg(question, 2, 10, QLatin1Char('0')));
}

const QString RightAnswer = QStringLiteral("A    ");
const QString WrongAnswer = QStringLiteral("B    ");

// Subjects "Subject A", "Subject B", ...; every question's key is A of five.
std::unique_ptr<TExamTreeBase> MakeProject(int subjects, int questions, bool withProperties)
{
    auto project = std::make_unique<TExamTreeBase>(true);
    for (int s = 1; s <= subjects; ++s) {
        auto* subject = project->AddNew<TExamContainer>();
        subject->SetName(QStringLiteral("Subject %1").arg(QChar(u'A' + s - 1)));
        for (int q = 1; q <= questions; ++q) {
            auto* question = subject->AddNew<TExamDocument>();
            question->SetGUID(QuestionGuid(s, q));
            question->SetName(QString::number(q));
            question->SetQuestionType(qtChoice);
            question->SetAnswerType(atAlphabet);
            question->SetAnswer(RightAnswer);
        }
    }
    if (withProperties) {
        auto* city = project->ExamProperties()->Values.Add(
            std::make_unique<TExamProperty>(QStringLiteral("City")));
        city->Strings = {QStringLiteral("Baku"), QStringLiteral("Ganja"),
                         QStringLiteral("Sumqayit")};
        auto* shift = project->ExamProperties()->Values.Add(
            std::make_unique<TExamProperty>(QStringLiteral("Shift")));
        shift->Strings = {QStringLiteral("Morning"), QStringLiteral("Evening")};
    }
    return project;
}

// Prompts that can act while the consent question is on screen, as another
// program or a failing server would meanwhile.
class TReportPrompts : public TScriptedPrompts
{
public:
    Answer Question(const QString& text, Buttons buttons) override
    {
        if (WhileAsking)
            WhileAsking();
        return TScriptedPrompts::Question(text, buttons);
    }
    std::function<void()> WhileAsking;
};

// What a participation looks like in the database.
struct TParticipation
{
    QString Initials;
    QString State = QStringLiteral("f");
    QByteArray Package;
};

// The sheet's panel is as wide as its scroll box and as high as the sheet
// needs at that width.
void CheckSheetPanel(TFormReport& report)
{
    const QWidget& panel = *report.PanelResult;
    QCOMPARE(panel.width(), report.ScrollBoxResult->viewport()->width());
    const float needed = FMXForm->GetResultHeight(*FMXForm, QRectF(0, 0, panel.width(), 1));
    QVERIFY(needed > 100);
    QCOMPARE(panel.height(), int(std::nearbyint(needed)));
    QCOMPARE(FMXForm->size(), panel.size());
}

} // namespace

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
    void serverLostWhileLoading_data();
    void serverLostWhileLoading();
    void failedChargeClosesWithoutResults();
    void missingProjectClosesOnlyTheReport();
    void everySheetShowsItsOwnAnswers();

private:
    // A new account with the balance, an exam of it with the project on the
    // FTP store, and a group for its students.
    void MakeExam(qint32 balance, std::unique_ptr<TExamTreeBase> project, bool upload = true);
    qint64 AddParticipation(const TParticipation& participation);
    // Opens the report the way the exam manager does, for finished
    // participations, and shows it.
    std::unique_ptr<TFormReport> OpenReport(const QList<qint64>& finished);
    void InstallSettings(quint16 sqlPort = 0);
    qint32 Balance() const;

    std::unique_ptr<TTestDatabase> fDb;
    QHash<QString, QString> fFtp;
    QString fFtpBase;
    std::unique_ptr<TReportPrompts> fPrompts;
    std::unique_ptr<TPromptsGuard> fPromptsGuard;

    qint64 fCID = 0;
    qint64 fEID = 0;
    qint64 fGID = 0;
    QString fLogin;
    std::unique_ptr<TExamTreeBase> fProject;
};

void TestReport::initTestCase()
{
    fDb = std::make_unique<TTestDatabase>();
    if (!fDb->Problem().isEmpty())
        QSKIP(qPrintable(fDb->Problem()));
    fFtp = ReadServiceEnv(QStringLiteral("ftp"));
    if (fFtp.isEmpty())
        QSKIP("The FTP fixture did not run");
    fFtpBase = TTestDatabase::UniqueName(QStringLiteral("report"));
    QVERIFY(QDir(fFtp.value(QStringLiteral("FTP_ROOT"))).mkpath(fFtpBase + "/TQ_EXAMS"));
    InstallSettings();
    DataModuleMain = new TDataModuleMain;
    FMXForm = new TFMXForm;
}

void TestReport::cleanupTestCase()
{
    delete FMXForm;
    delete DataModuleMain;
    DataModuleMain = nullptr;
    fDb.reset();
}

void TestReport::init()
{
    InstallSettings();
    fPrompts = std::make_unique<TReportPrompts>();
    fPromptsGuard = std::make_unique<TPromptsGuard>(*fPrompts);
}

void TestReport::cleanup()
{
    fPromptsGuard.reset();
    fPrompts.reset();
    SetLanguageIndex(0);
    DataModuleMain->Disconnect();
}

void TestReport::InstallSettings(quint16 sqlPort)
{
    fDb->InstallSettings();
    auto add = [](const QString& key, TLKCryptorParamType type) -> TLKCryptorParam& {
        return SettingsEngine->Params.AddOrSetValue(key, std::make_unique<TLKCryptorParam>(type));
    };
    add(QStringLiteral("FTP_Host"), cptString)
        .SetStringParam(fFtp.value(QStringLiteral("FTP_HOST")));
    add(QStringLiteral("FTP_Port"), cptUInt16)
        .SetUInt16Param(fFtp.value(QStringLiteral("FTP_PORT")).toUShort());
    add(QStringLiteral("FTP_Username"), cptString)
        .SetStringParam(fFtp.value(QStringLiteral("FTP_USER")));
    add(QStringLiteral("FTP_Password"), cptString)
        .SetStringParam(fFtp.value(QStringLiteral("FTP_PASSWORD")));
    add(QStringLiteral("Ftp_Path"), cptString).SetStringParam(fFtpBase);
    if (sqlPort != 0)
        SettingsEngine->Params[QStringLiteral("SQL_Port")].SetUInt16Param(sqlPort);
}

void TestReport::MakeExam(qint32 balance, std::unique_ptr<TExamTreeBase> project, bool upload)
{
    fLogin = TTestDatabase::UniqueName(QStringLiteral("org"));
    fCID = fDb->AddClient(fLogin, balance);
    fEID = fDb->Exec(QStringLiteral("insert into TQ_Exams(CID, Exam, Active) values (:c, :e, 'Y')"),
                     {{QStringLiteral(":c"), fCID},
                      {QStringLiteral(":e"), TTestDatabase::UniqueName(QStringLiteral("exam"))}});
    fGID = fDb->Exec(
        QStringLiteral("insert into TQ_Groups(CID, `Group`) values (:c, :g)"),
        {{QStringLiteral(":c"), fCID}, {QStringLiteral(":g"), QStringLiteral("Group 7")}});
    fProject = std::move(project);
    if (!upload)
        return;
    QFile file(QStringLiteral("%1/%2/TQ_EXAMS/%3_%4")
                   .arg(fFtp.value(QStringLiteral("FTP_ROOT")), fFtpBase)
                   .arg(fCID)
                   .arg(fEID));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fProject->SaveToStreamZip());
}

qint64 TestReport::AddParticipation(const TParticipation& p)
{
    const qint64 sid =
        fDb->Exec(QStringLiteral("insert into TQ_Students(GID, Initials, Tel, `Identity`) "
                                 "values (:g, :i, '555-01', :k)"),
                  {{QStringLiteral(":g"), fGID},
                   {QStringLiteral(":i"), p.Initials},
                   {QStringLiteral(":k"), TTestDatabase::UniqueName(QStringLiteral("id"))}});
    return fDb->Exec(
        QStringLiteral("insert into TQ_Examiners(CID, EID, SID, StartDateTime, FinishDateTime, "
                       "Answers, `State`) values (:c, :e, :s, '2024-05-06 09:30:00', "
                       "'2024-05-06 10:45:15', :a, :st)"),
        {{QStringLiteral(":c"), fCID},
         {QStringLiteral(":e"), fEID},
         {QStringLiteral(":s"), sid},
         {QStringLiteral(":a"), p.Package},
         {QStringLiteral(":st"), p.State}});
}

std::unique_ptr<TFormReport> TestReport::OpenReport(const QList<qint64>& finished)
{
    auto report = std::make_unique<TFormReport>();
    TranslateForm(*report);
    report->fCID = fCID;
    report->fEID = fEID;
    report->Selections = finished;
    report->fFinishedExaminersCount = qint32(finished.size());
    report->show();
    return report;
}

qint32 TestReport::Balance() const
{
    return fDb
        ->Scalar(QStringLiteral("select Balance from TQ_Clients where ID = :id"),
                 {{QStringLiteral(":id"), fCID}})
        .toInt();
}

// --- price and consent ---------------------------------------------------------

void TestReport::balanceAgainstPrice_data()
{
    QTest::addColumn<qint32>("balance");
    QTest::addColumn<bool>("proceeds");
    // Two participations of a six-question project cost 12.
    QTest::newRow("below") << 11 << false;
    QTest::newRow("equal") << 12 << true;
    QTest::newRow("above") << 20 << true;
}

void TestReport::balanceAgainstPrice()
{
    QFETCH(qint32, balance);
    QFETCH(bool, proceeds);
    MakeExam(balance, MakeProject(2, 3, false));
    const QList<qint64> ids{
        AddParticipation({QStringLiteral("Ann"), QStringLiteral("f"), BinaryPackage({}, {})}),
        AddParticipation({QStringLiteral("Bob"), QStringLiteral("f"), BinaryPackage({}, {})})};
    fPrompts->Answers = {TPrompts::Answer::Yes};
    auto report = OpenReport(ids);

    if (!proceeds) {
        QCOMPARE(fPrompts->Messages, QStringList{MessageText(msg::NotEnoughBalance)});
        QVERIFY(fPrompts->QuestionsAsked.isEmpty());
        QTRY_VERIFY(!report->isVisible());
        QCOMPARE(report->result(), int(QDialog::Rejected));
        QVERIFY(!report->ClientDataSet());
        QCOMPARE(Balance(), balance);
        return;
    }
    QCOMPARE(fPrompts->QuestionsAsked,
             QStringList{MessageText(msg::ConfirmReportCharge, {6, 2, 6, 2, 12})});
    QVERIFY(fPrompts->Messages.isEmpty());
    QCOMPARE(report->ClientDataSet()->RowCount(), 2);
    QCOMPARE(report->cxGridDBTableView->model(), report->ClientDataSet());
    QCOMPARE(Balance(), balance - 12);
    QCOMPARE(fDb->Scalar(QStringLiteral("select concat(Kind, `Change`) from TQ_balance_history "
                                        "where CID = :c"),
                         {{QStringLiteral(":c"), fCID}})
                 .toString(),
             QStringLiteral("d-12"));
    QVERIFY(report->isVisible());
}

void TestReport::consentRefused()
{
    MakeExam(100, MakeProject(1, 2, false));
    const qint64 id =
        AddParticipation({QStringLiteral("Ann"), QStringLiteral("f"), QByteArray("not read")});
    fPrompts->Answers = {TPrompts::Answer::No};
    auto report = OpenReport({id});
    QCOMPARE(fPrompts->QuestionsAsked.size(), 1);
    QTRY_VERIFY(!report->isVisible());
    QCOMPARE(report->result(), int(QDialog::Rejected));
    // The package is never read: it would not decode.
    QVERIFY(fPrompts->Messages.isEmpty());
    QVERIFY(!report->ClientDataSet());
    QCOMPARE(Balance(), 100);
}

// --- loading -----------------------------------------------------------------------

void TestReport::binaryAndJsonPackagesInOneReport()
{
    MakeExam(100, MakeProject(2, 3, true));
    const qint64 binary = AddParticipation(
        {QStringLiteral("Ann"), QStringLiteral("f"),
         BinaryPackage(QStringLiteral("1,0"), {{QuestionGuid(1, 1), RightAnswer},
                                               {QuestionGuid(1, 2), WrongAnswer},
                                               {QuestionGuid(2, 3), RightAnswer}})});
    const qint64 json =
        AddParticipation({QStringLiteral("Bob"), QStringLiteral("F"),
                          JsonPackage(QStringLiteral("2,1"), {{QuestionGuid(2, 1), RightAnswer},
                                                              {QuestionGuid(2, 2), RightAnswer},
                                                              {QuestionGuid(1, 3), WrongAnswer}})});
    fPrompts->Answers = {TPrompts::Answer::Yes};
    auto report = OpenReport({binary, json});
    QVERIFY2(fPrompts->Messages.isEmpty(), qPrintable(fPrompts->Messages.join('\n')));
    const TResultTable& table = *report->ClientDataSet();
    QCOMPARE(table.RowCount(), 2);

    struct TExpected
    {
        qint64 ID;
        QString Initials, City, Shift;
        int Correct, Incorrect, Unanswered;
        int SubjectACorrect, SubjectBCorrect;
    } const expected[] = {{binary, "Ann", "Ganja", "Morning", 2, 1, 3, 1, 1},
                          {json, "Bob", "Sumqayit", "Evening", 2, 1, 3, 0, 2}};
    for (int row = 0; row < 2; ++row) {
        const TExpected& e = expected[row];
        QCOMPARE(table.Value(row, QStringLiteral("ID")).toLongLong(), e.ID);
        QCOMPARE(table.Value(row, QStringLiteral("Login")).toString(), fLogin);
        QCOMPARE(table.Value(row, QStringLiteral("Group")).toString(), QStringLiteral("Group 7"));
        QCOMPARE(table.Value(row, QStringLiteral("Initials")).toString(), e.Initials);
        QCOMPARE(table.Value(row, QStringLiteral("Tel")).toString(), QStringLiteral("555-01"));
        QCOMPARE(table.Value(row, QStringLiteral("StartDateTime")).toString(),
                 QStringLiteral("2024-05-06 09:30:00"));
        QCOMPARE(table.Value(row, QStringLiteral("FinishDateTime")).toString(),
                 QStringLiteral("2024-05-06 10:45:15"));
        QCOMPARE(table.Value(row, QStringLiteral("property0")).toString(), e.City);
        QCOMPARE(table.Value(row, QStringLiteral("property1")).toString(), e.Shift);
        QCOMPARE(table.Value(row, QStringLiteral("Correct")).toInt(), e.Correct);
        QCOMPARE(table.Value(row, QStringLiteral("Incorrect")).toInt(), e.Incorrect);
        QCOMPARE(table.Value(row, QStringLiteral("Unanswered")).toInt(), e.Unanswered);
        QCOMPARE(table.Value(row, QStringLiteral("Score")).toDouble(), double(e.Correct));
        QCOMPARE(table.Value(row, QStringLiteral("Subject1")).toString(),
                 QStringLiteral("Subject A"));
        QCOMPARE(table.Value(row, QStringLiteral("Correct1")).toInt(), e.SubjectACorrect);
        QCOMPARE(table.Value(row, QStringLiteral("Correct2")).toInt(), e.SubjectBCorrect);
        QCOMPARE(table.Value(row, QStringLiteral("Score2")).toDouble(), double(e.SubjectBCorrect));
        // The stored answers leave out the properties entry.
        QCOMPARE(report->Answers.at(e.ID)->Answers.size(), 3);
    }
    QCOMPARE(Balance(), 100 - 12);
}

void TestReport::propertyChoices_data()
{
    QTest::addColumn<QString>("choices");
    QTest::addColumn<QVariant>("city");
    QTest::addColumn<QVariant>("shift");
    QTest::addColumn<bool>("fails");
    const QVariant none;
    QTest::newRow("hash") << "#" << none << none << false;
    QTest::newRow("hash with text") << "#2,1" << none << none << false;
    QTest::newRow("empty") << "" << none << none << false;
    QTest::newRow("line and none") << "2,-1" << QVariant("Sumqayit") << QVariant("") << false;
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
    MakeExam(100, MakeProject(1, 2, true));
    const qint64 good = AddParticipation(
        {QStringLiteral("Ann"), QStringLiteral("f"), BinaryPackage(QStringLiteral("1,1"), {})});
    const qint64 tested =
        AddParticipation({QStringLiteral("Bob"), QStringLiteral("f"), BinaryPackage(choices, {})});
    fPrompts->Answers = {TPrompts::Answer::Yes};
    auto report = OpenReport({good, tested});
    const TResultTable& table = *report->ClientDataSet();

    if (fails) {
        // The failure is shown; the row before it stays, the grid shows
        // nothing and nothing is charged.
        QCOMPARE(fPrompts->Messages.size(), 1);
        QCOMPARE(table.RowCount(), 1);
        QVERIFY(report->cxGridDBTableView->model() != report->ClientDataSet());
        QVERIFY(report->cxGridDBTableView->isEnabled());
        QVERIFY(report->isVisible());
        QCOMPARE(Balance(), 100);
        return;
    }
    QVERIFY(fPrompts->Messages.isEmpty());
    QCOMPARE(table.RowCount(), 2);
    QCOMPARE(table.Value(0, QStringLiteral("property0")).toString(), QStringLiteral("Ganja"));
    QCOMPARE(table.Value(1, QStringLiteral("property0")), city);
    QCOMPARE(table.Value(1, QStringLiteral("property1")), shift);
    QCOMPARE(Balance(), 100 - 4);
}

void TestReport::threeSubjectsGiveHiddenSubjectFields()
{
    MakeExam(100, MakeProject(3, 2, false));
    const qint64 id = AddParticipation(
        {QStringLiteral("Ann"), QStringLiteral("F"),
         JsonPackage({}, {{QuestionGuid(2, 1), RightAnswer}, {QuestionGuid(3, 2), WrongAnswer}})});
    fPrompts->Answers = {TPrompts::Answer::Yes};
    auto report = OpenReport({id});
    const TResultTable& table = *report->ClientDataSet();

    QStringList names;
    for (const TResultField& field : table.Fields())
        names << field.Name;
    QCOMPARE(names, QString("ID Login Group Initials Tel Identity StartDateTime FinishDateTime "
                            "Correct Incorrect Unanswered Score "
                            "Subject1 Subject2 Subject3 "
                            "Correct1 Incorrect1 Unanswered1 Correct2 Incorrect2 Unanswered2 "
                            "Correct3 Incorrect3 Unanswered3 Score1 Score2 Score3")
                        .split(' '));
    const QTableView& grid = *report->cxGridDBTableView;
    for (int i = 0; i < names.size(); ++i) {
        const bool hidden = i == 0 || i >= 12;
        QVERIFY2(grid.isColumnHidden(i) == hidden, qPrintable(names[i]));
    }
    const struct
    {
        const char* Field;
        QVariant Value;
    } values[] = {{"Subject2", "Subject B"}, {"Correct2", 1},    {"Incorrect2", 0},
                  {"Unanswered2", 1},        {"Score2", 1.0},    {"Subject3", "Subject C"},
                  {"Incorrect3", 1},         {"Unanswered3", 1}, {"Unanswered1", 2},
                  {"Score3", 0.0},           {"Correct", 1},     {"Unanswered", 4}};
    for (const auto& value : values)
        QVERIFY2(table.Value(0, QString::fromLatin1(value.Field)) == value.Value, value.Field);
}

void TestReport::russianCaptions()
{
    SetLanguageIndex(int(TLanguage::Russian));
    MakeExam(100, MakeProject(1, 1, false));
    const qint64 id = AddParticipation({QStringLiteral("Ann"), "f", BinaryPackage({}, {})});
    fPrompts->Answers = {TPrompts::Answer::Yes};
    auto report = OpenReport({id});
    QCOMPARE(report->windowTitle(), MessageText(msg::Report, TLanguage::Russian));
    const TResultTable& table = *report->ClientDataSet();
    // The result columns keep their English field names under Russian labels.
    const struct
    {
        const char* Field;
        QString Label;
    } columns[] = {{"Login", MessageText(msg::Organizer, TLanguage::Russian)},
                   {"Initials", MessageText(msg::Initials, TLanguage::Russian)},
                   {"Correct", QStringLiteral("Правильные")},
                   {"Incorrect", QStringLiteral("Неправильные")},
                   {"Unanswered", QStringLiteral("Без ответа")},
                   {"Score", QStringLiteral("Баллы")}};
    for (const auto& column : columns) {
        const int field = table.FieldIndex(QString::fromLatin1(column.Field));
        QVERIFY2(field >= 0, column.Field);
        QCOMPARE(table.headerData(field, Qt::Horizontal).toString(), column.Label);
    }
    QCOMPARE(table.Fields()[table.FieldIndex("Subject1")].Label,
             MessageText(msg::SubjectColumn, TLanguage::Russian) + "1");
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
    MakeExam(100, MakeProject(1, 4, false));
    QList<qint64> ids;
    if (withFinished)
        ids << AddParticipation({QStringLiteral("Ann"), "f", BinaryPackage({}, {})});
    // Taken back into the exam since it was selected.
    ids << AddParticipation({QStringLiteral("Bob"), "p", BinaryPackage({}, {})});
    // Someone else's participation.
    const qint64 ownCID = fCID;
    MakeExam(0, MakeProject(1, 4, false), false);
    ids << AddParticipation({QStringLiteral("Eve"), "f", BinaryPackage({}, {})});
    fCID = ownCID;
    fEID = fDb->Scalar("select EID from TQ_Examiners where ID = :id", {{":id", ids.first()}})
               .toLongLong();

    fPrompts->Answers = {TPrompts::Answer::Yes};
    auto report = OpenReport(ids);
    // The price stated counts every selected participation ...
    QCOMPARE(fPrompts->QuestionsAsked,
             QStringList{MessageText(msg::ConfirmReportCharge,
                                     {4, ids.size(), 4, ids.size(), 4 * ids.size()})});
    QVERIFY(fPrompts->Messages.isEmpty());
    // ... but only what was delivered is charged.
    const int rows = withFinished ? 1 : 0;
    QCOMPARE(report->ClientDataSet()->RowCount(), rows);
    QCOMPARE(Balance(), 100 - 4 * rows);
    QVERIFY(report->isVisible());

    // A double-click on the table stays on the table when there is no row.
    if (!withFinished) {
        QTest::mouseClick(report->cxGridDBTableView->viewport(), Qt::LeftButton, {},
                          QPoint(20, 10));
        QTest::mouseDClick(report->cxGridDBTableView->viewport(), Qt::LeftButton, {},
                           QPoint(20, 10));
        QCOMPARE(report->CardPanel->currentWidget(), report->CardTable);
    }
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
    MakeExam(100, MakeProject(1, 2, false));
    const qint64 id = AddParticipation({QStringLiteral("Ann"), "f", BinaryPackage({}, {})});
    const quint16 serverPort =
        quint16(ReadServiceEnv(QStringLiteral("mariadb")).value("MARIADB_PORT").toUInt());
    TCuttingProxy proxy(serverPort, QByteArrayLiteral("from TQ_Examiners ee"));
    InstallSettings(proxy.Port());
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    if (cannotConnect)
        fPrompts->WhileAsking = [this, closedPort] { InstallSettings(closedPort); };
    fPrompts->Answers = {TPrompts::Answer::Yes};
    auto report = OpenReport({id});

    QCOMPARE(fPrompts->QuestionsAsked.size(), 1);
    QCOMPARE(fPrompts->Messages.size(), 1);
    if (cannotConnect) {
        QCOMPARE(fPrompts->Messages.first(), MessageText(msg::UnableToConnectToServer));
        QTRY_VERIFY(!report->isVisible());
    } else {
        QVERIFY(proxy.HasCut());
        QVERIFY(report->isVisible());
        QCOMPARE(report->ClientDataSet()->RowCount(), 0);
        QVERIFY(report->cxGridDBTableView->isEnabled());
    }
    QCOMPARE(Balance(), 100);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestReport::failedChargeClosesWithoutResults()
{
    MakeExam(10, MakeProject(1, 2, false));
    const qint64 id = AddParticipation({QStringLiteral("Ann"), "f", BinaryPackage({}, {})});
    // The balance is spent elsewhere while the organiser reads the price.
    fPrompts->WhileAsking = [this] {
        fDb->Exec("update TQ_Clients set Balance = 1 where ID = :id", {{":id", fCID}});
    };
    fPrompts->Answers = {TPrompts::Answer::Yes};
    auto report = OpenReport({id});
    QCOMPARE(fPrompts->Messages, QStringList{MessageText(msg::NotEnoughBalance)});
    QVERIFY(report->cxGridDBTableView->model() != report->ClientDataSet());
    QTRY_VERIFY(!report->isVisible());
    QCOMPARE(report->result(), int(QDialog::Rejected));
    QCOMPARE(Balance(), 1);
    QCOMPARE(fDb->Scalar("select count(*) from TQ_balance_history where CID = :c", {{":c", fCID}})
                 .toInt(),
             0);
}

void TestReport::missingProjectClosesOnlyTheReport()
{
    MakeExam(100, MakeProject(1, 2, false), false);
    const qint64 id = AddParticipation({QStringLiteral("Ann"), "f", BinaryPackage({}, {})});
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    auto report = OpenReport({id});
    QCOMPARE(fPrompts->Messages, QStringList{MessageText(msg::ProjectNotFound)});
    QVERIFY(fPrompts->QuestionsAsked.isEmpty());
    QTRY_VERIFY(!report->isVisible());
    QCOMPARE(report->result(), int(QDialog::Rejected));
    QVERIFY(!FormWait);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The program goes on: no request to end it is pending.
    QCoreApplication::processEvents();
    QCOMPARE(quitting.count(), 0);
    QCOMPARE(Balance(), 100);
}

// --- result sheets --------------------------------------------------------------

void TestReport::everySheetShowsItsOwnAnswers()
{
    SetLanguageIndex(int(TLanguage::Turkish));
    ResultLanguageIndex = 0;
    MakeExam(100, MakeProject(2, 2, false));
    const QString longInitials = QString(255, QLatin1Char('N'));
    const TAnswerList answers[] = {
        {{QuestionGuid(1, 1), RightAnswer},
         {QuestionGuid(1, 2), WrongAnswer},
         {QuestionGuid(2, 1), RightAnswer},
         {QuestionGuid(2, 2), RightAnswer}},
        {{QuestionGuid(2, 2), WrongAnswer}},
        {{QuestionGuid(1, 2), RightAnswer}, {QuestionGuid(2, 1), WrongAnswer}}};
    const QList<qint64> ids{
        AddParticipation({QStringLiteral("Ann"), "f", BinaryPackage({}, answers[0])}),
        AddParticipation({longInitials, "F", JsonPackage({}, answers[1])}),
        AddParticipation({QStringLiteral("Cem"), "f", BinaryPackage({}, answers[2])})};
    fPrompts->Answers = {TPrompts::Answer::Yes};
    auto report = OpenReport(ids);
    QCOMPARE(report->ClientDataSet()->RowCount(), 3);
    TExamTreeBase& project = *report->fDownloadProject;
    QTableView& grid = *report->cxGridDBTableView;

    for (int row : {0, 2, 1}) {
        const QModelIndex cell = report->ClientDataSet()->index(row, TResultTable::fldLogin);
        grid.scrollTo(cell);
        // A double-click is a click followed by the double-click event.
        const QPoint centre = grid.visualRect(cell).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(report->CardPanel->currentWidget(), report->CardResult);
        QCOMPARE(FMXForm->FormPaintType(), fptShowResult);
        QCOMPARE(FMXForm->PaintObject().As<TExamTreeBase>(), &project);
        QCOMPARE(FMXForm->parentWidget(), report->PanelResult);
        QCOMPARE(ResultLanguageIndex, int(TLanguage::Turkish));
        CheckSheetPanel(*report);

        QCOMPARE(project.ResultHeader.Organizer, fLogin);
        QCOMPARE(project.ResultHeader.Examiner,
                 report->ClientDataSet()->Value(row, QStringLiteral("Initials")).toString());
        QCOMPARE(project.ResultHeader.StartDateTime, QDateTime(QDate(2024, 5, 6), QTime(9, 30)));
        QCOMPARE(project.ResultHeader.FinishDateTime,
                 QDateTime(QDate(2024, 5, 6), QTime(10, 45, 15)));
        for (int s = 1; s <= 2; ++s)
            for (int q = 1; q <= 2; ++q) {
                QString expected;
                for (const auto& [guid, answer] : answers[row])
                    if (guid == QuestionGuid(s, q))
                        expected = answer;
                const auto* question =
                    project.Nodes[s - 1]->AsContainer()->Nodes[q - 1]->AsDocument();
                QCOMPARE(question->ExaminerAnswer(), expected);
            }
        report->ActionBackToTable->trigger();
        QCOMPARE(report->CardPanel->currentWidget(), report->CardTable);
    }
    // The sheet follows the window's width.
    report->ActionBackToResult->trigger();
    QCOMPARE(report->CardPanel->currentWidget(), report->CardResult);
    const int wide = report->PanelResult->width();
    report->resize(report->width() / 2, report->height());
    QVERIFY(report->PanelResult->width() < wide);
    CheckSheetPanel(*report);

    // Names longer than any fixed width come through whole.
    QCOMPARE(report->ClientDataSet()->Value(1, QStringLiteral("Initials")).toString(),
             longInitials);

    report->ActionBack->trigger();
    QVERIFY(!report->isVisible());
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
