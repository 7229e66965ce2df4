#include "ResultLoader.h"

#include "CompactAnswers.h"
#include "Errors.h"
#include "ExamTree.h"
#include "ResultTable.h"
#include "ScoringKey.h"
#include "StreamedQuery.h"
#include "TessarinUtils.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Columns of the report statement, in its order.
enum class ReportColumn
{
    Id,
    Login,
    Group,
    Initials,
    Tel,
    Identity,
    StartDateTime,
    FinishDateTime,
    Answers,
    State
};
constexpr int ReportColumnCount = int(ReportColumn::State) + 1;

// Rows per batch: enough that handing a batch over costs little per row,
// few enough that the last batch, scored after the fetch has ended, is soon
// done.
constexpr size_t BatchRows = 32;

// The subjects' questions are judged only once the project is made
// answerable; the scoring key takes them as they are.
ExamProject& answerable(ExamProject& project)
{
    project.makeAnswerable();
    return project;
}

// A column as the server sent it: text, numbers and dates in their text
// form, or none for NULL.
struct ServerValue
{
    QByteArrayView bytes;
    bool null = true;

    QString text() const { return null ? QString() : QString::fromUtf8(bytes); }
    // The server writes a date and time as "YYYY-MM-DD hh:mm:ss", in no
    // time zone. The fields are taken as written: read as local time, every
    // row would consult the system's time zone under one lock that all the
    // workers share, and a time in a daylight-saving gap would be lost.
    QString dateTimeText() const
    {
        if (null)
            return QString();
        const QString text = QString::fromLatin1(bytes);
        return dateTimeToStr(QDateTime(QDate::fromString(QStringView(text).left(10), Qt::ISODate),
                                       QTime::fromString(QStringView(text).mid(11), Qt::ISODate),
                                       Qt::UTC));
    }
};

int choiceNumber(const QString& item)
{
    bool ok = false;
    const int number = item.toInt(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(item));
    return number;
}

} // namespace

QString reportQueryText(qint64 cid, qint64 eid, const QList<qint64>& participationIDs)
{
    QStringList ids;
    ids.reserve(participationIDs.size());
    for (qint64 id : participationIDs)
        ids.append(QString::number(id));
    // The state comparison ignores letter case on the server, so JSON
    // packages ('F') are read along with binary ones ('f').
    return QStringList{
        QStringLiteral("select ee.ID, ec.Login, eg.`Group`, es.Initials, es.Tel, es.`Identity`,"),
        QStringLiteral("ee.StartDateTime, ee.FinishDateTime, ee.Answers, ee.`State`"),
        QStringLiteral("from TQ_Examiners ee"),
        QStringLiteral("left join TQ_Clients ec on ec.ID = ee.CID"),
        QStringLiteral("left join TQ_Students es on es.ID = ee.SID"),
        QStringLiteral("left join TQ_Groups eg on eg.ID = es.GID"),
        QStringLiteral("where ee.CID = %1 and ee.EID = %2 and ee.`State` = 'f' and ee.ID in (%3)")
            .arg(cid)
            .arg(eid)
            .arg(ids.join(QLatin1Char(',')))}
        .join(QStringLiteral("\r\n"));
}

void decodeAnswerPackage(const QByteArray& package, const QString& state, CompactAnswers& into)
{
    if (state == QLatin1String("f"))
        into.loadFromStreamZip(package);
    else
        into.decompressAndParseJson(package);
}

// The fields of a row as fetched, and what they become.
struct ResultLoader::PendingRow
{
    // The columns' bytes one after another, column c from starts[c] to
    // starts[c + 1]; kept from row to row, so fetching allocates only for
    // a row larger than any before.
    QByteArray bytes;
    std::array<qsizetype, ReportColumnCount + 1> starts{};
    std::array<bool, ReportColumnCount> nulls{};
    qint64 id = 0;
    QVariantList row;
    PackedAnswers answers;
    std::exception_ptr failure;

    ServerValue value(ReportColumn column) const
    {
        const auto c = size_t(column);
        return {QByteArrayView(bytes.constData() + starts[c], starts[c + 1] - starts[c]), nulls[c]};
    }
};

// Rows that a worker completes together; batches are used again, scratch
// and all, once their rows are in the table.
class ResultLoader::Batch
{
public:
    explicit Batch(const ResultLoader& loader) : loader(loader) {}

    const ResultLoader& loader;
    std::vector<PendingRow> rows = std::vector<PendingRow>(BatchRows);
    size_t size = 0; // the rows of this round
    RowScratch scratch;
    // Set by the worker once every row is completed. (The library's
    // semaphore spins and yields in try_acquire, which cost the fetching
    // thread more than the rows it fetched.)
    std::atomic<bool> completed{false};
};

// Worker threads kept from one report to the next (on a busy machine,
// starting them anew for every load cost more than they gained). Each takes
// the next queued batch while fewer than the load's count are busy.
class ResultLoader::Workers
{
public:
    static Workers& shared()
    {
        static Workers workers;
        return workers;
    }

