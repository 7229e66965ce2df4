// The data module's money steps. Each is one server transaction under a
// request identifier of its own (TQ_requests), run on the data module's step
// thread, on a connection that thread keeps open between steps, while the
// window keeps painting. Once its request may have reached the server, its
// outcome is unknown until the request has been looked up; a step left
// unknown is remembered and settled before the account's next money step
// runs.

#include "BuildSettings.h"
#include "DataModule.h"
#include "MessageTable.h"
#include "ServerStatements.h"
#include "ServerWait.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <optional>

using namespace ServerStatements;

namespace {

using StepBody = std::function<qint32(QSqlDatabase&, const QString&, bool&)>;

enum class Outcome
{
    Made,
    NotMade,
    Unknown
};

struct LookedUp
{
    Outcome outcome = Outcome::Unknown;
    qint32 result = 0; // recorded by a step that was made
};

// The step cannot have been made: it failed before the statement that could
// make it was sent, or a lookup made "not made" final. Said at once.
class StepNotMade : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
    explicit StepNotMade(const DatabaseError& cause) : DatabaseError(cause.message(), cause.code())
    {}
};

// While a money step or a settlement waits on the server, events run: no
// other one may start from them.
class WaitingGuard
{
public:
    explicit WaitingGuard(bool& waiting) : m_waiting(waiting)
    {
        if (m_waiting)
            throw UnconfirmedStep(messageText(msg::EarlierStepUnsettled));
        m_waiting = true;
    }
    ~WaitingGuard() { m_waiting = false; }
    WaitingGuard(const WaitingGuard&) = delete;
    WaitingGuard& operator=(const WaitingGuard&) = delete;

private:
    bool& m_waiting;
};

// Whole seconds of a span in milliseconds, at least one: rounded up for the
// time-outs of a connection, down for a lock wait.
qint64 secondsUp(qint64 ms)
{
    return std::max<qint64>(1, (ms + 999) / 1000);
}
qint64 secondsDown(qint64 ms)
{
    return std::max<qint64>(1, ms / 1000);
}

// Every statement of the session waits for a lock at most seconds.
void boundLockWaits(QSqlDatabase& server, qint64 seconds)
{
    run(server, QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(seconds));
}

// The recorded result of a request, or nothing when it was not committed; it
// can never be committed afterwards.
std::optional<qint32> committedResult(QSqlDatabase& server, qint64 cid, const QString& requestId)
{
    // The insert waits while a transaction that recorded the key is still
    // open; a step that had not recorded it yet can no longer do so. A lock
    // wait that runs out leaves the outcome open: the caller judges it.
    retriedWhileBusy(
        [&] {
            run(server,
                QStringLiteral("INSERT IGNORE INTO TQ_requests(RequestID, CID, Result) "
                               "VALUES (:RequestID, :CID, NULL);"),
                {{":RequestID", requestId}, {":CID", cid}});
        },
        Busy::AbortsOnly);
    QSqlQuery query =
        run(server, QStringLiteral("SELECT Result FROM TQ_requests WHERE RequestID = :RequestID;"),
            {{":RequestID", requestId}});
    if (!query.next() || query.isNull(0))
        return std::nullopt;
    return query.value(0).toInt();
}

// committedResult() on a connection opened anew, tried again with a growing
// pause while the server cannot be reached, until the deadline. A node
// restarting behind the server's address, or a proxy failing over, keeps
// the server away for seconds: a single try would report a step as failed
// that was in fact carried out.
LookedUp lookUpRequest(const ConnectionSettings& settings, qint64 cid, const QString& requestId,
                       const QDeadlineTimer& deadline, ServerWaitState& state)
{
    state.confirmUntil(deadline);
    for (int pauseMs = ServerRetry::FirstLookupPauseMs;;
         pauseMs = std::min(2 * pauseMs, ServerRetry::MaxLookupPauseMs)) {
        // Every exchange of a try ends by the deadline: the connect, a server
        // that stalls, and the wait for a step that still holds the request.
        const qint64 leftMs = std::max<qint64>(deadline.remainingTime(), 0);
        try {
            OwnConnection own(settings, timeoutOptions(secondsUp(leftMs)));
            boundLockWaits(own.connection(), secondsDown(leftMs));
            const std::optional<qint32> made = committedResult(own.connection(), cid, requestId);
            return made ? LookedUp{Outcome::Made, *made} : LookedUp{Outcome::NotMade};
        } catch (const DatabaseError& error) {
            // The step is still running on the server after the time left.
            if (error.lockWaitTimedOut())
                return {};
            // Otherwise not learnt yet; any failure leaves the outcome open.
        }
        if (deadline.remainingTime() < pauseMs)
            return {};
        QThread::msleep(pauseMs);
    }
}

