// The about box's water: one step over a small field (the picture unchanged
// at rest, a ripple at a corner, refraction rounding halves to even), the
// work kept to the moving water, the frame rate once a second, the caption in
// the four languages and the repaints of the shown box.

#include "MessageTable.h"
#include "mainwindow/AboutBox.h"
#include "widgets/RippleField.h"

#include <QtTest>

namespace {

// Counts the paint events of a widget and keeps the areas painted.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            areas << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
    QList<QRect> areas;
};

// A picture whose red channel tells the column and green the row.
QImage gridPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, QColor(20 + 40 * x, 30 + 20 * y, 100));
    return picture;
}

} // namespace

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void restLeavesPictureUnchanged();
    void rippleAtCorner_data();
    void rippleAtCorner();
    void stepMovesOnlyNearTheRipple();
    void workKeptToTheMovingWaterChangesNothing();
    void calmedWaterIsLaidFlat();
    void shownBoxRepaintsOnlyMovingWater();
    void refractionRoundsHalvesToEven_data();
    void refractionRoundsHalvesToEven();
    void frameRateOncePerSecond();
    void caption_data();
    void caption();
    void boxShowsItsPicture();
};

void TestAboutBox::restLeavesPictureUnchanged()
{
    const QImage picture = gridPicture(6, 4);
    RippleField water(picture);
    for (int i = 0; i < 3; ++i)
        water.step();
    QCOMPARE(water.display(), picture);
    for (int x = 0; x <= 6; ++x)
        for (int y = 0; y <= 4; ++y)
            QCOMPARE(water.heightAt(x, y), 0.0);
}

void TestAboutBox::rippleAtCorner_data()
{
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QPoint>("inside");  // a cell the ripple reaches
    QTest::addColumn<double>("depth");   // its height afterwards
    QTest::addColumn<QPoint>("outside"); // a cell just beyond the ripple

    // (cos(t) + 1) for the offset 14 from the centre, where t = 29/30 x 2pi - pi.
    const double edge = std::cos(29.0 / 30.0 * 2 * M_PI - M_PI) + 1;
    QTest::newRow("top left") << QPoint(0, 0) << QPoint(0, 0) << -4.0 << QPoint(15, 0);
    QTest::newRow("top left, last reached cell")
        << QPoint(0, 0) << QPoint(14, 14) << -edge * edge << QPoint(0, 15);
    QTest::newRow("bottom right corner cell")
        << QPoint(20, 16) << QPoint(20, 16) << -4.0 << QPoint(4, 16);
    QTest::newRow("centre beyond the field") << QPoint(25, -3) << QPoint(20, 0)
                                             << -((std::cos(10.0 / 30 * 2 * M_PI - M_PI) + 1) *
                                                  (std::cos(12.0 / 30 * 2 * M_PI - M_PI) + 1))
                                             << QPoint(9, 0);
}

void TestAboutBox::rippleAtCorner()
{
    QFETCH(QPoint, centre);
    QFETCH(QPoint, inside);
    QFETCH(double, depth);
    QFETCH(QPoint, outside);

    RippleField water(gridPicture(20, 16));
    water.addRipple(centre.x(), centre.y());
    QVERIFY(qAbs(water.heightAt(inside.x(), inside.y()) - depth) < 1e-12);
    QCOMPARE(water.heightAt(outside.x(), outside.y()), 0.0);
}

void TestAboutBox::stepMovesOnlyNearTheRipple()
{
    const QImage picture = gridPicture(40, 30);
    RippleField water(picture);
    water.addRipple(-100, -100); // entirely outside: nothing changes
    water.step();
    QCOMPARE(water.display(), picture);

    water.addRipple(2, 2);
    water.step();
    QVERIFY(water.display().pixelColor(3, 3) != picture.pixelColor(3, 3));
    // One step spreads the dent by one cell: far away the picture stays.
    for (const QPoint far : {QPoint(39, 29), QPoint(20, 0), QPoint(0, 20)})
        QCOMPARE(water.display().pixelColor(far), picture.pixelColor(far));
}

void TestAboutBox::refractionRoundsHalvesToEven_data()
{
    QTest::addColumn<int>("eighths"); // the slope to the right, in 1/128
    QTest::addColumn<int>("sourceColumn");
    QTest::addColumn<int>("light");

    // Pixel 1 of a field 24 high whose column 2 stands higher: the source
    // column is 1 + round(64 x slope), the light round(150 x slope).
    QTest::newRow("0.5 to 0") << 1 << 1 << 1;
    QTest::newRow("1.5 to 2") << 3 << 3 << 4;
    QTest::newRow("2.5 to 2") << 5 << 3 << 6;
    QTest::newRow("-0.5 to 0") << -1 << 1 << -1;
    // 1 - 2 = -1 wraps to the width less 1 less 1.
    QTest::newRow("-1.5 to -2, wrapped") << -3 << 2 << -4;
}

void TestAboutBox::refractionRoundsHalvesToEven()
{
    QFETCH(int, eighths);
    QFETCH(int, sourceColumn);
    QFETCH(int, light);

    RippleField water(gridPicture(4, 2));
    for (int x = 0; x <= 4; ++x)
        for (int y = 0; y <= 2; ++y)
            water.setHeightAt(x, y, x == 2 ? 24.0 + eighths / 128.0 : 24.0);
    water.paint();
    const QColor shown = water.display().pixelColor(1, 0);
    QCOMPARE(shown.red(), 20 + 40 * sourceColumn + light);
    QCOMPARE(shown.green(), 30 + light);
    QCOMPARE(shown.blue(), 100 + light);
}

