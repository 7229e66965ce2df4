// The data module against a real MariaDB server: connection, accounts,
// passwords, balance, orders, parameters, versions and web-service tokens.

#include "DataModule.h"
#include "PasswordHash.h"
#include "Prompts.h"
#include "SettingsFile.h"
#include "TestDatabase.h"

#include <QSqlQuery>
#include <QUuid>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

// Checks DataModule against a real MariaDB server by calling its methods and then comparing their
// results with rows read through the fixture's own access. The server is shared for the whole run,
// whereas settings, module and recorded prompts are new for each data row. Tests avoid each other
// by using unique names or random ids instead of emptying tables. Besides the stored values, many
// tests check whether a method closes the connection or leaves it open, since the methods differ
// in this and callers depend on it.
const QString UnableToConnect = QStringLiteral("Unable to connect to the server!");

// The text of the exception fn raises, or "(none)".
template <typename Fn> QString raisedText(Fn fn)
{
    try {
        fn();
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("(none)");
}

// CONNECTION_ID() is the server's number for the session, so equal values prove that the same
// connection is still in use. The query runs directly on the module's connection and does not open
// it; -1 means that it failed.
qint64 connectionId(DataModule& module)
{
    QSqlQuery query(module.connection);
    if (!query.exec(QStringLiteral("select CONNECTION_ID()")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

} // namespace

// Holds the fixture and the objects renewed for each row. m_prompts records the messages the
// module would show to the user, so tests can compare them and no window is needed.
class TestDataModuleAccounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectFailuresRaiseUnableToConnect_data();
    void connectFailuresRaiseUnableToConnect();
    void openConnectionIsReusedUntilClosed();
    void dataModuleCreateLeavesConnectionClosed();
    void doSQL();

    void loginAndEmailLookups_data();
    void loginAndEmailLookups();
    void createUser();
    void createUserWithTakenLoginFails();
    void createUserWithoutHistoryRowSaysSo();
    void passwords_data();
    void passwords();
    void legacyPasswords_data();
    void legacyPasswords();
    void updatedPasswordIsStoredAsHash();
    void accountUpdatesAndRecord();
    void hostileTextsAreStoredUnchanged_data();
    void hostileTextsAreStoredUnchanged();

    void changeBalance_data();
    void changeBalance();
    void changeBalanceOfZeroDoesNotContactServer();
    void moneyStepsForgetRequestsOlderThanADay();
    void concurrentChargesKeepBalanceAndHistoryInStep();
    void balanceMethodsCloseOrKeepConnection();
    void lastOrderId();

    void parameters();
    void versionFromBase();
    void apiTokens();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_module;
    ScriptedPrompts m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
};

// If the database cannot be set up, QFAIL makes Qt Test skip the test functions, so none of them
// has to check m_db again.
void TestDataModuleAccounts::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
}

void TestDataModuleAccounts::init()
{
    m_db->installSettings();
    m_module = std::make_unique<DataModule>();
    // Assigning a new object drops the messages recorded by the row before; tests compare the
    // whole list.
    m_prompts = ScriptedPrompts();
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
}

void TestDataModuleAccounts::cleanup()
{
    // The guard is released before m_prompts is replaced in the next init().
    m_promptsGuard.reset();
    m_module.reset();
    TestDatabase::removeSettings();
}

// --- connection ---------------------------------------------------------------

void TestDataModuleAccounts::connectFailuresRaiseUnableToConnect_data()
{
    QTest::addColumn<int>("broken"); // 0: no SQL_Server, 1: no server on the port, 2: no settings
    QTest::newRow("settings without SQL_Server") << 0;
    QTest::newRow("server down") << 1;
    QTest::newRow("no settings loaded") << 2;
}

// Breaks the settings in one of three ways and expects the same text for each, so a caller does
// not learn which cause it was.
void TestDataModuleAccounts::connectFailuresRaiseUnableToConnect()
{
    QFETCH(int, broken);
    if (broken == 0)
        m_db->installBrokenSettings(0);
    else if (broken == 1)
        m_db->installBrokenSettings(1); // nothing listens on port 1
    else
        TestDatabase::removeSettings();

    QCOMPARE(raisedText([&] { m_module->connect(); }), UnableToConnect);
    // A lookup opens the connection itself. It must raise and not return false, which would look
    // like a user that does not exist.
    QCOMPARE(raisedText([&] { m_module->isExistsUser(QStringLiteral("x")); }), UnableToConnect);
    QVERIFY(!m_module->connected());
}

// Compares session numbers before and after a change of the port. Port 1 has no server, so any
// attempt to reconnect would raise, and the open connection must simply be kept.
void TestDataModuleAccounts::openConnectionIsReusedUntilClosed()
{
    QVERIFY(m_module->connect());
    const qint64 first = connectionId(*m_module);
    QVERIFY(first > 0);

    // Settings changed while open take effect only after a close.
    settingsFile->params[QStringLiteral("SQL_Port")].setUInt16Param(1);
    QVERIFY(m_module->connect());
    m_module->getIntParam(13); // leaves the connection open
    QCOMPARE(connectionId(*m_module), first);

    m_module->disconnect();
    // After the close, connect() reads the changed port and fails, which shows that the earlier
    // success came from reusing the session.
    QCOMPARE(raisedText([&] { m_module->connect(); }), UnableToConnect);
}

// The call has to reach the server, since it raises when the server is down, yet it must not keep
// the connection.
void TestDataModuleAccounts::dataModuleCreateLeavesConnectionClosed()
{
    m_module->dataModuleCreate();
    QVERIFY(!m_module->connected());

    m_db->installBrokenSettings(1);
    QCOMPARE(raisedText([&] { m_module->dataModuleCreate(); }), UnableToConnect);
}

// A statement that fails gives false and no exception, and the connection is closed after success
// and failure alike.
void TestDataModuleAccounts::doSQL()
{
    const qint64 user = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("dosql")));
    QVERIFY(m_module->doSql(
        QStringLiteral("INSERT INTO TQ_orders(user_id,price) VALUES (%1,%2)").arg(user).arg(250)));
    QVERIFY(!m_module->connected());
    QCOMPARE(m_db->scalar(QStringLiteral("select price from TQ_orders where user_id = :u"),
                          {{QStringLiteral(":u"), user}})
                 .toInt(),
             250);

    QVERIFY(!m_module->doSql(QStringLiteral("INSERT INTO TQ_no_such_table VALUES (1)")));
    QVERIFY(!m_module->connected());
}

