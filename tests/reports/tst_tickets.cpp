// The tickets window against MariaDB: making tickets against the balance,
// the export file and its marking, and deleting the exported ones. A trigger
// of the test's own lets the server's procedure make fewer tickets than
// asked, or fail, for the exams the test names. Whatever fails where, the
// tickets on the server are exactly the tickets paid for.

#include "CuttingProxy.h"
#include "DataGridModel.h"
#include "DataModule.h"
#include "DialogDriver.h"
#include "MessageTable.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "ServiceEnv.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TicketCountDialog.h"
#include "TicketsWindow.h"
#include "UserSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <optional>

Q_DECLARE_METATYPE(Prompts::Answer)

namespace {

// Inserting a ticket for an exam listed here counts as a collision once the
// exam holds Limit tickets, which makes the procedure give up early; a
// negative Limit makes every insert fail.
const char* const LimitTable =
    "CREATE TABLE IF NOT EXISTS TQ_test_ticket_limits ("
    " EID BIGINT NOT NULL PRIMARY KEY, TicketLimit INT NOT NULL) ENGINE=InnoDB";
const char* const LimitTrigger =
    "CREATE TRIGGER IF NOT EXISTS TQ_test_ticket_limit BEFORE INSERT ON TQ_Tickets "
    "FOR EACH ROW BEGIN "
    " DECLARE v_Limit INT DEFAULT NULL;"
    " SELECT TicketLimit INTO v_Limit FROM TQ_test_ticket_limits WHERE EID = NEW.EID;"
    " IF v_Limit < 0 THEN"
    "  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test';"
    " ELSEIF v_Limit IS NOT NULL AND"
    "  (SELECT COUNT(*) FROM TQ_Tickets WHERE EID = NEW.EID) >= v_Limit THEN"
    "  SIGNAL SQLSTATE '23000' SET MYSQL_ERRNO = 1062, MESSAGE_TEXT = 'limit';"
    " END IF;"
    "END";

enum class SaleFault
{
    None,
    BalanceSpentMeanwhile,
    HistoryRefused,
    RequestLost,
    RequestLostTwice,
    ReplyLost,
    ReplyLostServerBack,
    ReplyLostServerGone,
    RequestRunsOnAfterCut,
    NetworkStalls,
    NodeNotReady,
    NoPrimaryComponent,
    LockWaitTimedOut,
    ShuttingDown,
    BusyThenFree,
    StaysBusy
};

} // namespace

Q_DECLARE_METATYPE(SaleFault)

class TestTickets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listShowsTheExamsTickets();
    void createAgainstBalance_data();
    void createAgainstBalance();
    void characterClasses_data();
    void characterClasses();
    void fewerThanAskedChargesWhatWasMade();
    void procedureFailureChargesNothing();
    void ticketsMadeAreTicketsPaid_data();
    void ticketsMadeAreTicketsPaid();
    void lookupEndsAtItsDeadline();
    void exportWritesFileAndMarks();
    void exportWithNothingSelectedSaysSo();
    void exportThatCannotBeWrittenMarksNothing();
    void deleteExported_data();
    void deleteExported();
    void loadFailureClosesWindow();

private:
    qint64 addTicket(const QString& code, bool exported = false);
    QStringList codes() const;
    qint32 balance();
    int ticketCount(const QString& where = QString());
    // Runs createTickets with the count dialog answered.
    void create(int count, bool digit = true, bool upper = true, bool lower = true);
    void selectRows(const QList<int>& rows);

    TestDatabase m_db;
    QTemporaryDir m_settingsFolder;
    QTemporaryDir m_files;
    qint64 m_account = 0;
    UploadExam m_exam;
    std::unique_ptr<DataModule> m_module;
    std::unique_ptr<UserSettings> m_settings;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    std::unique_ptr<TicketsWindow> m_window;
};

