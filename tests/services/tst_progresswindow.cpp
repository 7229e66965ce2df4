/*
 * Takes a ProgressWindow through the life of a transfer and checks its abort flag, indicator,
 * texts, position and bar. A range comes from initProgress, setCount or workBeginEvent, then
 * nextProgressPoint or workEvent moves the position within it. The bool from nextProgressPoint
 * tells the caller whether to carry on. Each test builds its own window, so the tests share no
 * state and can run in any order.
 */
#include "ProgressWindow.h"

#include <QtTest>

class TestProgressWindow : public QObject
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
    void centredOnTheOpener();
    void abortControlOnlyWhileActive();
};

void TestProgressWindow::createdHiddenAndAborted()
{
    ProgressWindow wait;
    // True before anything was cancelled: abort() also means that no work is active.
    QVERIFY(wait.abort());
    QVERIFY(!wait.isVisible());
    QVERIFY(!wait.indicatorShown());
}

void TestProgressWindow::progressPoints_data()
{
    QTest::addColumn<QList<qint64>>("points");
    QTest::addColumn<qint64>("position");
    // The casts matter: QTest checks a value against its column's type, and a plain 40 would be an
    // int.
    QTest::newRow("part way") << QList<qint64>{40} << qint64(40);
    QTest::newRow("to the end") << QList<qint64>{40, 100} << qint64(100);
    // A step past a full bar (a multipart body is a little longer than the
    // package) keeps the transfer going.
    QTest::newRow("past the end") << QList<qint64>{100, 120, 130} << qint64(100);
}

void TestProgressWindow::progressPoints()
{
    QFETCH(QList<qint64>, points);
    QFETCH(qint64, position);
    ProgressWindow wait;
    wait.initProgress(QStringLiteral("t"), QStringLiteral("i"), 100);
    wait.startProgress();
    QVERIFY(wait.indicatorShown());
    for (qint64 point : points)
        QVERIFY(wait.nextProgressPoint(point));
    // In the last row 120 and 130 are accepted, yet the position stays at the count, 100.
    QCOMPARE(wait.position(), position);
    QVERIFY(!wait.abort());
    QVERIFY(wait.indicatorShown());
}

void TestProgressWindow::closingAborts()
{
    ProgressWindow wait;
    wait.initProgress(QStringLiteral("t"), QStringLiteral("i"), 100);
    wait.startProgress();
    QVERIFY(wait.nextProgressPoint(10));
    wait.close();
    QVERIFY(wait.abort());
    QVERIFY(!wait.nextProgressPoint(20));
    QVERIFY(!wait.indicatorShown());
    // A new work unit makes it active again.
    wait.workBeginEvent(WorkMode::Write, 50);
    QVERIFY(wait.progress());
    wait.workEndEvent(WorkMode::Write);
    QVERIFY(wait.abort());
    QVERIFY(!wait.isVisible());
}

void TestProgressWindow::compactProgressTextsReturnAtWorkBegin()
{
    ProgressWindow wait;
    wait.compactProgress(QStringLiteral("Loading"), QStringLiteral("Please wait"));
    QVERIFY(wait.isVisible());
    QVERIFY(wait.indicatorShown());
    // Overwritten so that the checks below pass only if workBeginEvent puts back the texts given
    // to compactProgress.
    wait.setTitle(QStringLiteral("other"));
    wait.setInfo(QStringLiteral("other"));
    wait.workBeginEvent(WorkMode::Read, 4096);
    QCOMPARE(wait.title(), QStringLiteral("Loading"));
    QCOMPARE(wait.info(), QStringLiteral("Please wait"));
    QCOMPARE(wait.count(), qint64(4096));
    wait.workEvent(WorkMode::Read, 2048);
    // 2048 of 4096 is one half, shown as 5000: the bar counts ten-thousandths of the range.
    QCOMPARE(wait.barValue(), 5000);
}

void TestProgressWindow::countResetsPosition()
{
    ProgressWindow wait;
    wait.setCount(1000);
    wait.nextProgressPoint(300);
    QCOMPARE(wait.count(), qint64(1000));
    // The same count again must still reset; skipping an equal value would leave the position at
    // 300.
    wait.setCount(1000);
    QCOMPARE(wait.position(), qint64(0));
    QCOMPARE(wait.barValue(), 0);
}

void TestProgressWindow::largeCountsScaleOntoTheBar()
{
    ProgressWindow wait;
    // The cast comes before the shift because 6 << 30 does not fit a 32-bit int.
    const qint64 size = qint64(6) << 30; // 6 GiB, beyond the bar's int range
    wait.setCount(size);
    wait.nextProgressPoint(size / 4);
    QCOMPARE(wait.position(), size / 4);
    QCOMPARE(wait.barValue(), 2500);
}

void TestProgressWindow::emptyRangeDoesNotAbort()
{
    // A server without SIZE gives -1; the transfer still runs to its end.
    ProgressWindow wait;
    // Started before the count is known, so setCount(-1) must leave the window active.
    wait.startProgress();
    wait.setCount(-1);
    QVERIFY(wait.nextProgressPoint(10));
    QCOMPARE(wait.barValue(), 0);
}

// The tests need widgets, hence QTEST_MAIN with its QApplication, not the guiless variant.
QTEST_MAIN(TestProgressWindow)
void TestProgressWindow::centredOnTheOpener()
{
    QWidget opener;
    opener.setGeometry(100, 80, 1200, 900);
    opener.show();
    opener.activateWindow();
    // The opener is not passed to the progress window, so it has to be active before
    // compactProgress runs.
    QVERIFY(QTest::qWaitForWindowActive(&opener));
    ProgressWindow wait;
    wait.compactProgress(QStringLiteral("Title"), QStringLiteral("Info"));
    // Within the rounding of two centres.
    const QPoint offset = wait.frameGeometry().center() - opener.frameGeometry().center();
    // manhattanLength is |x| + |y|: an offset of (2,-2) gives 4 and passes, (3,2) gives 5 and
    // fails.
    QVERIFY2(offset.manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void TestProgressWindow::abortControlOnlyWhileActive()
{
    ProgressWindow wait;
    QVERIFY(!wait.abortControlShown());
    wait.compactProgress(QStringLiteral("Title"), QStringLiteral("Info"));
    QVERIFY(wait.abortControlShown());
    QVERIFY(wait.isVisible());
    wait.finishProgress();
    QVERIFY(!wait.abortControlShown());

    // Escape aborts only while the close button is there.
    wait.startProgress();
    wait.finishProgress();
    // Shown explicitly while no work is active, so the last check can tell whether Escape hid it.
    wait.show();
    QTest::keyClick(&wait, Qt::Key_Escape);
    QVERIFY(wait.isVisible());
}

#include "tst_progresswindow.moc"