// --- accounts -----------------------------------------------------------------

void TestDataModuleAccounts::loginAndEmailLookups_data()
{
    QTest::addColumn<int>("asked"); // 0 the stored texts, 1 in upper case, 2 other texts
    QTest::addColumn<bool>("loginFound");
    QTest::addColumn<bool>("emailFound");

    // Logins compare by the column's case-insensitive collation, e-mail
    // addresses byte by byte.
    QTest::newRow("exact") << 0 << true << true;
    QTest::newRow("other letter case") << 1 << true << false;
    QTest::newRow("missing") << 2 << false << false;
}

// The texts contain letters of both cases, so the upper-case variant really differs from what is
// stored. With the added "x" neither text exists.
void TestDataModuleAccounts::loginAndEmailLookups()
{
    QFETCH(int, asked);
    QFETCH(bool, loginFound);
    QFETCH(bool, emailFound);

    const QString login = TestDatabase::uniqueName(QStringLiteral("Look"));
    const QString email = login + QStringLiteral("@Mail.example");
    const qint64 id = m_db->addClient(login);
    m_db->exec(QStringLiteral("update TQ_Clients set Email = :e where ID = :id"),
               {{QStringLiteral(":e"), email}, {QStringLiteral(":id"), id}});

    const auto variant = [asked](const QString& stored) {
        return asked == 0 ? stored : asked == 1 ? stored.toUpper() : stored + QStringLiteral("x");
    };
    QCOMPARE(m_module->isExistsUser(variant(login)), loginFound);
    // An unknown login is reported as -1, not as 0.
    QCOMPARE(m_module->getClientIdByUserLogin(variant(login)), loginFound ? id : qint64(-1));
    QCOMPARE(m_module->isExistsEmail(variant(email)), emailFound);
    QVERIFY(!m_module->connected());
}