    ~Workers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // At most Count batches are completed at once from now on.
    void setCount(int count)
    {
        const std::lock_guard lock(m_mutex);
        m_limit = count;
        while (int(m_threads.size()) < count)
            m_threads.emplace_back([this] { run(); });
    }

    void submit(Batch& batch)
    {
        batch.completed.store(false, std::memory_order_relaxed);
        bool wake = false;
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(&batch);
            wake = m_sleeping > 0;
        }
        // A busy worker takes the batch when it is done with its own; waking
        // one costs a system call, so only a sleeping worker is woken.
        if (wake)
            m_wake.notify_one();
    }

    static bool isCompleted(const Batch& batch)
    {
        return batch.completed.load(std::memory_order_acquire);
    }

    void waitFor(const Batch& batch)
    {
        if (isCompleted(batch))
            return;
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_completedOne.wait(lock, [&batch] { return isCompleted(batch); });
        --m_waiting;
    }

private:
    Workers() = default;

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (!m_stopping && (m_queue.empty() || m_busy >= m_limit)) {
                ++m_sleeping;
                m_wake.wait(lock);
                --m_sleeping;
            }
            // A loader waits for its batches, so none is queued at the end.
            if (m_stopping)
                return;
            Batch& batch = *m_queue.front();
            m_queue.pop_front();
            ++m_busy;
            lock.unlock();
            for (size_t r = 0; r < batch.size; ++r)
                batch.loader.completeRow(batch.rows[r], batch.scratch);
            lock.lock();
            --m_busy;
            batch.completed.store(true, std::memory_order_release);
            if (m_waiting > 0)
                m_completedOne.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_completedOne;
    std::deque<Batch*> m_queue;
    int m_limit = 0;
    int m_busy = 0;
    int m_sleeping = 0; // workers waiting for a batch
    int m_waiting = 0;  // loaders waiting for a batch to be completed
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

ResultLoader::ResultLoader(ExamProject& project, ResultTable& table, ReportAnswers& answers,
                           int workers)
    : m_project(project), m_table(table), m_answers(answers), m_key(answerable(project)),
      m_workers(std::max(workers, 0))
{
    for (const auto& node : project.nodes)
        if (const ExamContainer* subject = node->asContainer())
            m_subjects.append(subject);
}

ResultLoader::~ResultLoader() = default;

int ResultLoader::defaultWorkers()
{
    return std::max(QThread::idealThreadCount() - 1, 1);
}

void ResultLoader::loadRows(StreamedQuery& query)
{
    if (m_workers == 0)
        loadRowByRow(query);
    else
        loadInBatches(query);
}

void ResultLoader::loadRowByRow(StreamedQuery& query)
{
    PendingRow pending;
    RowScratch scratch;
    while (query.next()) {
        fetchRow(query, pending);
        completeRow(pending, scratch);
        appendRow(pending);
    }
}

void ResultLoader::loadInBatches(StreamedQuery& query)
{
    Workers& workers = Workers::shared();
    workers.setCount(m_workers);
    // In the statement's order. Whatever way this ends, no worker is left
    // with a batch that is gone.
    std::deque<std::unique_ptr<Batch>> inFlight;
    const auto waitForWorkers = qScopeGuard([&inFlight, &workers] {
        for (const std::unique_ptr<Batch>& batch : inFlight)
            workers.waitFor(*batch);
    });
    std::vector<std::unique_ptr<Batch>> spare;
    // The oldest batch goes to the table once its worker is done with it;
    // false when it is not done and waiting was not asked for.
    const auto appendOldest = [&](bool wait) {
        Batch& oldest = *inFlight.front();
        if (wait)
            workers.waitFor(oldest);
        else if (!Workers::isCompleted(oldest))
            return false;
        std::unique_ptr<Batch> batch = std::move(inFlight.front());
        inFlight.pop_front();
        for (size_t r = 0; r < batch->size; ++r)
            appendRow(batch->rows[r]);
        spare.push_back(std::move(batch));
        return true;
    };
    // Room for the fetch to run ahead while the server sends quickly, so
    // that it seldom waits for a worker (a few MB of rows at most).
    const size_t maxInFlight = 8 * size_t(m_workers) + 2;

    for (bool more = true; more;) {
        std::unique_ptr<Batch> batch;
        if (spare.empty()) {
            batch = std::make_unique<Batch>(*this);
        } else {
            batch = std::move(spare.back());
            spare.pop_back();
        }
        batch->size = 0;
        while (batch->size < BatchRows && (more = query.next()))
            fetchRow(query, batch->rows[batch->size++]);
        if (batch->size == 0)
            break;
        inFlight.push_back(std::move(batch));
        workers.submit(*inFlight.back());
        // Finished batches go to the table at once, so that the rows in
        // flight stay few.
        while (!inFlight.empty() && appendOldest(inFlight.size() >= maxInFlight)) {
        }
    }
    while (!inFlight.empty())
        appendOldest(true);
}