void TestTickets::initTestCase()
{
    if (!m_db.problem().isEmpty())
        QFAIL(qPrintable(m_db.problem()));
    m_db.exec(QString::fromLatin1(LimitTable));
    m_db.exec(QString::fromLatin1(LimitTrigger));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsFolder.path());
}

// The trigger goes with the test: on a Galera cluster (MariaDB 10.11), while
// it is on TQ_Tickets, a ticket sale that a write through another node aborts
// can leave its connection reporting TQ_CodeAlphabet as missing (error 1305)
// to every later sale, and the tests that race sales through several nodes
// may run after this one.
void TestTickets::cleanupTestCase()
{
    if (m_db.problem().isEmpty())
        m_db.exec(QStringLiteral("DROP TRIGGER IF EXISTS TQ_test_ticket_limit"));
}

void TestTickets::init()
{
    setLanguageIndex(0);
    m_db.installSettings();
    m_module = std::make_unique<DataModule>();
    dataModule = m_module.get();
    m_settings = std::make_unique<UserSettings>();
    userSettings = m_settings.get();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_promptsGuard = std::make_unique<PromptsGuard>(*m_prompts);
    m_account = m_db.addClient(TestDatabase::uniqueName(QStringLiteral("tk")), 100);
    m_exam = UploadExam();
    m_exam.cid = m_account;
    m_exam.exam = QStringLiteral("Algebra");
    m_exam.id = m_db.exec(QStringLiteral("insert into TQ_Exams(CID, Exam) values(:c, 'Algebra')"),
                          {{":c", m_account}});
    m_window = std::make_unique<TicketsWindow>(m_account, m_exam);
}

void TestTickets::cleanup()
{
    qunsetenv("TESSARIN_DEADLINE_MS");
    m_window.reset();
    m_promptsGuard.reset();
    m_prompts.reset();
    userSettings = nullptr;
    m_settings.reset();
    dataModule = nullptr;
    m_module.reset();
    TestDatabase::removeSettings();
}

qint64 TestTickets::addTicket(const QString& code, bool exported)
{
    return m_db.exec(QStringLiteral("insert into TQ_Tickets(EID, `Identity`, Exported) "
                                    "values(:e, :c, :x)"),
                     {{":e", m_exam.id}, {":c", code}, {":x", exported ? "Y" : "N"}});
}

QStringList TestTickets::codes() const
{
    QStringList codes;
    const DataSetModel& rows = m_window->tickets();
    for (int row = 0; row < rows.rowCount(); ++row)
        codes << rows.value(row, QStringLiteral("Identity")).toString();
    return codes;
}

qint32 TestTickets::balance()
{
    return m_db.scalar("select Balance from TQ_Clients where ID = :c", {{":c", m_account}}).toInt();
}

int TestTickets::ticketCount(const QString& where)
{
    return m_db
        .scalar(QStringLiteral("select count(*) from TQ_Tickets where EID = :e") + where,
                {{":e", m_exam.id}})
        .toInt();
}

void TestTickets::create(int count, bool digit, bool upper, bool lower)
{
    whenDialogShows<TicketCountDialog>(this, [=](TicketCountDialog& dialog) {
        dialog.editCount->setValue(count);
        dialog.checkBoxDigit->setChecked(digit);
        dialog.checkBoxUpper->setChecked(upper);
        dialog.checkBoxLower->setChecked(lower);
        QTest::mouseClick(dialog.buttonOk, Qt::LeftButton);
    });
    m_window->createTickets();
}