void TestDataModuleAccounts::createUser()
{
    ClientUser rec;
    rec.login = TestDatabase::uniqueName(QStringLiteral("new"));
    rec.pass = QStringLiteral("Secret#2024");
    rec.surname = QStringLiteral("Məmmədova");
    rec.name = QStringLiteral("Aysel");
    rec.patronymic = QStringLiteral("Rəşid qızı");
    rec.guid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    rec.tel = QStringLiteral("+994 50 123 45 67");
    rec.email = rec.login + QStringLiteral("@example.org");

    // The starting balance is read from parameter 13 instead of being written into the test, so
    // the seeded value may change freely.
    const qint32 startingBalance =
        m_db->scalar(QStringLiteral("select intparam from params where id = 13")).toInt();
    // The highest id so far shows later that createUser() added a new row and did not find an old
    // one; coalesce turns an empty table into 0.
    const qint64 before =
        m_db->scalar(QStringLiteral("select coalesce(max(ID), 0) from TQ_Clients")).toLongLong();
    QVERIFY(m_module->createUser(rec));
    QCOMPARE(m_prompts.messages, QStringList{QStringLiteral("User created successfully!")});
#if defined(Q_OS_LINUX)
    // createUser() fills in the system name in the caller's record, which is why rec is checked
    // and not only the stored row.
    QCOMPARE(rec.os, QStringLiteral("Linux"));
#endif

    const qint64 id = m_module->getClientIdByUserLogin(rec.login);
    QVERIFY(id > before);
    const ClientUser stored = m_module->getClientUserForId(id);
    QCOMPARE(stored.login, rec.login);
    QCOMPARE(stored.surname, rec.surname);
    QCOMPARE(stored.patronymic, rec.patronymic);
    QCOMPARE(stored.guid, rec.guid);
    QCOMPARE(stored.tel, rec.tel);
    QCOMPARE(stored.email, rec.email);
    QCOMPARE(stored.os, rec.os);
    // The record read back carries a hash, although createUser() was given the password in clear.
    QVERIFY(stored.pass.startsWith(QLatin1String("$argon2id$")));
    QCOMPARE(m_module->getUserBalance(id), startingBalance);

    // Uses the fixture's connection, so the history is read independently of the module.
    QSqlQuery history(m_db->admin());
    history.prepare(
        QStringLiteral("select `Change`, Kind, EID from TQ_balance_history where CID = :c"));
    history.bindValue(QStringLiteral(":c"), id);
    QVERIFY(history.exec());
    QVERIFY(history.next());
    QCOMPARE(history.value(0).toInt(), startingBalance);
    QCOMPARE(history.value(1).toString(), QStringLiteral("s"));
    QCOMPARE(history.value(2).toLongLong(), qint64(0));
    // There must be exactly one history row: the starting balance, entered with kind "s" and exam
    // id 0.
    QVERIFY(!history.next());
}

// The login differs from the existing one only in letter case. Creation must return false without
// any prompt, and must not write a history row for the account that already holds the login.
void TestDataModuleAccounts::createUserWithTakenLoginFails()
{
    const QString login = TestDatabase::uniqueName(QStringLiteral("taken"));
    const qint64 id = m_db->addClient(login);
    ClientUser rec;
    rec.login = login.toUpper(); // logins compare without regard to case
    rec.pass = QStringLiteral("whatever1");
    QVERIFY(!m_module->createUser(rec));
    QVERIFY(m_prompts.messages.isEmpty());
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from TQ_balance_history where CID = :c"),
                          {{QStringLiteral(":c"), id}})
                 .toInt(),
             0);
}

void TestDataModuleAccounts::createUserWithoutHistoryRowSaysSo()
{
    ClientUser rec;
    rec.login = TestDatabase::uniqueName(QStringLiteral("nohist"));
    rec.pass = QStringLiteral("whatever1");
    // The trigger refuses history rows only for the account with this login, so tests running
    // beside this one can still write theirs. Its name is unique for the same reason.
    const QString trigger = TestDatabase::uniqueName(QStringLiteral("refuse_"));
    m_db->exec(QStringLiteral("create trigger %1 before insert on TQ_balance_history for each row "
                              "if NEW.CID = (select ID from TQ_Clients where Login = '%2') then "
                              "signal sqlstate '45000' set message_text = 'refused'; end if")
                   .arg(trigger, rec.login));
    const bool created = m_module->createUser(rec);
    // Dropped before the first check, because a failing check returns from the function and would
    // leave the trigger in the database.
    m_db->exec(QStringLiteral("drop trigger %1").arg(trigger));

    QVERIFY(created); // the account exists, only its history row is missing
    QCOMPARE(m_prompts.messages, (QStringList{QStringLiteral("User created successfully!"),
                                              QStringLiteral("Unable to create user!")}));
    QVERIFY(m_module->isExistsUser(rec.login));
}

void TestDataModuleAccounts::passwords_data()
{
    // Each wrong entry is close to the right one. Changed letter case shows that no
    // case-insensitive comparison is used, and the prefix "Pa55" shows that the whole text has to
    // match.
    QTest::addColumn<bool>("storedPlain"); // a row of an older client
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    const QString password = QStringLiteral("Pa55-wörd");
    QTest::newRow("hash, right") << false << password << true;
    QTest::newRow("hash, other case") << false << password.toUpper() << false;
    QTest::newRow("hash, empty") << false << QString() << false;
    QTest::newRow("plain, right") << true << password << true;
    QTest::newRow("plain, other case") << true << password.toLower() << false;
    QTest::newRow("plain, prefix") << true << password.left(4) << false;
}