// The first statement on a step's connection: it deletes the requests older
// than the lookups need (bounded, so that no step waits on a long clean-up;
// the rest goes with the next). A node that does not serve even this cannot
// make the step.
void forgetOldRequests(QSqlDatabase& server)
{
    try {
        run(server, QStringLiteral("DELETE FROM TQ_requests WHERE CreatedAt < NOW() - INTERVAL "
                                   "%1 DAY LIMIT 1000;")
                        .arg(ServerRetry::RequestKeepDays));
    } catch (const DatabaseError& error) {
        if (error.outcomeUnknown())
            throw StepNotMade(error);
        // Another failure leaves the clean-up for the next step.
    }
}

// The connection a step's run goes on, its first statement run: the kept
// one while the server still serves it, else a new one. The server may have
// dropped a kept connection since the last step (its idle time-out, a
// restart); nothing of the step was sent yet, so a new connection goes on
// with it. Its reads and writes end within the deadline of a request, so
// that a server or network that stalls in the middle of the step leaves its
// outcome to be looked up rather than waited on for good.
QSqlDatabase& stepConnection(KeptConnection& kept, ConnectionSettings settings, long deadlineMs)
{
    settings.options += QLatin1Char(';') + readWriteTimeoutOptions(secondsUp(deadlineMs));
    for (;;) {
        bool reused = false;
        QSqlDatabase* server = nullptr;
        try {
            server = &kept.connection(settings, reused);
        } catch (const DatabaseError& error) {
            throw StepNotMade(error);
        }
        try {
            forgetOldRequests(*server);
            return *server;
        } catch (const StepNotMade&) {
            kept.close();
            if (!reused)
                throw;
        }
    }
}

// Closes the kept connection unless the run went through: a failed run may
// have left its session in any state, and the next run starts afresh.
class ClosedUnlessThrough
{
public:
    explicit ClosedUnlessThrough(KeptConnection& kept) : m_kept(kept) {}
    ~ClosedUnlessThrough()
    {
        if (!m_through)
            m_kept.close();
    }
    ClosedUnlessThrough(const ClosedUnlessThrough&) = delete;
    ClosedUnlessThrough& operator=(const ClosedUnlessThrough&) = delete;
    void wentThrough() { m_through = true; }

private:
    KeptConnection& m_kept;
    bool m_through = false;
};

// Runs a money step as DataModule::moneyStep describes, on this thread and
// its kept connection; requestId receives the identifier of its last run.
// Raises UnconfirmedStep (without text) when the outcome stays unknown.
qint32 runMoneyStep(KeptConnection& kept, const ConnectionSettings& settings, qint64 cid,
                    const StepBody& body, long deadlineMs, ServerWaitState& state,
                    QString& requestId)
{
    for (int run = 1;; ++run) {
        requestId = QUuid::createUuid().toString(QUuid::Id128);
        bool sent = false;
        try {
            ClosedUnlessThrough closing(kept);
            QSqlDatabase& server = stepConnection(kept, settings, deadlineMs);
            // A busy server is tried again only within the deadline of a
            // request: each lock wait may take the server's whole time-out.
            qint32 result = 0;
            retriedWhileBusy(
                [&] {
                    sent = false;
                    result = body(server, requestId, sent);
                },
                Busy::AbortsAndLockWaits, QDeadlineTimer(deadlineMs));
            closing.wentThrough();
            return result;
        } catch (const StepNotMade&) {
            throw;
        } catch (const DatabaseError& error) {
            // A refusal, or a server that stayed busy: rolled back.
            if (!error.outcomeUnknown())
                throw;
            if (sent) {
                const LookedUp lookedUp =
                    lookUpRequest(settings, cid, requestId, QDeadlineTimer(deadlineMs), state);
                if (lookedUp.outcome == Outcome::Made)
                    return lookedUp.result;
                if (lookedUp.outcome == Outcome::Unknown)
                    throw UnconfirmedStep(QString());
            }
            // Lost before the step could be made, or looked up and found not
            // made: once more under a new identifier.
            if (run >= 2)
                throw StepNotMade(error);
        }
    }
}