void TestTickets::selectRows(const QList<int>& rows)
{
    QItemSelectionModel& selection = *m_window->grid->selectionModel();
    selection.clearSelection();
    for (int row : rows)
        selection.select(m_window->gridModel->index(row, 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TestTickets::listShowsTheExamsTickets()
{
    // Codes are unique on the server: each run makes its own.
    const QString first = QStringLiteral("A1-") + QString::number(m_exam.id);
    const QString second = QStringLiteral("A2-") + QString::number(m_exam.id);
    addTicket(first);
    addTicket(second, true);
    m_db.exec("insert into TQ_Tickets(EID, `Identity`) values(:e, :c)",
              {{":e", m_exam.id + 100000}, {":c", TestDatabase::uniqueName("x").left(12)}});
    m_window->show();
    QCOMPARE(codes(), QStringList({first, second}));
    const int exported = m_window->tickets().fieldIndex(QStringLiteral("Exported"));
    QCOMPARE(m_window->gridModel->index(1, exported).data(Qt::CheckStateRole),
             QVariant(Qt::Checked));
    QCOMPARE(m_window->gridModel->index(0, exported).data(Qt::CheckStateRole),
             QVariant(Qt::Unchecked));
    QVERIFY(m_window->grid->isColumnHidden(m_window->tickets().fieldIndex(QStringLiteral("ID"))));
    QCOMPARE(m_window->footerCount->text(), QStringLiteral("2"));
    QCOMPARE(m_window->footerExported->text(), QStringLiteral("E = 1"));
    QCOMPARE(m_window->grid->currentIndex().row(), 1);

    // Exported tickets drop out of any selection.
    m_window->grid->selectAll();
    QCOMPARE(m_window->grid->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(m_window->panelSel->text(), messageText(msg::NumberSelected, {1}));
}

void TestTickets::createAgainstBalance_data()
{
    QTest::addColumn<int>("balance");
    QTest::addColumn<int>("count");
    QTest::addColumn<Prompts::Answer>("consent");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("made");
    QTest::newRow("below") << 4 << 5 << Prompts::Answer::Yes << false << 0;
    QTest::newRow("equal") << 5 << 5 << Prompts::Answer::Yes << true << 5;
    QTest::newRow("above") << 12 << 5 << Prompts::Answer::Yes << true << 5;
    QTest::newRow("consent refused") << 12 << 5 << Prompts::Answer::No << true << 0;
}

void TestTickets::createAgainstBalance()
{
    QFETCH(int, balance);
    QFETCH(int, count);
    QFETCH(Prompts::Answer, consent);
    QFETCH(bool, asked);
    QFETCH(int, made);
    m_db.exec("update TQ_Clients set Balance = :b where ID = :c",
              {{":b", balance}, {":c", m_account}});
    m_window->show();
    m_prompts->answers = {consent};
    create(count);
    QCOMPARE(m_prompts->questionsAsked,
             asked ? QStringList(messageText(msg::ConfirmTicketCharge, {count, count}))
                   : QStringList());
    QCOMPARE(m_prompts->messages,
             asked ? QStringList() : QStringList(messageText(msg::NotEnoughBalance)));
    QCOMPARE(ticketCount(), made);
    QCOMPARE(codes().size(), made);
    QCOMPARE(this->balance(), balance - made);
    QCOMPARE(m_db.scalar("select count(*) from TQ_balance_history where CID = :c and Kind = 'd'",
                         {{":c", m_account}})
                 .toInt(),
             made > 0 ? 1 : 0);
}

void TestTickets::characterClasses_data()
{
    QTest::addColumn<bool>("digit");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("lower");
    QTest::addColumn<QString>("body");
    QTest::newRow("digits") << true << false << false << "[0-9]{7}";
    QTest::newRow("upper") << false << true << false << "[A-Z]{7}";
    QTest::newRow("lower") << false << false << true << "[a-z]{7}";
    QTest::newRow("digits and upper") << true << true << false << "[0-9A-Z]{7}";
    QTest::newRow("digits and lower") << true << false << true << "[0-9a-z]{7}";
    QTest::newRow("letters") << false << true << true << "[A-Za-z]{7}";
    QTest::newRow("all") << true << true << true << "[0-9A-Za-z]{7}";
    QTest::newRow("none") << false << false << false << "";
}

void TestTickets::characterClasses()
{
    QFETCH(bool, digit);
    QFETCH(bool, upper);
    QFETCH(bool, lower);
    QFETCH(QString, body);
    m_window->show();
    m_prompts->answers = {Prompts::Answer::Yes};
    create(20, digit, upper, lower);
    QCOMPARE(m_settings->ticketsContainsDigit(), digit);
    QCOMPARE(m_settings->ticketsContainsUpper(), upper);
    QCOMPARE(m_settings->ticketsContainsLower(), lower);
    if (body.isEmpty()) {
        // No class at all is passed on as it is, and the server makes nothing.
        QCOMPARE(m_prompts->messages, QStringList(messageText(msg::TicketLimitExceeded)));
        QCOMPARE(ticketCount(), 0);
        QCOMPARE(balance(), 100);
        return;
    }
    // Seven characters of the chosen classes and a check character.
    const QRegularExpression code(QStringLiteral("^%1[0-9A-Za-z]$").arg(body));
    QCOMPARE(codes().size(), 20);
    for (const QString& ticket : codes())
        QVERIFY2(code.match(ticket).hasMatch(), qPrintable(ticket));
    QCOMPARE(balance(), 80);

    // The next count dialog starts with the classes chosen last.
    whenDialogShows<TicketCountDialog>(this, [=](TicketCountDialog& dialog) {
        QCOMPARE(dialog.checkBoxDigit->isChecked(), digit);
        QCOMPARE(dialog.checkBoxUpper->isChecked(), upper);
        QCOMPARE(dialog.checkBoxLower->isChecked(), lower);
        QTest::mouseClick(dialog.buttonCancel, Qt::LeftButton);
    });
    m_window->createTickets();
    QCOMPARE(ticketCount(), 20);
}

void TestTickets::fewerThanAskedChargesWhatWasMade()
{
    m_db.exec("insert into TQ_test_ticket_limits(EID, TicketLimit) values(:e, 3)",
              {{":e", m_exam.id}});
    m_window->show();
    m_prompts->answers = {Prompts::Answer::Yes};
    create(10);
    QCOMPARE(ticketCount(), 3);
    QCOMPARE(codes().size(), 3);
    QCOMPARE(balance(), 97);
    QVERIFY(m_prompts->messages.isEmpty());
}

void TestTickets::procedureFailureChargesNothing()
{
    m_db.exec("insert into TQ_test_ticket_limits(EID, TicketLimit) values(:e, -1)",
              {{":e", m_exam.id}});
    m_window->show();
    m_prompts->answers = {Prompts::Answer::Yes};
    create(10);
    QCOMPARE(m_prompts->messages,
             QStringList(messageText(msg::StepNotMade, {QStringLiteral("refused by the test")})));
    QCOMPARE(ticketCount(), 0);
    QCOMPARE(balance(), 100);
}

void TestTickets::ticketsMadeAreTicketsPaid_data()
{
    QTest::addColumn<SaleFault>("fault");
    QTest::addColumn<int>("made");
    QTest::addColumn<QString>("message");
    QTest::newRow("no fault") << SaleFault::None << 5 << QString();
    QTest::newRow("balance spent by another window meanwhile")
        << SaleFault::BalanceSpentMeanwhile << 0 << messageText(msg::NotEnoughBalance);
    QTest::newRow("charge refused by the server")
        << SaleFault::HistoryRefused << 0
        << messageText(msg::StepNotMade, {QStringLiteral("history refused by the test")});
    QTest::newRow("request lost on its way") << SaleFault::RequestLost << 5 << QString();
    // Looked up twice and made twice nothing: the lost connection is said,
    // not a refusal of the server's (the text is the driver's own).
    QTest::newRow("request lost on both runs")
        << SaleFault::RequestLostTwice << 0 << QStringLiteral("lost connection");
    QTest::newRow("reply lost after the commit") << SaleFault::ReplyLost << 5 << QString();
    QTest::newRow("reply lost, server away for 3 s")
        << SaleFault::ReplyLostServerBack << 5 << QString();
    QTest::newRow("reply lost, server stays away")
        << SaleFault::ReplyLostServerGone << 5 << messageText(msg::SaleUnconfirmed);
    // The lookup waits for the sale still running on the server: taking it
    // for "not made" would sell the tickets twice.
    QTest::newRow("request passed on, then both sides closed while the server runs it")
        << SaleFault::RequestRunsOnAfterCut << 5 << QString();
    // The sale's reply never comes and the connection stays open: the step
    // ends by the deadline of a request all the same, and looks it up.
    QTest::newRow("network stalls after the request") << SaleFault::NetworkStalls << 5 << QString();
    QTest::newRow("node not ready once") << SaleFault::NodeNotReady << 5 << QString();
    QTest::newRow("not connected to primary component once")
        << SaleFault::NoPrimaryComponent << 5 << QString();
    QTest::newRow("lock wait timed out once") << SaleFault::LockWaitTimedOut << 5 << QString();
    QTest::newRow("server shutting down once") << SaleFault::ShuttingDown << 5 << QString();
    QTest::newRow("server busy, then free") << SaleFault::BusyThenFree << 5 << QString();
    QTest::newRow("server stays busy") << SaleFault::StaysBusy << 0 << messageText(msg::ServerBusy);
}

void TestTickets::ticketsMadeAreTicketsPaid()
{
    QFETCH(SaleFault, fault);
    QFETCH(int, made);
    QFETCH(QString, message);
    constexpr int Start = 12;
    m_db.exec("update TQ_Clients set Balance = :b where ID = :c",
              {{":b", Start}, {":c", m_account}});
    std::optional<AccountLock> otherSession;
    std::optional<CuttingProxy> proxy;
    const auto cutTheSale = [&](CuttingProxy::Cut when, int refuseMs, int times = 1) {
        proxy.emplace(TestDatabase::nodePorts().constFirst(),
                      QByteArrayLiteral("ChargeAndGenerateTickets"), when, times, refuseMs);
        m_db.installBrokenSettings(proxy->port());
    };
    switch (fault) {
    case SaleFault::BalanceSpentMeanwhile:
        m_prompts->whileAsking = [this] {
            m_db.exec("update TQ_Clients set Balance = 2 where ID = :c", {{":c", m_account}});
        };
        break;
    case SaleFault::HistoryRefused:
        m_db.refuseBalanceHistory(m_account);
        break;
    case SaleFault::RequestLost:
        cutTheSale(CuttingProxy::Cut::BeforeRequest, 0);
        break;
    case SaleFault::RequestLostTwice:
        cutTheSale(CuttingProxy::Cut::BeforeRequest, 0, 2);
        break;
    case SaleFault::ReplyLost:
        cutTheSale(CuttingProxy::Cut::AfterReply, 0);
        break;
    case SaleFault::ReplyLostServerBack:
        cutTheSale(CuttingProxy::Cut::AfterReply, 3000);
        break;
    case SaleFault::ReplyLostServerGone:
        cutTheSale(CuttingProxy::Cut::AfterReply, CuttingProxy::RefuseUntilStopped);
        // The lookup gives up at the deadline of a request, shortened here.
        qputenv("TESSARIN_DEADLINE_MS", "1500");
        break;
    case SaleFault::RequestRunsOnAfterCut:
        // The sale waits for the account another session holds; that session
        // ends once the lookup runs (or, at the latest, after 10 s).
        otherSession.emplace(m_account, 10000, QStringLiteral("INSERT IGNORE INTO TQ_requests"));
        QVERIFY(otherSession->held());
        cutTheSale(CuttingProxy::Cut::AfterRequest, 0);
        break;
    case SaleFault::NetworkStalls:
        cutTheSale(CuttingProxy::Cut::StallAfterRequest, 0);
        qputenv("TESSARIN_DEADLINE_MS", "1500");
        break;
    case SaleFault::NodeNotReady:
        m_db.abortBalanceChanges(m_account, 1, 1047);
        break;
    case SaleFault::NoPrimaryComponent:
        m_db.abortBalanceChanges(m_account, 1, 1180);
        break;
    case SaleFault::LockWaitTimedOut:
        m_db.abortBalanceChanges(m_account, 1, 1205);
        break;
    case SaleFault::ShuttingDown:
        m_db.abortBalanceChanges(m_account, 1, 1053);
        break;
    case SaleFault::BusyThenFree:
        m_db.abortBalanceChanges(m_account, 2);
        break;
    case SaleFault::StaysBusy:
        m_db.abortBalanceChanges(m_account, 1000);
        break;
    case SaleFault::None:
        break;
    }
    m_window->show();
    m_prompts->answers = {Prompts::Answer::Yes};
    QElapsedTimer clock;
    clock.start();
    create(5);
    if (proxy)
        QVERIFY(proxy->hasCut());
    // A bound, not a speed: the stalled connection stays open far longer.
    if (fault == SaleFault::NetworkStalls)
        QVERIFY2(clock.elapsed() < CuttingProxy::StallMs / 2,
                 qPrintable(QString::number(clock.elapsed())));
    if (fault == SaleFault::RequestLostTwice) {
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString shown = m_prompts->messages[0];
        const QString refusal = messageText(msg::TicketLimitExceededError, {QString()});
        QVERIFY2(shown.contains(message, Qt::CaseInsensitive) &&
                     !shown.startsWith(refusal.left(refusal.indexOf(QLatin1Char('!')))),
                 qPrintable(shown));
    } else {
        QCOMPARE(m_prompts->messages, message.isNull() ? QStringList() : QStringList{message});
    }
    const int spent = fault == SaleFault::BalanceSpentMeanwhile ? Start - 2 : 0;
    QCOMPARE(ticketCount(), made);
    QCOMPARE(balance(), Start - spent - made);
    // Every ticket has its unit in the history, and no unit lacks its ticket.
    QCOMPARE(m_db.scalar("select coalesce(-sum(`Change`), 0) from TQ_balance_history "
                         "where CID = :c and EID = :e and Kind = 'd'",
                         {{":c", m_account}, {":e", m_exam.id}})
                 .toInt(),
             made);
    if (fault == SaleFault::ReplyLostServerGone) {
        // Nothing more is sold until the list shows what the lost sale made:
        // not in this window, not in the window opened again, and no money
        // step of the account in any window.
        QVERIFY(m_window->awaitingServer());
        QVERIFY(!m_window->buttonCreateTickets->isEnabled());
        m_window->createTickets();
        QVERIFY(codes().isEmpty());
        m_window = std::make_unique<TicketsWindow>(m_account, m_exam);
        m_window->show();
        QVERIFY(m_window->awaitingServer());
        QVERIFY(!m_window->buttonCreateTickets->isEnabled());
        m_window->createTickets();
        QVERIFY_THROWS_EXCEPTION(
            UnconfirmedStep, m_module->generateTickets(m_account, m_exam.id, 5, true, true, true));
        QVERIFY_THROWS_EXCEPTION(UnconfirmedStep,
                                 m_module->changeUserBalance(m_account, -1, QLatin1Char('d')));
        QCOMPARE(ticketCount(), made);
        QCOMPARE(balance(), Start - made);
        proxy->stopRefusing();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->buttonCreateTickets->isEnabled(), 10000);
        QVERIFY(!m_window->awaitingServer());
        QCOMPARE(codes().size(), made);
        // Settled, the account sells again, once.
        m_prompts->answers = {Prompts::Answer::Yes};
        create(made);
        QCOMPARE(codes().size(), 2 * made);
        QCOMPARE(ticketCount(), 2 * made);
        QCOMPARE(balance(), Start - 2 * made);
        QCOMPARE(m_prompts->messages.size(), 1);
        return;
    }
    QCOMPARE(codes().size(), made);
}

// A sale the server still runs when its connection is cut: the lookup waits
// for it only until the deadline of a request, the window handles events and
// says what it waits for meanwhile (with nothing to sell from), and the list
// shows the sale once the server has finished it.
void TestTickets::lookupEndsAtItsDeadline()
{
    constexpr int DeadlineMs = 1500;
    qputenv("TESSARIN_DEADLINE_MS", QByteArray::number(DeadlineMs));
    std::optional<AccountLock> otherSession(std::in_place, m_account, 4 * DeadlineMs);
    QVERIFY(otherSession->held());
    CuttingProxy proxy(TestDatabase::nodePorts().constFirst(),
                       QByteArrayLiteral("ChargeAndGenerateTickets"),
                       CuttingProxy::Cut::AfterRequest, 1);
    m_db.installBrokenSettings(proxy.port());
    m_window->show();

    bool sellingOff = true;
    QString shown; // seen only when events run during the wait
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* wait = qobject_cast<ProgressWindow*>(window); wait && wait->isVisible()) {
                shown = wait->info();
                sellingOff = sellingOff && !m_window->panelTool->isEnabled();
            }
    });
    watcher.start(20);
    QElapsedTimer clock;
    clock.start();
    m_prompts->answers = {Prompts::Answer::Yes};
    create(5);
    const qint64 tookMs = clock.elapsed();
    watcher.stop();
    QVERIFY(proxy.hasCut());
    // A bound, not a speed: the lock wait of a lookup ends by the deadline.
    QVERIFY2(tookMs < DeadlineMs + 1000, qPrintable(QString::number(tookMs)));
    QVERIFY(sellingOff);
    const QString confirming =
        messageText(msg::ConfirmingWithServer).section(QStringLiteral("%d"), 0, 0);
    QVERIFY2(shown.startsWith(confirming), qPrintable(shown));
    QCOMPARE(m_prompts->messages, QStringList(messageText(msg::SaleUnconfirmed)));
    QVERIFY(!m_window->buttonCreateTickets->isEnabled());

    // The other session ends, the sale goes on, and the list shows it.
    otherSession.reset();
    QTRY_COMPARE_WITH_TIMEOUT(codes().size(), 5, 15000);
    QCOMPARE(ticketCount(), 5);
    QCOMPARE(balance(), 95);
    QVERIFY(m_window->buttonCreateTickets->isEnabled());
}

