// The data module against a server that aborts transactions, drops the
// connection, or is a cluster with several writers: money steps are
// retried, never half applied, and every ticket is paid for. On a cluster
// (scripts/test galera) each racing organiser writes through its own node.

#include "DataModule.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "SettingsFile.h"
#include "TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <functional>
#include <latch>
#include <thread>

class TestServerFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void abortedChargeIsRetried_data();
    void abortedChargeIsRetried();
    void lostConnectionIsReopened();
    void stepConnectionIsKept_data();
    void stepConnectionIsKept();
    void balanceRaceStaysExact();
    void ticketRaceSellsOnlyPaidTickets();

private:
    // Runs organiser(module, index) on `count` threads at once, each with a
    // data module of its own connected to node index; false when one raised.
    bool race(int count, const std::function<void(DataModule&, int)>& organiser);
    qint32 balance(qint64 cid);
    int historySum(qint64 cid, qint64 eid);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_module;
    ScriptedPrompts m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
};

void TestServerFaults::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
    setLanguageIndex(0);
}

void TestServerFaults::init()
{
    m_db->installSettings();
    m_module = std::make_unique<DataModule>();
    m_prompts = ScriptedPrompts();
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
}

void TestServerFaults::cleanup()
{
    m_promptsGuard.reset();
    m_module.reset();
    TestDatabase::removeSettings();
}

qint32 TestServerFaults::balance(qint64 cid)
{
    return m_db
        ->scalar(QStringLiteral("select Balance from TQ_Clients where ID = :c"),
                 {{QStringLiteral(":c"), cid}})
        .toInt();
}

int TestServerFaults::historySum(qint64 cid, qint64 eid)
{
    return m_db
        ->scalar(QStringLiteral("select coalesce(sum(`Change`), 0) from TQ_balance_history "
                                "where CID = :c and EID = :e"),
                 {{QStringLiteral(":c"), cid}, {QStringLiteral(":e"), eid}})
        .toInt();
}

bool TestServerFaults::race(int count, const std::function<void(DataModule&, int)>& organiser)
{
    std::atomic<bool> failed{false};
    std::latch start(count + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        // Each module reads the settings when it connects: they point at its
        // node until it has connected, and it stays connected.
        m_db->installSettingsForNode(i);
        std::latch connected(1);
        threads.emplace_back([&, i] {
            bool ready = false;
            try {
                DataModule module;
                module.getUserBalanceNoDisconnect(0);
                ready = true;
                connected.count_down();
                start.arrive_and_wait();
                organiser(module, i);
            } catch (const std::exception& error) {
                qWarning("organiser %d: %s", i, error.what());
                failed = true;
                if (!ready) {
                    connected.count_down();
                    start.count_down();
                }
            }
        });
        connected.wait();
    }
    m_db->installSettings();
    start.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    return !failed;
}

void TestServerFaults::abortedChargeIsRetried_data()
{
    QTest::addColumn<int>("aborts");
    QTest::addColumn<bool>("charged");
    QTest::newRow("aborted twice, then taken") << 2 << true;
    QTest::newRow("aborted every time") << 1000 << false;
}

void TestServerFaults::abortedChargeIsRetried()
{
    QFETCH(int, aborts);
    QFETCH(bool, charged);
    const qint64 cid = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("abort")), 10);
    m_db->abortBalanceChanges(cid, aborts);
    if (charged) {
        QVERIFY(m_module->changeUserBalance(cid, -4, QLatin1Char('d')));
    } else {
        // Not "not enough balance": the server's refusal says what happened.
        QString raised;
        try {
            m_module->changeUserBalance(cid, -4, QLatin1Char('d'));
        } catch (const DatabaseError& error) {
            raised = error.message();
        }
        QCOMPARE(raised, messageText(msg::ServerBusy));
    }
    QCOMPARE(balance(cid), charged ? 6 : 10);
    QCOMPARE(historySum(cid, 0), charged ? -4 : 0);
}

// The server closes the kept connection (as a restarted server does): the
// next read and grid read each open a new one, and a money step is not
// hindered by it.
void TestServerFaults::lostConnectionIsReopened()
{
    const qint64 cid = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("lost")), 20);
    const qint64 gid =
        m_db->exec(QStringLiteral("insert into TQ_Groups(CID, `Group`) values (:c, 'G')"),
                   {{QStringLiteral(":c"), cid}});
    const auto killKeptConnection = [&] {
        QVERIFY(m_module->connected());
        QSqlQuery id(m_module->connection);
        QVERIFY(id.exec(QStringLiteral("select connection_id()")) && id.next());
        const qint64 thread = id.value(0).toLongLong();
        // Through the same node: a connection id is a node's own.
        QSqlDatabase admin = QSqlDatabase::cloneDatabase(m_module->connection, "killer");
        {
            QVERIFY(admin.open());
            QSqlQuery kill(admin);
            QVERIFY2(kill.exec(QStringLiteral("KILL CONNECTION %1").arg(thread)),
                     qPrintable(kill.lastError().text()));
            admin.close();
        }
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
    };

    QCOMPARE(m_module->getUserBalanceNoDisconnect(cid), 20);
    killKeptConnection();
    QCOMPARE(m_module->getUserBalanceNoDisconnect(cid), 20);

    killKeptConnection();
    QVERIFY(m_module->selectStudentsForGroup(gid));
    QVERIFY(m_module->studentsQuery->active());
    QVERIFY(m_module->connected());

    // A money step runs on a connection of its own.
    killKeptConnection();
    QVERIFY(m_module->changeUserBalanceNoDisconnect(cid, -5, QLatin1Char('d')));
    QCOMPARE(balance(cid), 15);
    QCOMPARE(historySum(cid, 0), -5);
    QVERIFY(m_prompts.messages.isEmpty());
}