// Rows of older clients hold the password itself; whatever is read or typed,
// no call hands it out in clear.
void TestDataModuleAccounts::legacyPasswords_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plain") << "Pa55-wörd"
                           << "Pa55-wörd" << true;
    QTest::newRow("plain that starts like a hash") << "$argon2id$v=19$just-my-password"
                                                   << "$argon2id$v=19$just-my-password" << true;
    QTest::newRow("empty, typed empty") << ""
                                        << "" << false;
    QTest::newRow("empty, typed text") << ""
                                       << "anything" << false;
}

// Reads an old row through two methods, then directly, and signs in last. By then a plain password
// has been replaced by its hash, so the sign-in shows that the replacement still accepts what the
// user knows.
void TestDataModuleAccounts::legacyPasswords()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const QString login = TestDatabase::uniqueName(QStringLiteral("legacy"));
    const qint64 id = m_db->addClient(login, 0, stored);

    // Reading the password, or the account record, hands out a hash only
    // and leaves no plain text in the row.
    const QString read = m_module->getUserPassword(login);
    const QString recordPass = m_module->getClientUserForId(id).pass;
    const QString row = m_db->scalar(QStringLiteral("select Pass from TQ_Clients where ID = :id"),
                                     {{QStringLiteral(":id"), id}})
                            .toString();
    // An empty password is not turned into a hash. It reads as empty, and the account cannot be
    // entered, not even by typing nothing.
    if (stored.isEmpty()) {
        QCOMPARE(read, QString());
        QCOMPARE(recordPass, QString());
    } else {
        QVERIFY(isPasswordHash(read));
        QVERIFY(isPasswordHash(recordPass));
        QVERIFY(isPasswordHash(row));
        // The hash must have been made from the stored text itself, also where that text begins
        // like a hash; judging by the prefix alone would lock that user out.
        QCOMPARE(checkPassword(read, stored), PasswordCheck::Match);
    }
    QCOMPARE(m_module->isExistsUserWithGivenPassword(login, typed), accepted ? id : qint64(-1));
}

void TestDataModuleAccounts::passwords()
{
    QFETCH(bool, storedPlain);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    const QString password = QStringLiteral("Pa55-wörd");
    const QString login = TestDatabase::uniqueName(QStringLiteral("pw"));
    // The second argument is the balance, the third the content of the password column, here
    // either the plain text or its hash.
    const qint64 id = m_db->addClient(login, 0, storedPlain ? password : hashPassword(password));

    // Logins compare without regard to case, passwords with it.
    QCOMPARE(m_module->isExistsUserWithGivenPassword(login.toUpper(), typed),
             accepted ? id : qint64(-1));
    QVERIFY(!m_module->connected());

    // Read through the module first and from the table afterwards: a plain row is converted by
    // then, so both must hold the same hash. In the reverse order they could differ.
    const QString stored = m_module->getUserPassword(login);
    QCOMPARE(stored, m_db->scalar(QStringLiteral("select Pass from TQ_Clients where ID = :id"),
                                  {{QStringLiteral(":id"), id}})
                         .toString());
    // Even after a failed sign-in the stored password is read as a hash.
    QVERIFY(isPasswordHash(stored));
    QCOMPARE(checkPassword(stored, password), PasswordCheck::Match);
    // The right password must work for each row, also after a wrong one was refused.
    QCOMPARE(m_module->isExistsUserWithGivenPassword(login, password), id);
    QCOMPARE(m_module->isExistsUserWithGivenPassword(login + QStringLiteral("x"), password),
             qint64(-1));
}

// Changing the password has to store a new hash, end the use of the old password and close the
// connection. The name with "-missing" shows that an unknown login gives an empty text and no
// exception.
void TestDataModuleAccounts::updatedPasswordIsStoredAsHash()
{
    const QString login = TestDatabase::uniqueName(QStringLiteral("upd"));
    const qint64 id = m_db->addClient(login, 0, hashPassword(QStringLiteral("old-one")));
    QVERIFY(m_module->updateUserPassword(id, QStringLiteral("new-one")));
    QVERIFY(!m_module->connected());
    const QString stored = m_module->getUserPassword(login);
    QVERIFY(isPasswordHash(stored));
    QVERIFY(!stored.contains(QLatin1String("new-one")));
    QCOMPARE(m_module->isExistsUserWithGivenPassword(login, QStringLiteral("old-one")), qint64(-1));
    QCOMPARE(m_module->isExistsUserWithGivenPassword(login, QStringLiteral("new-one")), id);
    QCOMPARE(m_module->getUserPassword(login + QStringLiteral("-missing")), QString());
}