void TestTickets::exportWritesFileAndMarks()
{
    for (const char* code : {"EXP00001", "EXP00002", "EXP00003", "EXP00004"})
        addTicket(QString::fromLatin1(code) + QString::number(m_exam.id));
    m_window->show();
    const QStringList all = codes();
    // The file follows the order of the selection, not of the grid.
    selectRows({2, 0});
    QCOMPARE(m_window->panelSel->text(), messageText(msg::NumberSelected, {2}));
    m_prompts->answers = {Prompts::Answer::Yes};
    const QString path = m_files.filePath(QStringLiteral("tickets"));
    m_prompts->fileNames = {path};
    m_window->exportTickets();
    QCOMPARE(m_prompts->questionsAsked, QStringList(messageText(msg::ConfirmExportTickets)));

    QFile file(path + QStringLiteral(".txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), (all[2] + "\r\n" + all[0] + "\r\n").toLatin1());
    QCOMPARE(m_settings->lastExportedTicketsPath(), m_files.path());
    QCOMPARE(ticketCount(QStringLiteral(" and Exported = 'Y'")), 2);
    QCOMPARE(m_window->footerExported->text(), QStringLiteral("E = 2"));

    m_window->grid->selectAll();
    QCOMPARE(m_window->panelSel->text(), messageText(msg::NumberSelected, {2}));
}

void TestTickets::exportWithNothingSelectedSaysSo()
{
    addTicket(QStringLiteral("NONE") + QString::number(m_exam.id));
    m_window->show();
    m_prompts->answers = {Prompts::Answer::Yes};
    m_prompts->fileNames = {m_files.filePath(QStringLiteral("none.txt"))};
    m_window->exportTickets();
    QCOMPARE(m_prompts->messages, QStringList{messageText(msg::NoTicketsSelected)});
    QVERIFY(m_prompts->questionsAsked.isEmpty());
    QVERIFY(!QFile::exists(m_files.filePath(QStringLiteral("none.txt"))));
    QCOMPARE(ticketCount(QStringLiteral(" and Exported = 'Y'")), 0);
}

// Codes marked as exported can be deleted from the server: a file that did
// not reach the disk whole must leave them unmarked, and the earlier file as
// it was. The file is small enough to reach the disk only when it is closed;
// the disk has room for the settings file, which the export rewrites first.
void TestTickets::exportThatCannotBeWrittenMarksNothing()
{
    constexpr int Count = 40;
    for (int i = 0; i < Count; ++i)
        addTicket(
            QStringLiteral("F%1-%2").arg(i).arg(m_exam.id).leftJustified(32, QLatin1Char('X')));
    m_window->show();
    m_window->grid->selectAll();
    const QString path = m_files.filePath(QStringLiteral("full.txt"));
    const QByteArray earlier = "earlier export\r\n";
    writeFile(path, earlier);
    m_settings->setLastExportedTicketsPath(m_files.path());
    const qint64 settingsSize = QFileInfo(QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                                    QLatin1String(UserSettingNames::Organization),
                                                    QLatin1String(UserSettingNames::Application))
                                              .fileName())
                                    .size();
    const qint64 room = settingsSize + 64;
    QVERIFY(room < Count * 34);
    m_prompts->answers = {Prompts::Answer::Yes};
    m_prompts->fileNames = {path};
    {
        const FileSizeLimit fullDisk{rlim_t(room)};
        m_window->exportTickets();
    }
    QCOMPARE(readFile(path), earlier);
    QCOMPARE(ticketCount(QStringLiteral(" and Exported = 'Y'")), 0);
    QCOMPARE(m_prompts->messages.size(), 1);
    QVERIFY(m_prompts->messages[0].startsWith(messageText(msg::ErrorOpeningFile)));
}

void TestTickets::deleteExported_data()
{
    QTest::addColumn<Prompts::Answer>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("yes") << Prompts::Answer::Yes << QStringList({"KEEP"});
    QTest::newRow("no") << Prompts::Answer::No << QStringList({"GONE1", "KEEP", "GONE2"});
}

void TestTickets::deleteExported()
{
    QFETCH(Prompts::Answer, answer);
    QFETCH(QStringList, left);
    const QString suffix = QString::number(m_exam.id);
    addTicket(QStringLiteral("GONE1") + suffix, true);
    addTicket(QStringLiteral("KEEP") + suffix);
    addTicket(QStringLiteral("GONE2") + suffix, true);
    m_window->show();
    m_prompts->answers = {answer};
    m_window->clearExported();
    QCOMPARE(m_prompts->questionsAsked,
             QStringList(messageText(msg::ConfirmDeleteExportedTickets)));
    QStringList expected;
    for (const QString& code : left)
        expected << code + suffix;
    QCOMPARE(codes(), expected);
    QCOMPARE(ticketCount(), left.size());
}

void TestTickets::loadFailureClosesWindow()
{
    TestDatabase::removeSettings();
    m_db.installBrokenSettings(1);
    const int result = m_window->exec();
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(m_prompts->messages.size(), 1);
    QVERIFY(m_prompts->messages[0].startsWith(
        messageText(msg::TicketListFailed).section(QLatin1Char('"'), 0, 0)));
}

QTEST_MAIN(TestTickets)
#include "tst_tickets.moc"
