// The data module against a real MariaDB server: connection, accounts,
// passwords, balance, orders, parameters, versions and web-service tokens.

#include "LKCryptorEngine.h"
#include "PasswordHash.h"
#include "Prompts.h"
#include "TestDatabase.h"
#include "UnitDataModule.h"

#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

const QString UnableToConnect = QStringLiteral("Unable to connect to the server!");

// The text of the exception fn raises, or "(none)".
template <typename Fn> QString RaisedText(Fn fn)
{
    try {
        fn();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(none)");
}

qint64 ConnectionId(TDataModuleMain& module)
{
    QSqlQuery query(module.UniConnection);
    if (!query.exec(QStringLiteral("select CONNECTION_ID()")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

} // namespace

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
    void updatedPasswordIsStoredAsHash();
    void accountUpdatesAndRecord();
    void hostileTextsAreStoredUnchanged_data();
    void hostileTextsAreStoredUnchanged();

    void changeBalance_data();
    void changeBalance();
    void changeBalanceOfZeroDoesNotContactServer();
    void concurrentChargesKeepBalanceAndHistoryInStep();
    void balanceMethodsCloseOrKeepConnection();
    void lastOrderId();

    void parameters();
    void versionFromBase();
    void apiTokens();

private:
    std::unique_ptr<TTestDatabase> fDb;
    std::unique_ptr<TDataModuleMain> fModule;
    TScriptedPrompts fPrompts;
    std::unique_ptr<TPromptsGuard> fPromptsGuard;
};

void TestDataModuleAccounts::initTestCase()
{
    fDb = std::make_unique<TTestDatabase>();
    if (!fDb->Problem().isEmpty())
        QFAIL(qPrintable(fDb->Problem()));
}

void TestDataModuleAccounts::init()
{
    fDb->InstallSettings();
    fModule = std::make_unique<TDataModuleMain>();
    fPrompts = TScriptedPrompts();
    fPromptsGuard = std::make_unique<TPromptsGuard>(fPrompts);
}

void TestDataModuleAccounts::cleanup()
{
    fPromptsGuard.reset();
    fModule.reset();
    TTestDatabase::RemoveSettings();
}

// --- connection ---------------------------------------------------------------

void TestDataModuleAccounts::connectFailuresRaiseUnableToConnect_data()
{
    QTest::addColumn<int>("broken"); // 0: no SQL_Server, 1: no server on the port, 2: no settings
    QTest::newRow("settings without SQL_Server") << 0;
    QTest::newRow("server down") << 1;
    QTest::newRow("no settings loaded") << 2;
}

void TestDataModuleAccounts::connectFailuresRaiseUnableToConnect()
{
    QFETCH(int, broken);
    if (broken == 0)
        fDb->InstallBrokenSettings(0);
    else if (broken == 1)
        fDb->InstallBrokenSettings(1); // nothing listens on port 1
    else
        TTestDatabase::RemoveSettings();

    QCOMPARE(RaisedText([&] { fModule->Connect(); }), UnableToConnect);
    QCOMPARE(RaisedText([&] { fModule->IsExistsUser(QStringLiteral("x")); }), UnableToConnect);
    QVERIFY(!fModule->Connected());
}

void TestDataModuleAccounts::openConnectionIsReusedUntilClosed()
{
    QVERIFY(fModule->Connect());
    const qint64 first = ConnectionId(*fModule);
    QVERIFY(first > 0);

    // Settings changed while open take effect only after a close.
    SettingsEngine->Params[QStringLiteral("SQL_Port")].SetUInt16Param(1);
    QVERIFY(fModule->Connect());
    fModule->GetIntParam(13); // leaves the connection open
    QCOMPARE(ConnectionId(*fModule), first);

    fModule->Disconnect();
    QCOMPARE(RaisedText([&] { fModule->Connect(); }), UnableToConnect);
}

void TestDataModuleAccounts::dataModuleCreateLeavesConnectionClosed()
{
    fModule->DataModuleCreate();
    QVERIFY(!fModule->Connected());

    fDb->InstallBrokenSettings(1);
    QCOMPARE(RaisedText([&] { fModule->DataModuleCreate(); }), UnableToConnect);
}

void TestDataModuleAccounts::doSQL()
{
    const qint64 user = fDb->AddClient(TTestDatabase::UniqueName(QStringLiteral("dosql")));
    QVERIFY(fModule->DoSQL(
        QStringLiteral("INSERT INTO TQ_orders(user_id,price) VALUES (%1,%2)").arg(user).arg(250)));
    QVERIFY(!fModule->Connected());
    QCOMPARE(fDb->Scalar(QStringLiteral("select price from TQ_orders where user_id = :u"),
                         {{QStringLiteral(":u"), user}})
                 .toInt(),
             250);

    QVERIFY(!fModule->DoSQL(QStringLiteral("INSERT INTO TQ_no_such_table VALUES (1)")));
    QVERIFY(!fModule->Connected());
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

void TestDataModuleAccounts::loginAndEmailLookups()
{
    QFETCH(int, asked);
    QFETCH(bool, loginFound);
    QFETCH(bool, emailFound);

    const QString login = TTestDatabase::UniqueName(QStringLiteral("Look"));
    const QString email = login + QStringLiteral("@Mail.example");
    const qint64 id = fDb->AddClient(login);
    fDb->Exec(QStringLiteral("update TQ_Clients set Email = :e where ID = :id"),
              {{QStringLiteral(":e"), email}, {QStringLiteral(":id"), id}});

    const auto variant = [asked](const QString& stored) {
        return asked == 0 ? stored : asked == 1 ? stored.toUpper() : stored + QStringLiteral("x");
    };
    QCOMPARE(fModule->IsExistsUser(variant(login)), loginFound);
    QCOMPARE(fModule->GetClientIdByUserLogin(variant(login)), loginFound ? id : qint64(-1));
    QCOMPARE(fModule->IsExistsEmail(variant(email)), emailFound);
    QVERIFY(!fModule->Connected());
}

void TestDataModuleAccounts::createUser()
{
    TClientUserRec rec;
    rec.Login = TTestDatabase::UniqueName(QStringLiteral("new"));
    rec.Pass = QStringLiteral("Secret#2024");
    rec.Surname = QStringLiteral("Məmmədova");
    rec.Name = QStringLiteral("Aysel");
    rec.Patronymic = QStringLiteral("Rəşid qızı");
    rec.GUID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    rec.Tel = QStringLiteral("+994 50 123 45 67");
    rec.Email = rec.Login + QStringLiteral("@example.org");

    const qint32 startingBalance =
        fDb->Scalar(QStringLiteral("select intparam from params where id = 13")).toInt();
    const qint64 before =
        fDb->Scalar(QStringLiteral("select coalesce(max(ID), 0) from TQ_Clients")).toLongLong();
    QVERIFY(fModule->CreateUser(rec));
    QCOMPARE(fPrompts.Messages, QStringList{QStringLiteral("User created successfully!")});
#if defined(Q_OS_LINUX)
    QCOMPARE(rec.OS, QStringLiteral("Linux"));
#endif

    const qint64 id = fModule->GetClientIdByUserLogin(rec.Login);
    QVERIFY(id > before);
    const TClientUserRec stored = fModule->GetUserRecForID(id);
    QCOMPARE(stored.Login, rec.Login);
    QCOMPARE(stored.Surname, rec.Surname);
    QCOMPARE(stored.Patronymic, rec.Patronymic);
    QCOMPARE(stored.GUID, rec.GUID);
    QCOMPARE(stored.Tel, rec.Tel);
    QCOMPARE(stored.Email, rec.Email);
    QCOMPARE(stored.OS, rec.OS);
    QVERIFY(stored.Pass.startsWith(QLatin1String("$argon2id$")));
    QCOMPARE(fModule->GetUserBalance(id), startingBalance);

    QSqlQuery history(fDb->Admin());
    history.prepare(
        QStringLiteral("select `Change`, Kind, EID from TQ_balance_history where CID = :c"));
    history.bindValue(QStringLiteral(":c"), id);
    QVERIFY(history.exec());
    QVERIFY(history.next());
    QCOMPARE(history.value(0).toInt(), startingBalance);
    QCOMPARE(history.value(1).toString(), QStringLiteral("s"));
    QCOMPARE(history.value(2).toLongLong(), qint64(0));
    QVERIFY(!history.next());
}

void TestDataModuleAccounts::createUserWithTakenLoginFails()
{
    const QString login = TTestDatabase::UniqueName(QStringLiteral("taken"));
    const qint64 id = fDb->AddClient(login);
    TClientUserRec rec;
    rec.Login = login.toUpper(); // logins compare without regard to case
    rec.Pass = QStringLiteral("whatever1");
    QVERIFY(!fModule->CreateUser(rec));
    QVERIFY(fPrompts.Messages.isEmpty());
    QCOMPARE(fDb->Scalar(QStringLiteral("select count(*) from TQ_balance_history where CID = :c"),
                         {{QStringLiteral(":c"), id}})
                 .toInt(),
             0);
}

void TestDataModuleAccounts::createUserWithoutHistoryRowSaysSo()
{
    TClientUserRec rec;
    rec.Login = TTestDatabase::UniqueName(QStringLiteral("nohist"));
    rec.Pass = QStringLiteral("whatever1");
    const QString trigger = TTestDatabase::UniqueName(QStringLiteral("refuse_"));
    fDb->Exec(QStringLiteral("create trigger %1 before insert on TQ_balance_history for each row "
                             "if NEW.CID = (select ID from TQ_Clients where Login = '%2') then "
                             "signal sqlstate '45000' set message_text = 'refused'; end if")
                  .arg(trigger, rec.Login));
    const bool created = fModule->CreateUser(rec);
    fDb->Exec(QStringLiteral("drop trigger %1").arg(trigger));

    QVERIFY(created); // the account exists, only its history row is missing
    QCOMPARE(fPrompts.Messages, (QStringList{QStringLiteral("User created successfully!"),
                                             QStringLiteral("Unable to create user!")}));
    QVERIFY(fModule->IsExistsUser(rec.Login));
}

void TestDataModuleAccounts::passwords_data()
{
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

void TestDataModuleAccounts::passwords()
{
    QFETCH(bool, storedPlain);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    const QString password = QStringLiteral("Pa55-wörd");
    const QString login = TTestDatabase::UniqueName(QStringLiteral("pw"));
    const qint64 id = fDb->AddClient(login, 0, storedPlain ? password : HashPassword(password));

    // Logins compare without regard to case, passwords with it.
    QCOMPARE(fModule->IsExistsUserWithGivenPassword(login.toUpper(), typed),
             accepted ? id : qint64(-1));
    QVERIFY(!fModule->Connected());

    const QString stored = fModule->GetUserPassword(login);
    QCOMPARE(stored, fDb->Scalar(QStringLiteral("select Pass from TQ_Clients where ID = :id"),
                                 {{QStringLiteral(":id"), id}})
                         .toString());
    if (storedPlain && !accepted) {
        QCOMPARE(stored, password); // a failed sign-in leaves an old row as it was
    } else {
        QVERIFY(IsPasswordHash(stored));
        QCOMPARE(CheckPassword(stored, password), TPasswordCheck::Match);
        QCOMPARE(fModule->IsExistsUserWithGivenPassword(login, password), id);
    }
    QCOMPARE(fModule->IsExistsUserWithGivenPassword(login + QStringLiteral("x"), password),
             qint64(-1));
}

void TestDataModuleAccounts::updatedPasswordIsStoredAsHash()
{
    const QString login = TTestDatabase::UniqueName(QStringLiteral("upd"));
    const qint64 id = fDb->AddClient(login, 0, HashPassword(QStringLiteral("old-one")));
    QVERIFY(fModule->UpdateUserPassword(id, QStringLiteral("new-one")));
    QVERIFY(!fModule->Connected());
    const QString stored = fModule->GetUserPassword(login);
    QVERIFY(IsPasswordHash(stored));
    QVERIFY(!stored.contains(QLatin1String("new-one")));
    QCOMPARE(fModule->IsExistsUserWithGivenPassword(login, QStringLiteral("old-one")), qint64(-1));
    QCOMPARE(fModule->IsExistsUserWithGivenPassword(login, QStringLiteral("new-one")), id);
    QCOMPARE(fModule->GetUserPassword(login + QStringLiteral("-missing")), QString());
}

void TestDataModuleAccounts::accountUpdatesAndRecord()
{
    const QString login = TTestDatabase::UniqueName(QStringLiteral("rec"));
    const qint64 id = fDb->AddClient(login);
    QVERIFY(fModule->UpdateUserEmail(id, QStringLiteral("New@Example.org")));
    QVERIFY(fModule->UpdateUserTelephone(id, QStringLiteral("+1 555 0100")));
    QVERIFY(!fModule->Connected());
    const TClientUserRec rec = fModule->GetUserRecForID(id);
    QCOMPARE(rec.Login, login);
    QCOMPARE(rec.Email, QStringLiteral("New@Example.org"));
    QCOMPARE(rec.Tel, QStringLiteral("+1 555 0100"));

    const qint64 missing =
        fDb->Scalar(QStringLiteral("select max(ID) + 1000 from TQ_Clients")).toLongLong();
    QVERIFY(fModule->GetUserRecForID(missing).Login.isEmpty());
    // A refused update (an e-mail address longer than the column) is False.
    QVERIFY(!fModule->UpdateUserEmail(id, QString(300, QLatin1Char('e'))));
}

void TestDataModuleAccounts::hostileTextsAreStoredUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("O'Brien \"the\" `tick`");
    QTest::newRow("statement end and comment") << QStringLiteral("x'; DROP TABLE TQ_Clients; -- ");
    QTest::newRow("comment markers") << QStringLiteral("a/* b */#c -- d");
    QTest::newRow("backslashes and placeholders") << QStringLiteral("\\' :ID ? %s \\0");
    QTest::newRow("outside the basic plane") << QStringLiteral("📝 Əli");
}

void TestDataModuleAccounts::hostileTextsAreStoredUnchanged()
{
    QFETCH(QString, text);
    TClientUserRec rec;
    rec.Login = TTestDatabase::UniqueName(QString()) + text;
    rec.Pass = text;
    rec.Surname = text;
    rec.Email = text + TTestDatabase::UniqueName(QStringLiteral("@"));
    rec.Tel = text.left(40);
    QVERIFY(fModule->CreateUser(rec));

    QVERIFY(fModule->IsExistsUser(rec.Login));
    QVERIFY(fModule->IsExistsEmail(rec.Email));
    const qint64 id = fModule->IsExistsUserWithGivenPassword(rec.Login, text);
    QVERIFY(id > 0);
    const TClientUserRec stored = fModule->GetUserRecForID(id);
    QCOMPARE(stored.Login, rec.Login);
    QCOMPARE(stored.Surname, text);
    QCOMPARE(stored.Email, rec.Email);
    QCOMPARE(stored.Tel, rec.Tel);
    QVERIFY(fModule->UpdateUserTelephone(id, text.left(40)));
    QCOMPARE(fModule->GetUserRecForID(id).Tel, text.left(40));
    QVERIFY(fDb->Scalar(QStringLiteral("select count(*) from TQ_Clients")).toInt() > 0);
}

// --- balance ------------------------------------------------------------------

void TestDataModuleAccounts::changeBalance_data()
{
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

    const qint64 id = fDb->AddClient(TTestDatabase::UniqueName(QStringLiteral("bal")), start);
    QCOMPARE(fModule->ChangeUserBalance(id, change, QLatin1Char('d')), moved);
    QCOMPARE(fModule->GetUserBalance(id), moved ? start + change : start);

    QSqlQuery history(fDb->Admin());
    history.prepare(
        QStringLiteral("select `Change`, Kind, EID, UserDateTime is not null, "
                       "ServerDateTime is not null from TQ_balance_history where CID = :c"));
    history.bindValue(QStringLiteral(":c"), id);
    QVERIFY(history.exec());
    QCOMPARE(history.next(), moved);
    if (moved) {
        QCOMPARE(history.value(0).toInt(), change);
        QCOMPARE(history.value(1).toString(), QStringLiteral("d"));
        QCOMPARE(history.value(2).toLongLong(), qint64(0));
        QVERIFY(history.value(3).toBool());
        QVERIFY(history.value(4).toBool());
        QVERIFY(!history.next());
    }

    const qint64 missing =
        fDb->Scalar(QStringLiteral("select max(ID) + 1000 from TQ_Clients")).toLongLong();
    QVERIFY(!fModule->ChangeUserBalance(missing, change, QLatin1Char('d')));
    QCOMPARE(fDb->Scalar(QStringLiteral("select count(*) from TQ_balance_history where CID = :c"),
                         {{QStringLiteral(":c"), missing}})
                 .toInt(),
             0);
}

void TestDataModuleAccounts::changeBalanceOfZeroDoesNotContactServer()
{
    fDb->InstallBrokenSettings(1); // any contact would raise
    QVERIFY(!fModule->ChangeUserBalance(1, 0, QLatin1Char('d')));
    QVERIFY(!fModule->ChangeUserBalanceNoDisconnect(1, 0, QLatin1Char('d')));
    QVERIFY(!fModule->Connected());
}

void TestDataModuleAccounts::concurrentChargesKeepBalanceAndHistoryInStep()
{
    constexpr int start = 150;
    constexpr int rounds = 40;
    const qint64 id = fDb->AddClient(TTestDatabase::UniqueName(QStringLiteral("race")), start);

    // Two organisers charge the same account at once; together they ask for
    // more than it holds, so some charges must fail.
    std::atomic<int> charged{0};
    std::atomic<int> successes{0};
    std::atomic<bool> failed{false};
    const auto organiser = [&](int amount) {
        try {
            TDataModuleMain module;
            for (int i = 0; i < rounds; ++i) {
                if (module.ChangeUserBalance(id, -amount, QLatin1Char('d'))) {
                    charged += amount;
                    ++successes;
                }
            }
        } catch (...) {
            failed = true;
        }
    };
    std::thread first(organiser, 3);
    std::thread second(organiser, 2);
    first.join();
    second.join();
    QVERIFY(!failed);

    QVERIFY(charged > 0);
    QVERIFY(charged < rounds * 5);
    QCOMPARE(fModule->GetUserBalance(id), start - charged.load());
    QCOMPARE(fDb->Scalar(QStringLiteral("select count(*) from TQ_balance_history where CID = :c"),
                         {{QStringLiteral(":c"), id}})
                 .toInt(),
             successes.load());
    QCOMPARE(
        fDb->Scalar(QStringLiteral("select -sum(`Change`) from TQ_balance_history where CID = :c"),
                    {{QStringLiteral(":c"), id}})
            .toInt(),
        charged.load());
}

void TestDataModuleAccounts::balanceMethodsCloseOrKeepConnection()
{
    const qint64 id = fDb->AddClient(TTestDatabase::UniqueName(QStringLiteral("keep")), 10);
    QCOMPARE(fModule->GetUserBalanceNoDisconnect(id), 10);
    QVERIFY(fModule->Connected());
    QVERIFY(fModule->ChangeUserBalanceNoDisconnect(id, -4, QLatin1Char('d')));
    QVERIFY(fModule->Connected());
    QVERIFY(fModule->ChangeUserBalance(id, -4, QLatin1Char('d')));
    QVERIFY(!fModule->Connected());
    QCOMPARE(fModule->GetUserBalance(id), 2);
    QVERIFY(!fModule->Connected());

    QVERIFY(fModule->AddUserBalanceHistory(id, 77, QDateTime(QDate(2024, 5, 1), QTime(10, 30)), 9,
                                           QStringLiteral("i")));
    QVERIFY(fModule->Connected());
    QCOMPARE(
        fDb->Scalar(QStringLiteral("select UserDateTime from TQ_balance_history where CID = :c "
                                   "and EID = 77"),
                    {{QStringLiteral(":c"), id}})
            .toDateTime(),
        QDateTime(QDate(2024, 5, 1), QTime(10, 30)));
    const qint64 missing =
        fDb->Scalar(QStringLiteral("select max(ID) + 1000 from TQ_Clients")).toLongLong();
    QCOMPARE(fModule->GetUserBalance(missing), 0);
}

void TestDataModuleAccounts::lastOrderId()
{
    const qint64 user = fDb->AddClient(TTestDatabase::UniqueName(QStringLiteral("ord")));
    QCOMPARE(fModule->GetLastOrderId(user), qint64(0));
    fDb->Exec(QStringLiteral("insert into TQ_orders(user_id, price) values (:u, 100)"),
              {{QStringLiteral(":u"), user}});
    const qint64 last =
        fDb->Exec(QStringLiteral("insert into TQ_orders(user_id, price) values (:u, 200)"),
                  {{QStringLiteral(":u"), user}});
    fDb->Exec(QStringLiteral("insert into TQ_orders(user_id, price) values (:u, 300)"),
              {{QStringLiteral(":u"), user + 1}});
    QCOMPARE(fModule->GetLastOrderId(user), last);
    QVERIFY(!fModule->Connected());
}

// --- parameters, versions, tokens ---------------------------------------------

void TestDataModuleAccounts::parameters()
{
    // A row of our own, so that parallel tests never meet.
    const int id = 1000000 + QRandomGenerator::global()->bounded(1000000);
    fDb->Exec(QStringLiteral("insert into params(id, boolparam, intparam, doubleparam, strparam) "
                             "values (:id, TRUE, -42, 2.5, :s)"),
              {{QStringLiteral(":id"), id},
               {QStringLiteral(":s"), QStringLiteral("https://x.example/a?b=c")}});
    QCOMPARE(fModule->GetBoolParam(id), true);
    QCOMPARE(fModule->GetIntParam(id), -42);
    QCOMPARE(fModule->GetDoubleParam(id), 2.5);
    QCOMPARE(fModule->GetStrParam(id), QStringLiteral("https://x.example/a?b=c"));
    QVERIFY(fModule->Connected()); // the getters leave the connection open

    // A missing row reads as the integer 0 in every form.
    const int missing = id + 1000000;
    QCOMPARE(fModule->GetBoolParam(missing), false);
    QCOMPARE(fModule->GetIntParam(missing), 0);
    QCOMPARE(fModule->GetDoubleParam(missing), 0.0);
    QCOMPARE(fModule->GetStrParam(missing), QStringLiteral("0"));

    // The rows the program reads are seeded.
    for (int seeded : {4, 11, 12, 13})
        QVERIFY2(fModule->GetIntParam(seeded) > 0, qPrintable(QString::number(seeded)));
    for (int seeded : {5, 6, 7})
        QVERIFY(!fModule->GetStrParam(seeded).isEmpty());

    QVERIFY(!RaisedText([&] {
                 fModule->GetParam(QStringLiteral("1; drop table params"), 4);
             }).isEmpty());
    QCOMPARE(fDb->Scalar(QStringLiteral("select count(*) from params where id = 4")).toInt(), 1);
}

void TestDataModuleAccounts::versionFromBase()
{
    const quint32 version = (7u << 16) + 3u;
    fDb->Exec(QStringLiteral("insert ignore into TQ_versions(`version`) values (:v)"),
              {{QStringLiteral(":v"), version}});
    QCOMPARE(fModule->GetVersionFromBase(),
             fDb->Scalar(QStringLiteral("select max(`version`) from TQ_versions")).toUInt());
    QVERIFY(fModule->GetVersionFromBase() >= version);
}

void TestDataModuleAccounts::apiTokens()
{
    const qint32 user = 2000000 + QRandomGenerator::global()->bounded(1000000);
    const qint32 other = user + 1;
    QVERIFY(fModule->InsertApiToken(user, QStringLiteral("hash-a")));
    QVERIFY(fModule->InsertApiToken(user, QStringLiteral("hash-b")));
    QVERIFY(fModule->InsertApiToken(other, QStringLiteral("hash-c")));
    QVERIFY(fModule->Connected());
    const auto count = [&](qint32 who) {
        return fDb
            ->Scalar(QStringLiteral("select count(*) from TQ_api_tokens where user_id = :u and "
                                    "id > 0 and created_at is not null"),
                     {{QStringLiteral(":u"), who}})
            .toInt();
    };
    QCOMPARE(count(user), 2);
    QVERIFY(fModule->DeleteAllApiTokensForUser(user));
    QCOMPARE(count(user), 0);
    QCOMPARE(count(other), 1);
    QVERIFY(fModule->DeleteAllApiTokensForUser(other));
}

QTEST_GUILESS_MAIN(TestDataModuleAccounts)
#include "tst_datamodule_accounts.moc"