void TestDataModuleAccounts::accountUpdatesAndRecord()
{
    const QString login = TestDatabase::uniqueName(QStringLiteral("rec"));
    const qint64 id = m_db->addClient(login);
    QVERIFY(m_module->updateUserEmail(id, QStringLiteral("New@Example.org")));
    QVERIFY(m_module->updateUserTelephone(id, QStringLiteral("+1 555 0100")));
    QVERIFY(!m_module->connected());
    const ClientUser rec = m_module->getClientUserForId(id);
    QCOMPARE(rec.login, login);
    // The address comes back with its capital letters; lookups of addresses depend on letter case,
    // so they must not be changed on the way.
    QCOMPARE(rec.email, QStringLiteral("New@Example.org"));
    QCOMPARE(rec.tel, QStringLiteral("+1 555 0100"));

    // An id 1000 above the highest one belongs to no account, even if other tests add a few in the
    // meantime.
    const qint64 missing =
        m_db->scalar(QStringLiteral("select max(ID) + 1000 from TQ_Clients")).toLongLong();
    // An unknown id gives a record with empty fields and no exception, so callers have to look at
    // the login.
    QVERIFY(m_module->getClientUserForId(missing).login.isEmpty());
    // A refused update (an e-mail address longer than the column) is False.
    QVERIFY(!m_module->updateUserEmail(id, QString(300, QLatin1Char('e'))));
}

void TestDataModuleAccounts::hostileTextsAreStoredUnchanged_data()
{
    // Each text would change or break a statement that was put together without care: quotes,
    // comment signs, a second statement, and signs that drivers use as placeholders.
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("O'Brien \"the\" `tick`");
    QTest::newRow("statement end and comment") << QStringLiteral("x'; DROP TABLE TQ_Clients; -- ");
    QTest::newRow("comment markers") << QStringLiteral("a/* b */#c -- d");
    QTest::newRow("backslashes and placeholders") << QStringLiteral("\\' :ID ? %s \\0");
    // The first character takes four bytes in UTF-8, which MariaDB's three-byte character set
    // cannot hold.
    QTest::newRow("outside the basic plane") << QStringLiteral("📝 Əli");
}

// Sends the same text through creation, lookup, sign-in, reading and update, since each builds a
// statement of its own. The login and the address get a unique part, so that a second run does not
// meet the rows of the first.
void TestDataModuleAccounts::hostileTextsAreStoredUnchanged()
{
    QFETCH(QString, text);
    ClientUser rec;
    rec.login = TestDatabase::uniqueName(QString()) + text;
    rec.pass = text;
    rec.surname = text;
    rec.email = text + TestDatabase::uniqueName(QStringLiteral("@"));
    // The texts above are all shorter than 40 characters, so none is cut at present; the limit
    // matters when a longer one is added.
    rec.tel = text.left(40);
    QVERIFY(m_module->createUser(rec));

    QVERIFY(m_module->isExistsUser(rec.login));
    QVERIFY(m_module->isExistsEmail(rec.email));
    const qint64 id = m_module->isExistsUserWithGivenPassword(rec.login, text);
    QVERIFY(id > 0);
    const ClientUser stored = m_module->getClientUserForId(id);
    QCOMPARE(stored.login, rec.login);
    QCOMPARE(stored.surname, text);
    QCOMPARE(stored.email, rec.email);
    QCOMPARE(stored.tel, rec.tel);
    QVERIFY(m_module->updateUserTelephone(id, text.left(40)));
    QCOMPARE(m_module->getClientUserForId(id).tel, text.left(40));
    // Reading a positive count shows that TQ_Clients still exists after the text with DROP TABLE.
    QVERIFY(m_db->scalar(QStringLiteral("select count(*) from TQ_Clients")).toInt() > 0);
}

// --- balance ------------------------------------------------------------------

void TestDataModuleAccounts::changeBalance_data()
{
    // The rows stand on both sides of zero. 7 - 7 leaves 0 and is allowed, while 7 - 8 and 0 - 1
    // would go below zero and must change nothing.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("moved");

    QTest::newRow("charge equal to the balance") << 7 << -7 << true;
    QTest::newRow("charge one unit more") << 7 << -8 << false;
    QTest::newRow("charge from an empty balance") << 0 << -1 << false;
    QTest::newRow("increase") << 7 << 5 << true;
}