bool coversAll(const MoneyStep& paid, qint64 cid, qint64 eid, const QList<qint64>& participations)
{
    return paid.cid == cid && paid.eid == eid &&
           std::all_of(participations.cbegin(), participations.cend(),
                       [&paid](qint64 id) { return paid.participations.contains(id); });
}

} // namespace

qint32 DataModule::moneyStep(MoneyStep step, const StepBody& body)
{
    settleSteps(step.cid);
    const ConnectionSettings settings = stepSettings();
    const long deadlineMs = BuildSettings::deadlineBaseMs();
    const WaitingGuard waiting(m_waiting);
    qint32 result = 0;
    try {
        runWaitingForServer(*m_stepThread, [&](ServerWaitState& state) {
            result = runMoneyStep(*m_stepConnection, settings, step.cid, body, deadlineMs, state,
                                  step.requestId);
        });
    } catch (const UnconfirmedStep&) {
        m_unsettled << step;
        throw UnconfirmedStep(messageText(step.kind == MoneyStep::Kind::TicketSale
                                              ? msg::SaleUnconfirmed
                                              : msg::ChargeUnconfirmed));
    } catch (const DatabaseError& error) {
        // A server that stayed busy says so itself.
        if (error.serverBusy())
            throw;
        throw DatabaseError(messageText(msg::StepNotMade, {error.message()}), error.code());
    }
    return result;
}

void DataModule::settleSteps(qint64 cid)
{
    QList<MoneyStep> steps;
    for (const MoneyStep& step : std::as_const(m_unsettled))
        if (step.cid == cid)
            steps << step;
    if (steps.isEmpty())
        return;
    const ConnectionSettings settings = stepSettings();
    const QDeadlineTimer deadline(BuildSettings::deadlineBaseMs());
    QList<Outcome> outcomes(steps.size(), Outcome::Unknown);
    {
        const WaitingGuard waiting(m_waiting);
        runWaitingForServer(*m_stepThread, [&](ServerWaitState& state) {
            for (qsizetype i = 0; i < steps.size(); ++i)
                outcomes[i] =
                    lookUpRequest(settings, cid, steps[i].requestId, deadline, state).outcome;
        });
    }
    bool unknown = false;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (outcomes[i] == Outcome::Unknown) {
            unknown = true;
            continue;
        }
        m_unsettled.removeIf(
            [&](const MoneyStep& step) { return step.requestId == steps[i].requestId; });
        if (outcomes[i] == Outcome::Made && !steps[i].participations.isEmpty())
            m_paidReports << steps[i];
    }
    if (unknown)
        throw UnconfirmedStep(messageText(msg::EarlierStepUnsettled));
}

bool DataModule::saleUnsettled(qint64 eid) const
{
    return std::any_of(m_unsettled.cbegin(), m_unsettled.cend(), [eid](const MoneyStep& step) {
        return step.kind == MoneyStep::Kind::TicketSale && step.eid == eid;
    });
}

bool DataModule::reportPaid(qint64 cid, qint64 eid, const QList<qint64>& participations) const
{
    return std::any_of(m_paidReports.cbegin(), m_paidReports.cend(), [&](const MoneyStep& paid) {
        return coversAll(paid, cid, eid, participations);
    });
}

void DataModule::forgetPaidReport(qint64 cid, qint64 eid, const QList<qint64>& participations)
{
    const auto paid =
        std::find_if(m_paidReports.begin(), m_paidReports.end(), [&](const MoneyStep& step) {
            return coversAll(step, cid, eid, participations);
        });
    if (paid != m_paidReports.end())
        m_paidReports.erase(paid);
}