void ResultLoader::fetchRow(const StreamedQuery& query, PendingRow& pending)
{
    qsizetype size = 0;
    for (int column = 0; column < ReportColumnCount; ++column) {
        pending.starts[size_t(column)] = size;
        size += query.value(column).size();
    }
    pending.starts[ReportColumnCount] = size;
    pending.bytes.resize(size);
    for (int column = 0; column < ReportColumnCount; ++column) {
        const QByteArrayView value = query.value(column);
        pending.nulls[size_t(column)] = query.isNull(column);
        if (!value.isEmpty())
            std::memcpy(pending.bytes.data() + pending.starts[size_t(column)], value.data(),
                        size_t(value.size()));
    }
}

void ResultLoader::completeRow(PendingRow& pending, RowScratch& scratch) const
{
    const auto value = [&pending](ReportColumn column) { return pending.value(column); };
    pending.failure = nullptr;
    try {
        QVariantList row = m_table.newRow();
        const QByteArrayView idText = value(ReportColumn::Id).bytes;
        const qint64 id = QLatin1StringView(idText.data(), idText.size()).toLongLong();
        pending.id = id;
        row[int(ResultTable::FixedField::Id)] = id;
        const struct
        {
            ReportColumn column;
            int field;
        } texts[] = {{ReportColumn::Login, int(ResultTable::FixedField::Login)},
                     {ReportColumn::Group, int(ResultTable::FixedField::Group)},
                     {ReportColumn::Initials, int(ResultTable::FixedField::Initials)},
                     {ReportColumn::Tel, int(ResultTable::FixedField::Tel)},
                     {ReportColumn::Identity, int(ResultTable::FixedField::Identity)}};
        for (const auto& text : texts)
            row[text.field] = value(text.column).text();
        row[int(ResultTable::FixedField::StartDateTime)] =
            value(ReportColumn::StartDateTime).dateTimeText();
        row[int(ResultTable::FixedField::FinishDateTime)] =
            value(ReportColumn::FinishDateTime).dateTimeText();

        const QByteArrayView package = value(ReportColumn::Answers).bytes;
        CompactAnswers& answers = scratch.decoded;
        decodeAnswerPackage(QByteArray::fromRawData(package.data(), package.size()),
                            value(ReportColumn::State).text(), answers);
        if (answers.answers.isEmpty())
            throw ArgumentOutOfRangeError(
                QStringLiteral("The answers of participation %1 hold no entries").arg(id));
        setPropertyChoices(row, answers.answers.first().answer);
        answers.answers.removeFirst();

        setScores(row, answers, scratch.scoring);
        pending.row = std::move(row);
        pending.answers = scratch.scoring.packedAnswers();
    } catch (...) {
        pending.failure = std::current_exception();
    }
}

void ResultLoader::appendRow(PendingRow& pending)
{
    if (pending.failure)
        std::rethrow_exception(std::exchange(pending.failure, nullptr));
    // The statement reads by ascending ID as a rule, so the end is the hint.
    m_answers.insert_or_assign(m_answers.end(), pending.id, std::move(pending.answers));
    m_table.appendRow(std::move(pending.row));
}

void ResultLoader::setPropertyChoices(QVariantList& row, const QString& choices) const
{
    if (choices.isEmpty() || choices.startsWith(QLatin1Char('#')))
        return;
    const ObjectList<ExamProperty>& properties = m_project.examProperties()->values;
    const QStringList items = choices.split(QLatin1Char(','));
    for (int i = 0; i < items.size(); ++i) {
        const int line = choiceNumber(items[i]);
        if (i >= properties.count())
            throw ArgumentOutOfRangeError(
                QStringLiteral("The exam has no property %1 for the choice \"%2\"")
                    .arg(i + 1)
                    .arg(choices));
        const QStringList& lines = properties[i]->strings;
        if (line != -1 && (line < 0 || line >= lines.size()))
            throw ArgumentOutOfRangeError(QStringLiteral("Property \"%1\" has no line %2")
                                              .arg(properties[i]->name)
                                              .arg(line));
        row[m_table.propertyField(i)] = line == -1 ? QString() : lines[line];
    }
}

void ResultLoader::setScores(QVariantList& row, const CompactAnswers& answers,
                             ScoringKey::Scratch& scratch) const
{
    QList<ResultTally> subjects;
    const ResultTally project = m_key.score(answers, &subjects, scratch);
    const auto setCounts = [&row](const ResultTally& tally, auto countField, int scoreField) {
        row[countField(ResultTable::CountKind::Correct)] = tally.correctCount;
        row[countField(ResultTable::CountKind::Incorrect)] = tally.inCorrectCount;
        row[countField(ResultTable::CountKind::Unanswered)] = tally.unansweredCount;
        row[scoreField] = tally.score;
    };
    setCounts(
        project, [this](ResultTable::CountKind c) { return m_table.countField(c); },
        m_table.scoreField());
    // The subjects are the project's child containers, which tally() lists in order.
    for (int s = 1; s <= m_table.subjectCount() && s <= subjects.size(); ++s) {
        row[m_table.subjectNameField(s)] = m_subjects[s - 1]->name();
        setCounts(
            subjects[s - 1],
            [this, s](ResultTable::CountKind c) { return m_table.subjectCountField(s, c); },
            m_table.subjectScoreField(s));
    }
}