void TestDataModuleAccounts::changeBalance()
{
    QFETCH(int, start);
    QFETCH(int, change);
    QFETCH(bool, moved);

    const qint64 id = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("bal")), start);
    QCOMPARE(m_module->changeUserBalance(id, change, QLatin1Char('d')), moved);
    // A refused charge leaves the whole balance; the module does not take the part that is there.
    QCOMPARE(m_module->getUserBalance(id), moved ? start + change : start);

    QSqlQuery history(m_db->admin());
    history.prepare(
        QStringLiteral("select `Change`, Kind, EID, UserDateTime is not null, "
                       "ServerDateTime is not null from TQ_balance_history where CID = :c"));
    history.bindValue(QStringLiteral(":c"), id);
    QVERIFY(history.exec());
    // The history has a row exactly when the balance moved. A row without a change, or a change
    // without a row, would make the two disagree.
    QCOMPARE(history.next(), moved);
    if (moved) {
        // The change is entered with its sign, so a charge of 7 is stored as -7 and the rows can
        // be summed.
        QCOMPARE(history.value(0).toInt(), change);
        QCOMPARE(history.value(1).toString(), QStringLiteral("d"));
        QCOMPARE(history.value(2).toLongLong(), qint64(0));
        QVERIFY(history.value(3).toBool());
        QVERIFY(history.value(4).toBool());
        QVERIFY(!history.next());
    }

    const qint64 missing =
        m_db->scalar(QStringLiteral("select max(ID) + 1000 from TQ_Clients")).toLongLong();
    // An account that does not exist is refused for an increase as well, and no history row is
    // written for it.
    QVERIFY(!m_module->changeUserBalance(missing, change, QLatin1Char('d')));
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from TQ_balance_history where CID = :c"),
                          {{QStringLiteral(":c"), missing}})
                 .toInt(),
             0);
}

// A lookup only ever asks for a request made moments before; older ones
// would pile up with every charge and every lookup.
void TestDataModuleAccounts::moneyStepsForgetRequestsOlderThanADay()
{
    // The balance of 5 is enough for the charge of 1 below, so the charge succeeds and does its
    // clearing.
    const qint64 id = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("req")), 5);
    const auto addRequest = [&](const QString& age) {
        // Id128 gives 32 hexadecimal digits without braces or hyphens.
        const QString key = QUuid::createUuid().toString(QUuid::Id128);
        // The age is put into the text because the unit of an INTERVAL cannot be a bound value;
        // the key and the account are bound.
        m_db->exec(QStringLiteral("insert into TQ_requests(RequestID, CID, Result, CreatedAt) "
                                  "values (:r, :c, 1, NOW() - INTERVAL %1)")
                       .arg(age),
                   {{QStringLiteral(":r"), key}, {QStringLiteral(":c"), id}});
        return key;
    };
    // 25 and 23 hours lie on either side of a day, with an hour to spare for the time the test
    // takes.
    const QString old = addRequest(QStringLiteral("25 HOUR"));
    const QString recent = addRequest(QStringLiteral("23 HOUR"));
    QVERIFY(m_module->changeUserBalance(id, -1, QLatin1Char('d')));
    const auto kept = [&](const QString& key) {
        return m_db->scalar(QStringLiteral("select count(*) from TQ_requests where RequestID = :r"),
                            {{QStringLiteral(":r"), key}})
                   .toInt() == 1;
    };
    QVERIFY(!kept(old));
    QVERIFY(kept(recent));
    // Two rows remain: the one of 23 hours and one that the charge entered for itself.
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from TQ_requests where CID = :c"),
                          {{QStringLiteral(":c"), id}})
                 .toInt(),
             2);
}

void TestDataModuleAccounts::changeBalanceOfZeroDoesNotContactServer()
{
    m_db->installBrokenSettings(1); // any contact would raise
    // Both forms must return false before they open a connection, because with these settings
    // opening one would raise an exception and end the test.
    QVERIFY(!m_module->changeUserBalance(1, 0, QLatin1Char('d')));
    QVERIFY(!m_module->changeUserBalanceNoDisconnect(1, 0, QLatin1Char('d')));
    QVERIFY(!m_module->connected());
}