void TestServerFaults::stepConnectionIsKept_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("kept between steps") << false;
    QTest::newRow("dropped by the server between steps") << true;
}

// Money steps keep their connection from one step to the next; one that the
// server dropped meanwhile (its idle time-out, a restart) is opened anew,
// and the step goes through once.
void TestServerFaults::stepConnectionIsKept()
{
    QFETCH(bool, dropped);
    const qint64 cid = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("kept")), 20);
    m_db->noteBalanceConnection(cid);
    QVERIFY(m_module->changeUserBalanceNoDisconnect(cid, -5, QLatin1Char('d')));
    const qint64 first = m_db->balanceConnection(cid);
    QVERIFY(first != 0);
    if (dropped)
        m_db->exec(QStringLiteral("KILL CONNECTION %1").arg(first));

    QVERIFY(m_module->changeUserBalanceNoDisconnect(cid, -5, QLatin1Char('d')));
    QCOMPARE(m_db->balanceConnection(cid) != first, dropped);
    QCOMPARE(balance(cid), 10);
    QCOMPARE(historySum(cid, 0), -10);
    QVERIFY(m_prompts.messages.isEmpty());
}

// Organisers on every node charge one account at once, each one unit at a
// time: every charge goes through, and the balance is exact.
// The race is meant for the cluster run (scripts/test galera): there charges
// made through different nodes conflict when they commit, the cluster aborts
// one of them (error 1213), and without the retry some charges are refused.
// On one server the account's row lock queues the charges and none is
// aborted, so there it shows only that the balance stays exact; the retry
// itself is shown on one server by abortedChargeIsRetried.
void TestServerFaults::balanceRaceStaysExact()
{
    constexpr int Organisers = 3;
    constexpr int Rounds = 30;
    constexpr int Start = Organisers * Rounds + 7;
    const qint64 cid = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("brace")), Start);
    std::atomic<int> refused{0};
    QVERIFY(race(Organisers, [&](DataModule& module, int) {
        for (int i = 0; i < Rounds; ++i)
            if (!module.changeUserBalanceNoDisconnect(cid, -1, QLatin1Char('d')))
                ++refused;
    }));
    QCOMPARE(refused.load(), 0);
    QCOMPARE(balance(cid), 7);
    QCOMPARE(historySum(cid, 0), -Organisers * Rounds);
}

// Ticket windows on every node sell tickets of one account together for more
// than its balance: the tickets made are exactly the tickets paid, and the
// balance never goes below zero.
void TestServerFaults::ticketRaceSellsOnlyPaidTickets()
{
    constexpr int Organisers = 4;
    constexpr int Rounds = 8;
    constexpr int Count = 3;
    constexpr int Start = 45;
    const qint64 cid = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("trace")), Start);
    const qint64 eid =
        m_db->exec(QStringLiteral("insert into TQ_Exams(CID, Exam) values (:c, 'Race')"),
                   {{QStringLiteral(":c"), cid}});
    std::atomic<int> sold{0};
    std::atomic<int> unexplained{0}; // sales that made nothing, yet not for the balance
    QVERIFY(race(Organisers, [&](DataModule& module, int) {
        for (int i = 0; i < Rounds; ++i) {
            const DataModule::TicketSale sale =
                module.generateTickets(cid, eid, Count, true, true, false);
            if (sale.balanceTooLow != (sale.made == 0))
                ++unexplained;
            sold += sale.made;
        }
    }));
    QCOMPARE(unexplained.load(), 0);
    const int tickets =
        m_db->scalar(QStringLiteral("select count(*) from TQ_Tickets where EID = :e"),
                     {{QStringLiteral(":e"), eid}})
            .toInt();
    QCOMPARE(tickets, Start);
    QCOMPARE(sold.load(), Start);
    QCOMPARE(historySum(cid, eid), -Start);
    QCOMPARE(balance(cid), 0);
}

QTEST_GUILESS_MAIN(TestServerFaults)
#include "tst_serverfaults.moc"