void TestAboutBox::frameRateOncePerSecond()
{
    FrameCounter counter;
    counter.restart(5000);
    for (qint64 now = 5000; now < 6000; now += 100)
        QCOMPARE(counter.frame(now), std::optional<int>());
    QCOMPARE(counter.frame(6000), std::optional<int>(10));
    // The frame that reported starts the next second and is not counted.
    QCOMPARE(counter.frame(6500), std::optional<int>());
    QCOMPARE(counter.frame(7100), std::optional<int>(1));
}

void TestAboutBox::caption_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("caption");

    QTest::newRow("English") << 0 << QStringLiteral("About the program (animation speed 57 fps)");
    QTest::newRow("Azerbaijani") << 1
                                 << QStringLiteral("Proqram haqqında (animasiya sürəti 57 fps)");
    QTest::newRow("Russian") << 2 << QStringLiteral("О программе (скорость анимации 57 кадр/с)");
    QTest::newRow("Turkish") << 3 << QStringLiteral("Program hakkında (animasyon hızı 57 fps)");
}

void TestAboutBox::caption()
{
    QFETCH(int, language);
    QFETCH(QString, caption);

    setLanguageIndex(language);
    AboutBox box(QStringLiteral("ABOUT"), msg::AboutTitle);
    QCOMPARE(box.captionFor(57), caption);
    setLanguageIndex(0);
}

void TestAboutBox::boxShowsItsPicture()
{
    AboutBox box(QStringLiteral("ABOUT"), msg::AboutTitle);
    QCOMPARE(box.water().display().size(), QSize(AboutBox::PictureWidth, AboutBox::PictureHeight));
    // Our picture is a mosaic, not the black that stands in for a missing one.
    QVERIFY(box.water().display().pixelColor(100, 100) != QColor(Qt::black));
    const QImage atRest = box.water().display().copy();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The water moves while the box is shown, and a press stirs it.
    const QRect stirred(280, 130, 40, 40);
    QTest::mousePress(box.image, Qt::LeftButton, {}, stirred.center());
    QCOMPARE(box.water().heightAt(stirred.center().x(), stirred.center().y()), -4.0);
    QTRY_VERIFY(box.water().display().copy(stirred) != atRest.copy(stirred));
    QTest::mouseRelease(box.image, Qt::LeftButton, {}, stirred.center());
}

// Stepping only the water that moves gives the picture that stepping every
// cell gives: a second field is made to move everywhere by touching two
// opposite corners with a zero height.
void TestAboutBox::workKeptToTheMovingWaterChangesNothing()
{
    const QImage picture = gridPicture(60, 45);
    RippleField kept(picture);
    RippleField whole(picture);
    whole.setHeightAt(0, 0, 0);
    whole.setHeightAt(60, 45, 0);
    for (RippleField* water : {&kept, &whole})
        water->addRipple(20, 15);
    for (int step = 0; step < 80; ++step) {
        const QRect painted = kept.step();
        whole.step();
        QVERIFY(!painted.isEmpty());
        if (step < 5)
            QVERIFY(painted != picture.rect());
        QCOMPARE(kept.display(), whole.display());
    }
}

// Water that no longer moves any pixel is laid flat: the picture is the
// source again and a step has nothing left to do.
void TestAboutBox::calmedWaterIsLaidFlat()
{
    const QImage picture = gridPicture(30, 20);
    RippleField water(picture);
    QCOMPARE(water.step(), QRect());
    water.addRipple(15, 10);
    int steps = 0;
    while (water.isMoving() && steps < 20000) {
        water.step();
        ++steps;
    }
    QVERIFY(!water.isMoving());
    QCOMPARE(water.display(), picture);
    QCOMPARE(water.step(), QRect());
}

// While the box is shown, still water is never repainted, moving water only
// where it moves and at most once a step; hidden, nothing runs.
void TestAboutBox::shownBoxRepaintsOnlyMovingWater()
{
    AboutBox box(QStringLiteral("ABOUT"), msg::AboutTitle);
    QVERIFY(AboutBox::StepIntervalMs >= 20);
    PaintCounter paints;
    box.image->installEventFilter(&paints);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.isAnimating());
    QTest::qWait(10 * AboutBox::StepIntervalMs);
    paints.areas.clear();
    QTest::qWait(10 * AboutBox::StepIntervalMs);
    QCOMPARE(paints.areas.size(), 0);

    QElapsedTimer span;
    span.start();
    QTest::mousePress(box.image, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(box.image, Qt::LeftButton, {}, QPoint(100, 100));
    QTRY_VERIFY(paints.areas.size() >= 3);
    const qint64 elapsed = span.elapsed();
    QVERIFY(paints.areas.size() <= elapsed / AboutBox::StepIntervalMs + 2);
    // The first steps touch only the water around the ripple.
    QVERIFY(QRect(70, 70, 60, 60).contains(paints.areas.first()));

    box.hide();
    QVERIFY(!box.isAnimating());
    paints.areas.clear();
    QTest::qWait(5 * AboutBox::StepIntervalMs);
    QCOMPARE(paints.areas.size(), 0);
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