void TestDataModuleAccounts::concurrentChargesKeepBalanceAndHistoryInStep()
{
    // Forty rounds of 3 and forty of 2 ask for 120 + 80 = 200 from a balance of 150, so the
    // account must run short whatever the order of the threads.
    constexpr int start = 150;
    constexpr int rounds = 40;
    const qint64 id = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("race")), start);

    // Two organisers charge the same account at once; together they ask for
    // more than it holds, so some charges must fail.
    std::atomic<int> charged{0};
    std::atomic<int> successes{0};
    std::atomic<bool> failed{false};
    // Each thread makes its own DataModule, because a Qt database connection may be used only in
    // the thread that created it. Amounts are added up only when the call returned true.
    const auto organiser = [&](int amount) {
        try {
            DataModule module;
            for (int i = 0; i < rounds; ++i) {
                if (module.changeUserBalance(id, -amount, QLatin1Char('d'))) {
                    charged += amount;
                    ++successes;
                }
            }
        } catch (...) {
            // An exception that left the thread function would end the whole program, so it is
            // only noted here and checked after both threads have joined.
            failed = true;
        }
    };
    std::thread first(organiser, 3);
    std::thread second(organiser, 2);
    // Both threads must have ended before any check, since a failing check returns and would
    // destroy running threads and the locals they refer to.
    first.join();
    second.join();
    QVERIFY(!failed);

    QVERIFY(charged > 0);
    // rounds * 5 is the 200 asked for in total. Reaching it would mean that more was charged than
    // the account held.
    QVERIFY(charged < rounds * 5);
    // The balance, the number of history rows and their sum are each compared with what the
    // threads counted. A lost update or a missing row would break at least one of them.
    QCOMPARE(m_module->getUserBalance(id), start - charged.load());
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from TQ_balance_history where CID = :c"),
                          {{QStringLiteral(":c"), id}})
                 .toInt(),
             successes.load());
    QCOMPARE(
        m_db->scalar(QStringLiteral("select -sum(`Change`) from TQ_balance_history where CID = :c"),
                     {{QStringLiteral(":c"), id}})
            .toInt(),
        charged.load());
}

// Follows one account from 10 to 6 to 2. The NoDisconnect forms leave the connection open, while
// the plain forms close it even if an earlier call had opened it.
void TestDataModuleAccounts::balanceMethodsCloseOrKeepConnection()
{
    const qint64 id = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("keep")), 10);
    QCOMPARE(m_module->getUserBalanceNoDisconnect(id), 10);
    QVERIFY(m_module->connected());
    QVERIFY(m_module->changeUserBalanceNoDisconnect(id, -4, QLatin1Char('d')));
    QVERIFY(m_module->connected());
    QVERIFY(m_module->changeUserBalance(id, -4, QLatin1Char('d')));
    QVERIFY(!m_module->connected());
    QCOMPARE(m_module->getUserBalance(id), 2);
    QVERIFY(!m_module->connected());

    // The given time must be stored, not the current one. The method leaves the connection open,
    // and the row is found again by its exam id 77.
    QVERIFY(m_module->addUserBalanceHistory(id, 77, QDateTime(QDate(2024, 5, 1), QTime(10, 30)), 9,
                                            QStringLiteral("i")));
    QVERIFY(m_module->connected());
    QCOMPARE(
        m_db->scalar(QStringLiteral("select UserDateTime from TQ_balance_history where CID = :c "
                                    "and EID = 77"),
                     {{QStringLiteral(":c"), id}})
            .toDateTime(),
        QDateTime(QDate(2024, 5, 1), QTime(10, 30)));
    const qint64 missing =
        m_db->scalar(QStringLiteral("select max(ID) + 1000 from TQ_Clients")).toLongLong();
    // An unknown account reads as 0, the same as an empty one, so the balance alone does not tell
    // whether an account exists.
    QCOMPARE(m_module->getUserBalance(missing), 0);
}

void TestDataModuleAccounts::lastOrderId()
{
    const qint64 user = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("ord")));
    // Without any order the result is 0, not the -1 that an unknown login gives.
    QCOMPARE(m_module->getLastOrderId(user), qint64(0));
    m_db->exec(QStringLiteral("insert into TQ_orders(user_id, price) values (:u, 100)"),
               {{QStringLiteral(":u"), user}});
    const qint64 last =
        m_db->exec(QStringLiteral("insert into TQ_orders(user_id, price) values (:u, 200)"),
                   {{QStringLiteral(":u"), user}});
    // The newest order belongs to another user, so a lookup that forgot to filter by user would
    // return the wrong id.
    m_db->exec(QStringLiteral("insert into TQ_orders(user_id, price) values (:u, 300)"),
               {{QStringLiteral(":u"), user + 1}});
    QCOMPARE(m_module->getLastOrderId(user), last);
    QVERIFY(!m_module->connected());
}

// --- parameters, versions, tokens ---------------------------------------------

