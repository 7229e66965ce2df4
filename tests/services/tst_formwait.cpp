/*
 * Drives the wait window TFormWait through its public calls, with a fresh window in each test so
 * that no state carries over. Progress arrives by one of two routes: initProgress, startProgress
 * and nextProgressPoint, or the WorkBeginEvent, WorkEvent and WorkEndEvent group. Either way the
 * tests read the result back from the count, the position, the scaled bar value and the abort
 * state that tells a caller whether to go on.
 */
#include "UnitWait.h"

#include <QtTest>

class TestFormWait : public QObject
{
    Q_OBJECT
private slots:
    void createdHiddenAndAborted();
    void progressPoints_data();
    void progressPoints();
    void closingAborts();
    void compactProgressTextsReturnAtWorkBegin();
    void countResetsPosition();
    void largeCountsScaleOntoTheBar();
    void emptyRangeDoesNotAbort();
};

void TestFormWait::createdHiddenAndAborted()
{
    TFormWait wait;
    QVERIFY(wait.Abort());
    QVERIFY(!wait.isVisible());
    QVERIFY(!wait.IndicatorShown());
}

void TestFormWait::progressPoints_data()
{
    QTest::addColumn<QList<qint64>>("points");
    QTest::addColumn<qint64>("position");
    QTest::newRow("part way") << QList<qint64>{40} << qint64(40);
    QTest::newRow("to the end") << QList<qint64>{40, 100} << qint64(100);
    // A step past a full bar (a multipart body is a little longer than the
    // package) keeps the transfer going.
    QTest::newRow("past the end") << QList<qint64>{100, 120, 130} << qint64(100);
}

void TestFormWait::progressPoints()
{
    QFETCH(QList<qint64>, points);
    QFETCH(qint64, position);
    TFormWait wait;
    wait.initProgress(QStringLiteral("t"), QStringLiteral("i"), 100);
    wait.startProgress();
    QVERIFY(wait.IndicatorShown());
    for (qint64 point : points)
        QVERIFY(wait.nextProgressPoint(point));
    QCOMPARE(wait.Position(), position);
    QVERIFY(!wait.Abort());
    QVERIFY(wait.IndicatorShown());
}

void TestFormWait::closingAborts()
{
    TFormWait wait;
    wait.initProgress(QStringLiteral("t"), QStringLiteral("i"), 100);
    wait.startProgress();
    QVERIFY(wait.nextProgressPoint(10));
    // Closing the window in mid-transfer is how it is cancelled: the next point, 20, returns
    // false.
    wait.close();
    QVERIFY(wait.Abort());
    QVERIFY(!wait.nextProgressPoint(20));
    QVERIFY(!wait.IndicatorShown());
    // A new work unit makes it active again.
    wait.WorkBeginEvent(TWorkMode::Write, 50);
    QVERIFY(wait.Progress());
    wait.WorkEndEvent(TWorkMode::Write);
    QVERIFY(wait.Abort());
    QVERIFY(!wait.isVisible());
}

void TestFormWait::compactProgressTextsReturnAtWorkBegin()
{
    TFormWait wait;
    wait.CompactProgress(QStringLiteral("Loading"), QStringLiteral("Please wait"));
    QVERIFY(wait.isVisible());
    QVERIFY(wait.IndicatorShown());
    // Both texts are overwritten first, so the later comparison can only pass if WorkBeginEvent
    // puts back those given to CompactProgress.
    wait.SetTitle(QStringLiteral("other"));
    wait.SetInfo(QStringLiteral("other"));
    wait.WorkBeginEvent(TWorkMode::Read, 4096);
    QCOMPARE(wait.Title(), QStringLiteral("Loading"));
    QCOMPARE(wait.Info(), QStringLiteral("Please wait"));
    QCOMPARE(wait.Count(), qint64(4096));
    wait.WorkEvent(TWorkMode::Read, 2048);
    // The full bar is 10000 steps, so 2048 of 4096 gives 5000.
    QCOMPARE(wait.BarValue(), 5000);
}

void TestFormWait::countResetsPosition()
{
    TFormWait wait;
    wait.SetCount(1000);
    wait.nextProgressPoint(300);
    QCOMPARE(wait.Count(), qint64(1000));
    // The same count again: even an unchanged value has to take the position from 300 back to 0.
    wait.SetCount(1000);
    QCOMPARE(wait.Position(), qint64(0));
    QCOMPARE(wait.BarValue(), 0);
}

void TestFormWait::largeCountsScaleOntoTheBar()
{
    TFormWait wait;
    const qint64 size = qint64(6) << 30; // 6 GiB, beyond the bar's int range
    wait.SetCount(size);
    // The position moves although startProgress was not called. A quarter of the count is 2500 of
    // the bar's 10000 steps.
    wait.nextProgressPoint(size / 4);
    QCOMPARE(wait.Position(), size / 4);
    QCOMPARE(wait.BarValue(), 2500);
}

void TestFormWait::emptyRangeDoesNotAbort()
{
    // A server without SIZE gives -1; the transfer still runs to its end.
    TFormWait wait;
    wait.startProgress();
    wait.SetCount(-1);
    QVERIFY(wait.nextProgressPoint(10));
    // A count of -1 gives no ratio to scale by, so the bar stays at 0.
    QCOMPARE(wait.BarValue(), 0);
}

QTEST_MAIN(TestFormWait)
#include "tst_formwait.moc"
