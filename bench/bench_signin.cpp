// Signing in against the tests' MariaDB: the server work from the login
// window's OK to the main window's first showing, as the program does it
// (the password check of the login window, then the account record and the
// published version the main window reads), against the bare round trips
// it needs: one connection, the same three statements and the same password
// verification. A wrong password is the check alone against the same
// connection, statement and verification.
//
// Needs a MariaDB with the program's schema, as the tests' fixture starts it:
//   tests/support/mariadb_fixture.sh start <folder> <lkcwrite>
//   TESSARIN_TEST_STATE=<folder> bench_signin
#include "BenchServer.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "PasswordHash.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace {

const QString Password = QStringLiteral("Bench-pass-7");
const QString WrongPassword = QStringLiteral("Bench-pass-8");

// An account whose password is stored as the program stores it (hashed),
// removed again at the end.
struct Account
{
    QString login = QStringLiteral("bench.signin.%1").arg(QDateTime::currentMSecsSinceEpoch());
    qint64 id = 0;
    quint32 version = 0;

    Account()
    {
        QSqlDatabase& db = dataModule->openedConnection();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("insert into TQ_Clients(Login, Pass, Surname, Name, Email) "
                                     "values (?, ?, 'Bench', 'Organiser', 'bench@example.org')"));
        query.addBindValue(login);
        query.addBindValue(hashPassword(Password));
        if (!query.exec())
            benchFailure(qPrintable(query.lastError().text()));
        id = query.lastInsertId().toLongLong();
        version = dataModule->getVersionFromBase();
        dataModule->disconnect();
    }
    ~Account()
    {
        execBound(dataModule->openedConnection(),
                  QStringLiteral("delete from TQ_Clients where ID = ?"), {id});
        dataModule->disconnect();
    }
};

Account* account = nullptr;

// What the program does from OK to the main window's first showing.
void programSignIn(const QString& password)
{
    const qint64 id = dataModule->isExistsUserWithGivenPassword(account->login, password);
    dataModule->disconnect();
    if (password != Password) {
        if (id != -1)
            benchFailure("a wrong password signed in");
        return;
    }
    if (id != account->id)
        benchFailure("the right password did not sign in");
    if (dataModule->getClientUserForId(id).login != account->login)
        benchFailure("the account record was not read");
    if (dataModule->getVersionFromBase() != account->version)
        benchFailure("the published version was not read");
    dataModule->disconnect();
}

// The same statements and verification on one connection of its own.
void bareSignIn(const QString& password)
{
    QSqlDatabase db = QSqlDatabase::cloneDatabase(dataModule->connection, QStringLiteral("bare"));
    {
        if (!db.open())
            benchFailure(qPrintable(db.lastError().text()));
        QSqlQuery check = execBound(
            db, QStringLiteral("select ID, Pass from TQ_Clients where Login = ? limit 1;"),
            {account->login});
        if (!check.next())
            benchFailure("no account");
        const bool match =
            checkPassword(check.value(1).toString(), password) == PasswordCheck::Match;
        if (match != (password == Password))
            benchFailure("the bare check went wrong");
        if (match) {
            QSqlQuery record =
                execBound(db, QStringLiteral("select * from TQ_Clients where ID = ? limit 1;"),
                          {check.value(0)});
            if (!record.next() ||
                record.value(QStringLiteral("Login")).toString() != account->login)
                benchFailure("the bare record was not read");
            QSqlQuery version = execBound(
                db, QStringLiteral("SELECT MAX(`version`) AS lastversion FROM `TQ_versions`"));
            if (!version.next() || version.value(0).toUInt() != account->version)
                benchFailure("the bare version was not read");
        }
        db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
}

void signIn(benchmark::State& state, const char* name, const QString* password)
{
    pairedRatios().run(
        state, name, 1.25, [&] { programSignIn(*password); }, [&] { bareSignIn(*password); });
}

BENCHMARK_CAPTURE(signIn, right, "sign_in_vs_round_trips", &Password)->Apply(pairedRuns);
BENCHMARK_CAPTURE(signIn, wrong, "sign_in_wrong_password_vs_round_trips", &WrongPassword)
    ->Apply(pairedRuns);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    initializeBenchmarks(argc, argv);
    const QHash<QString, QString> server = serviceSettings("mariadb");
    if (server.isEmpty()) {
        std::printf("bench_signin: skipped, no MariaDB: start one with "
                    "tests/support/mariadb_fixture.sh start <folder> <lkcwrite> and run with "
                    "TESSARIN_TEST_STATE=<folder>\n");
        return 0;
    }
    {
        BenchServices services(server);
        Account fixture;
        account = &fixture;
        benchmark::RunSpecifiedBenchmarks();
        account = nullptr;
    }
    pairedRatios().print();
    benchmark::Shutdown();
    return 0;
}