void TestDataModuleAccounts::parameters()
{
    // A row of our own, so that parallel tests never meet.
    const int id = 1000000 + QRandomGenerator::global()->bounded(1000000);
    m_db->exec(QStringLiteral("insert into params(id, boolparam, intparam, doubleparam, strparam) "
                              "values (:id, TRUE, -42, 2.5, :s)"),
               {{QStringLiteral(":id"), id},
                {QStringLiteral(":s"), QStringLiteral("https://x.example/a?b=c")}});
    // One row holds all four kinds of value, and each getter must read its own column.
    QCOMPARE(m_module->getBoolParam(id), true);
    QCOMPARE(m_module->getIntParam(id), -42);
    QCOMPARE(m_module->getDoubleParam(id), 2.5);
    QCOMPARE(m_module->getStrParam(id), QStringLiteral("https://x.example/a?b=c"));
    QVERIFY(m_module->connected()); // the getters leave the connection open

    // A missing row reads as the integer 0 in every form.
    const int missing = id + 1000000;
    // The test's own ids run from 1,000,000 to 1,999,999, so adding 1,000,000 gives an id outside
    // that range.
    QCOMPARE(m_module->getBoolParam(missing), false);
    QCOMPARE(m_module->getIntParam(missing), 0);
    QCOMPARE(m_module->getDoubleParam(missing), 0.0);
    // The text getter gives "0" and not an empty text for a missing row, so callers cannot test
    // for emptiness to find out.
    QCOMPARE(m_module->getStrParam(missing), QStringLiteral("0"));

    // The rows the program reads are seeded.
    for (int seeded : {4, 11, 12, 13})
        QVERIFY2(m_module->getIntParam(seeded) > 0, qPrintable(QString::number(seeded)));
    // Rows 5, 6 and 7 are read as text, the four rows above as numbers.
    for (int seeded : {5, 6, 7})
        QVERIFY(!m_module->getStrParam(seeded).isEmpty());

    QVERIFY(!raisedText([&] {
                 m_module->getParam(QStringLiteral("1; drop table params"), 4);
             }).isEmpty());
    // The table and its row 4 must still be there after the call above.
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from params where id = 4")).toInt(), 1);
}

void TestDataModuleAccounts::versionFromBase()
{
    // Two parts are packed into one number, the first in the upper 16 bits: 7 * 65536 + 3 =
    // 458755.
    const quint32 version = (7u << 16) + 3u;
    // "insert ignore" lets the test run again on the same database, where the row may already
    // exist.
    m_db->exec(QStringLiteral("insert ignore into TQ_versions(`version`) values (:v)"),
               {{QStringLiteral(":v"), version}});
    // Other rows may hold a higher version, so the result is compared with the table's maximum and
    // has only to be at least the version added here.
    QCOMPARE(m_module->getVersionFromBase(),
             m_db->scalar(QStringLiteral("select max(`version`) from TQ_versions")).toUInt());
    QVERIFY(m_module->getVersionFromBase() >= version);
}

void TestDataModuleAccounts::apiTokens()
{
    // A random id between 2,000,000 and 2,999,999 keeps the counts below free of tokens from other
    // runs.
    const qint32 user = 2000000 + QRandomGenerator::global()->bounded(1000000);
    const qint32 other = user + 1;
    QVERIFY(m_module->insertApiToken(user, QStringLiteral("hash-a")));
    QVERIFY(m_module->insertApiToken(user, QStringLiteral("hash-b")));
    // The neighbouring id gets a token too, to show that deleting for one user leaves the other's
    // token alone.
    QVERIFY(m_module->insertApiToken(other, QStringLiteral("hash-c")));
    QVERIFY(m_module->connected());
    // The count also requires an id and a creation time, which insertApiToken() is not given and
    // which must be filled in all the same.
    const auto count = [&](qint32 who) {
        return m_db
            ->scalar(QStringLiteral("select count(*) from TQ_api_tokens where user_id = :u and "
                                    "id > 0 and created_at is not null"),
                     {{QStringLiteral(":u"), who}})
            .toInt();
    };
    QCOMPARE(count(user), 2);
    QVERIFY(m_module->deleteAllApiTokensForUser(user));
    QCOMPARE(count(user), 0);
    QCOMPARE(count(other), 1);
    // Removes the last token, so the test leaves no rows for its two ids.
    QVERIFY(m_module->deleteAllApiTokensForUser(other));
}

// Runs without a graphical application, as the prompts are recorded and not shown.
QTEST_GUILESS_MAIN(TestDataModuleAccounts)
#include "tst_datamodule_accounts.moc"
