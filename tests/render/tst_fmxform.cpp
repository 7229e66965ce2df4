/*
 * Tests the drawing surface TFMXForm and its helpers: what each mode paints on a widget, an image
 * and a PDF printer, how scale and font size behave, how mouse and key input is handled, and how a
 * surface is embedded in panels. QtTest calls init before and cleanup after every test row, so
 * each row gets a fresh ModeObjects whose project is also the global CurrentProject. A slot ending
 * in _data fills the table that the slot of the same name reads with QFETCH. Most paint tests
 * start from an image of one known colour and then compare pixels, so both painting and not
 * painting can be seen.
 */
#include "AppCursors.h"
#include "ExamTree.h"
#include "FMXModeHandlers.h"
#include "UnitFMX_Form.h"
#include "UnitTessarinUtils.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Feeds the tables of the paint and mouse tests. A mode left out of this list gets no row there,
// and no test fails because of it.
constexpr TFMXFormPaintType AllModes[] = {fptNone,
                                          fptTextItem,
                                          fptSingleImage,
                                          fptDocumentAnswerViewMode,
                                          fptDocumentAnswerEditMode,
                                          fptShowResult,
                                          fptViewQuestion,
                                          fptViewAdvert,
                                          fptSingleFile,
                                          fptSelectPage};

// Encodes the picture in memory, so the tests depend on no picture files.
QByteArray PngBytes(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The QImage constructor leaves its pixels uninitialised, so the fill decides every pixel that
    // gets encoded.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One object of the class each mode expects, as the windows combine them.
struct ModeObjects
{
    // Builds a question that has something to draw: four variants in two bloks, and two pages
    // holding one small picture each. The modes that show a question all share this one.
    ModeObjects()
    {
        text.SetText(QStringLiteral("Header line"));
        image.SetContent(PngBytes(40, 30, Qt::blue));
        audio.SetContent("ID3 not really audio");
        // Both pointers are borrowed from the project tree; nothing in this struct deletes them.
        auto* subject = project.AddNew<TExamContainer>();
        question = subject->AddNew<TExamDocument>();
        question->SetQuestionType(qtChoice);
        question->SetAnswerType(atAlphabet);
        question->SetDescriptionForm(dfHorizontal);
        question->SetNumberOfVariants(4);
        question->SetNumberOfBloks(2);
        for (int p = 0; p < 2; ++p) {
            // The unique_ptr hands the page to the list, and the pointer that comes back is used
            // to fill it afterwards.
            auto* page = question->Body()->Pages.Add(std::make_unique<TPage>());
            page->Items.Add(std::make_unique<TImageItem>())->SetContent(PngBytes(8, 8, Qt::red));
        }
        project.ResultHeader.Organizer = QStringLiteral("Organiser");
    }

    // Pairs a mode with the object it paints. fptNone, fptViewQuestion and values outside the
    // enumeration give a null object. There is no default label, so a compiler that checks
    // switches can point out a new mode that has no case here.
    TPaintObject For(TFMXFormPaintType mode)
    {
        switch (mode) {
        case fptTextItem:
            return &text;
        case fptSingleImage:
        case fptViewAdvert:
            return &image;
        case fptDocumentAnswerViewMode:
        case fptDocumentAnswerEditMode:
        case fptSelectPage:
            return question;
        case fptShowResult:
            return &project;
        case fptSingleFile:
            return &audio;
        case fptNone:
        case fptViewQuestion:
            break;
        }
        return nullptr;
    }

    TTextItem text;
    TImageItem image;
    TAudioItem audio;
    TExamTreeBase project{true};
    // Points into the project above, so it must not be used after this struct is gone.
    TExamDocument* question = nullptr;
};

// The format is fixed because comparing two QImages also compares their formats. An image from
// elsewhere has to be converted to ARGB32 before it can equal the result.
QImage Filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The ink of dark pixels on a white image.
QRect InkBounds(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores, so the first dark pixel alone sets the
    // bounds. With no dark pixel the result stays null and isEmpty() is true.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Measures with a painter on itself, inside its paint event.
class MeasuringWidget : public QWidget
{
public:
    // Qt allows painting on a widget only while it handles a paint event. The measurement is
    // therefore stored here and run later, and the caller reads the result from measured.
    explicit MeasuringWidget(std::function<std::pair<float, float>(QPainter&)> measure)
        : fMeasure(std::move(measure))
    {}
    // Stays at 0, 0 until a paint event has run, so a paint that never came shows up as a wrong
    // size.
    std::pair<float, float> measured;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        measured = fMeasure(painter);
    }

private:
    std::function<std::pair<float, float>(QPainter&)> fMeasure;
};

} // namespace

class TestFMXForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newSurface();
    void everyModePaintsOnEachDevice_data();
    void everyModePaintsOnEachDevice();
    void modesWithoutTheirPainterPaintWhite_data();
    void modesWithoutTheirPainterPaintWhite();
    void emptyModes_data();
    void emptyModes();
    void refusedSceneSkipsThePaint();
    void sceneRestoresStateWhenPaintingFails();
    void drawScaleReplacesTheTransformation();
    void fontSizeIsInSurfaceUnits_data();
    void fontSizeIsInSurfaceUnits();
    void drawnTextScalesWithTheDevice_data();
    void drawnTextScalesWithTheDevice();
    void prepareCanvas();
    void drawCell_data();
    void drawCell();
    void cursorForState_data();
    void cursorForState();
    void paintObjectKnowsItsClass();

    void mouseResetsSharedState_data();
    void mouseResetsSharedState();
    void releasedButtonCountsAsPressed_data();
    void releasedButtonCountsAsPressed();
    void keysReachTheCallback_data();
    void keysReachTheCallback();
    void keyWithoutCallbackDoesNothing();

    void embeddingFillsAndFollowsThePanel();
    void reEmbeddingFollowsOnlyTheNewPanel();
    void surfaceSurvivesThePanel_data();
    void surfaceSurvivesThePanel();
    void surfaceFreedWhileEmbedded();

private:
    // Valid only between init and cleanup, and replaced for every row, so no test may keep a
    // pointer into it.
    ModeObjects* fObjects = nullptr;
};

// The hit rectangles are global and would otherwise still hold what an earlier row painted, so
// they are emptied together with the change of project.
void TestFMXForm::init()
{
    fObjects = new ModeObjects;
    CurrentProject = &fObjects->project;
    AnswerHitRects.clear();
    PageHitRects.clear();
}

// The global pointers are cleared before the objects are deleted, so they never point at freed
// memory. ClickedResultDocument is reset as well, since a test may have left it pointing into the
// project.
void TestFMXForm::cleanup()
{
    CurrentProject = nullptr;
    ClickedResultDocument = nullptr;
    delete fObjects;
    fObjects = nullptr;
}

void TestFMXForm::newSurface()
{
    TFMXForm form;
    QCOMPARE(form.FormPaintType(), fptNone);
    QCOMPARE(form.DrawScaleCoefX(), 1.0f);
    QCOMPARE(form.DrawScaleCoefY(), 1.0f);
    QVERIFY(form.PaintObject().IsNull());
    QVERIFY(!form.DoNormalizeForAdvert());
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(form.LegendImage(i).size(), QSize(32, 32));
        QVERIFY(!InkBounds(form.LegendImage(i)).isEmpty());
    }
    // A new surface paints white.
    QImage shown = form.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The expected image takes its size from the grabbed one, because this test never sets the
    // size of the surface.
    QCOMPARE(shown, Filled(shown.size(), Qt::white));
}

void TestFMXForm::everyModePaintsOnEachDevice_data()
{
    // The mode travels as an int, which QtTest can store without further registration and which
    // can also carry values outside the enumeration, as emptyModes_data needs. The ten modes on
    // three devices give 30 rows.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("device");
    for (TFMXFormPaintType mode : AllModes)
        for (const char* device : {"widget", "image", "pdf printer"})
            QTest::addRow("mode %d on %s", int(mode), device) << int(mode) << device;
}

// Mainly proves that painting runs to its end for every pair of mode and device. The widget row
// checks the grabbed size and the PDF row checks that a file was written; the pixels themselves
// are left to the other tests.
void TestFMXForm::everyModePaintsOnEachDevice()
{
    QFETCH(int, mode);
    QFETCH(QString, device);
    TFMXForm form;
    form.resize(320, 240);
    form.SetFormPaintType(TFMXFormPaintType(mode));
    form.SetPaintObject(fObjects->For(TFMXFormPaintType(mode)));
    if (device == QLatin1String("widget")) {
        // grab() renders the widget through its paint event without showing it. The pixmap's size
        // is in device pixels, so the comparison expects a device pixel ratio of 1.
        QCOMPARE(form.grab().size(), QSize(320, 240));
    } else if (device == QLatin1String("image")) {
        QImage image = Filled(QSize(320, 240), Qt::white);
        QPainter painter(&image);
        form.PaintOn(painter, QRectF(0, 0, 320, 240));
    } else {
        // Declared before the printer, so the directory is removed only after the printer has been
        // destroyed.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        {
            // The block ends the painter, and with it the print job, before the size of the file
            // is read.
            QPainter painter(&printer);
            form.PaintOn(painter, QRectF(0, 0, printer.width(), printer.height()));
        }
        QVERIFY(QFileInfo(path).size() > 0);
    }
}

void TestFMXForm::modesWithoutTheirPainterPaintWhite_data()
{
    // Each row leaves this table when its mode's painter lands.
    QTest::addColumn<int>("mode");
    // The modes missing here are fptNone and fptViewQuestion, which emptyModes covers, and
    // fptShowResult.
    for (TFMXFormPaintType mode :
         {fptTextItem, fptSingleImage, fptDocumentAnswerViewMode, fptDocumentAnswerEditMode,
          fptViewAdvert, fptSingleFile, fptSelectPage})
        QTest::addRow("mode %d", int(mode)) << int(mode);
}

void TestFMXForm::modesWithoutTheirPainterPaintWhite()
{
    QFETCH(int, mode);
    TFMXForm form;
    form.SetFormPaintType(TFMXFormPaintType(mode));
    form.SetPaintObject(fObjects->For(TFMXFormPaintType(mode)));
    // Red is a colour the clear must remove. A paint that did nothing would leave it behind and
    // fail the comparison with white.
    QImage image = Filled(QSize(64, 48), Qt::red);
    {
        QPainter painter(&image);
        form.PaintOn(painter, QRectF(0, 0, 64, 48));
    }
    QCOMPARE(image, Filled(image.size(), Qt::white));
}

void TestFMXForm::emptyModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("none clears white") << int(fptNone) << QColor(Qt::white);
    QTest::newRow("view question paints nothing") << int(fptViewQuestion) << QColor(Qt::red);
    // 42 matches no enumerator and shows that an unknown mode still clears the surface like
    // fptNone.
    QTest::newRow("outside the enumeration") << 42 << QColor(Qt::white);
}

// Sets no paint object, so the modes also have to cope with a null one. The red start tells the
// two outcomes apart: white means the surface was cleared, red means it was not touched.
void TestFMXForm::emptyModes()
{
    QFETCH(int, mode);
    QFETCH(QColor, shown);
    TFMXForm form;
    form.SetFormPaintType(TFMXFormPaintType(mode));
    QImage image = Filled(QSize(30, 20), Qt::red);
    {
        QPainter painter(&image);
        painter.translate(100, 100); // a clear covers the device whatever the transformation
        form.PaintOn(painter, QRectF(0, 0, 30, 20));
    }
    QCOMPARE(image, Filled(image.size(), shown));
}

void TestFMXForm::refusedSceneSkipsThePaint()
{
    // Qt warns when an inactive painter is used, and here any warning fails the test. The scene
    // must therefore refuse the painter before any call that Qt would complain about.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    TFMXForm form;
    QPainter inactive;
    form.PaintOn(inactive, QRectF(0, 0, 10, 10));
    // Checks the guard itself: a scene on an inactive painter converts to false, so the body of
    // the if is skipped.
    TSurfaceCanvas canvas(inactive);
    bool painted = false;
    if (TCanvasScene scene(canvas); scene)
        painted = true;
    QVERIFY(!painted);
}

void TestFMXForm::sceneRestoresStateWhenPaintingFails()
{
    // QPainter warns about saved states when it ends with more saves than restores. The painter is
    // destroyed inside this function, so a missing restore still fails this test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*saved states.*")));
    QImage image = Filled(QSize(10, 10), Qt::white);
    QPainter painter(&image);
    painter.translate(3, 4);
    TSurfaceCanvas canvas(painter);
    canvas.FillColor = claWhite;
    canvas.Font.Size = 9.0f;
    try {
        // The throw below destroys the scene before the catch block runs. Only the scene's
        // destructor can therefore undo the fill colour, font size and matrix set after it,
        // bringing back white, 9 and the shift by 3, 4.
        TCanvasScene scene(canvas);
        canvas.FillColor = claBlack;
        canvas.Font.Size = 30.0f;
        canvas.SetMatrix(QTransform::fromScale(5, 5));
        throw EConvertError(QStringLiteral("a picture that cannot be decoded"));
    } catch (const EConvertError&) {
    }
    QCOMPARE(canvas.FillColor, claWhite);
    QCOMPARE(canvas.Font.Size, 9.0f);
    QCOMPARE(painter.worldTransform(), QTransform::fromTranslate(3, 4));
}

void TestFMXForm::drawScaleReplacesTheTransformation()
{
    TFMXForm form;
    form.SetDrawScaleCoefX(2.0f);
    form.SetDrawScaleCoefY(0.5f);
    QImage image = Filled(QSize(10, 10), Qt::white);
    QPainter painter(&image);
    // Distinguishes replacing from combining: if the scale were multiplied into the current
    // transformation, a translation would remain and the matrix would differ from the plain scale.
    painter.translate(7, 7);
    TSurfaceCanvas canvas(painter);
    form.ApplyDrawScale(canvas);
    QCOMPARE(canvas.Matrix(), QTransform::fromScale(2.0, 0.5));
}

void TestFMXForm::fontSizeIsInSurfaceUnits_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("image at 300 dpi") << "image300";
    QTest::newRow("pdf printer at 1200 dpi") << "pdf";
    QTest::newRow("widget") << "widget";
}

// Measures the same text at size 24 on a plain image and then on another device. Both results must
// agree, because a font size counts surface units and must not grow with the resolution of the
// device.
void TestFMXForm::fontSizeIsInSurfaceUnits()
{
    QFETCH(QString, device);
    const QString sample = QStringLiteral("Subject 12: Correct");
    // Kept as a std::function so that the same measurement can be called directly or handed to
    // MeasuringWidget, which calls it from its paint event.
    std::function<std::pair<float, float>(QPainter&)> measure = [&](QPainter& painter) {
        TSurfaceCanvas canvas(painter);
        canvas.Font.Family = QStringLiteral("Arial");
        canvas.Font.Size = 24.0f;
        return std::pair(canvas.TextWidth(sample), canvas.TextHeight(sample));
    };
    QImage screenLike = Filled(QSize(10, 10), Qt::white);
    QPainter screenPainter(&screenLike);
    const auto [width96, height96] = measure(screenPainter);
    // The checks at the end are only relative to these values, so the reference itself is first
    // held to a plausible line height for size 24. A zero or wildly wrong measurement stops here.
    QVERIFY(height96 > 20 && height96 < 40);

    std::pair<float, float> other;
    QTemporaryDir dir;
    QImage image300 = Filled(QSize(10, 10), Qt::white);
    // QImage stores its resolution in dots per metre: 300 / 0.0254 is about 11811.
    image300.setDotsPerMeterX(11811); // 300 dpi
    image300.setDotsPerMeterY(11811);
    QPrinter printer(QPrinter::HighResolution);
    MeasuringWidget widget(measure);
    QPaintDevice* target = &widget;
    if (device == QLatin1String("image300")) {
        target = &image300;
    } else if (device == QLatin1String("pdf")) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("m.pdf")));
        printer.setResolution(1200);
        target = &printer;
    }
    // The widget cannot be measured by a painter made here. It has to be exposed first; then
    // repaint() paints at once, so measured is filled when the call returns.
    if (device == QLatin1String("widget")) {
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.repaint();
        other = widget.measured;
    } else {
        QPainter painter(target);
        other = measure(painter);
    }
    // Letter widths are not identical on every device, so the comparison allows 3 % for width and
    // 5 % for height. For a height of 28 units that is 1.4 units.
    QVERIFY2(qAbs(other.first - width96) <= width96 * 0.03,
             qPrintable(QStringLiteral("%1 against %2").arg(other.first).arg(width96)));
    QVERIFY2(qAbs(other.second - height96) <= height96 * 0.05,
             qPrintable(QStringLiteral("%1 against %2").arg(other.second).arg(height96)));
}

void TestFMXForm::drawnTextScalesWithTheDevice_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 dpi") << 96;
    QTest::newRow("300 dpi") << 300;
    QTest::newRow("600 dpi") << 600;
}

void TestFMXForm::drawnTextScalesWithTheDevice()
{
    // The surface's units are 1/96 inch; a printer page is painted with a
    // draw scale of its resolution over 96, and the letters must grow by
    // exactly that scale.
    QFETCH(int, dpi);
    // For 300 dpi the scale is 3.125, so the 120 × 80 unit area becomes an image of 375 × 250
    // pixels.
    const double scale = dpi / 96.0;
    QImage image = Filled(QSize(int(120 * scale), int(80 * scale)), Qt::white);
    // The image must carry the matching resolution for the test to mean anything. If the font also
    // followed it, the scale would count twice, and at 300 dpi the letter would measure about 28.6
    // × 3.125 = 89 units.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    {
        // The block ends the painter before the pixels are measured. Dividing the ink height by
        // the scale then brings it back to surface units, so all three rows share one expected
        // value.
        QPainter painter(&image);
        TSurfaceCanvas canvas(painter);
        canvas.SetMatrix(QTransform::fromScale(scale, scale));
        canvas.Font.Family = QStringLiteral("Arial");
        canvas.Font.Size = 40.0f;
        canvas.FillText(QRectF(0, 0, 120, 80), QStringLiteral("H"), false, 1.0f, TTextAlign::Center,
                        TTextAlign::Center);
    }
    // A capital H of Arial at 40 units is about 0.716 × 40 = 28.6 units high.
    const double inkHeight = InkBounds(image).height() / scale;
    QVERIFY2(qAbs(inkHeight - 28.6) <= 1.5, qPrintable(QString::number(inkHeight)));
}

void TestFMXForm::prepareCanvas()
{
    QImage image = Filled(QSize(50, 50), Qt::red);
    QPainter painter(&image);
    TSurfaceCanvas canvas(painter);
    // The green is set only to be overwritten; the checks below expect black for both colours
    // after PrepareCanvas.
    canvas.StrokeColor = 0xFF00FF00u;
    canvas.FillColor = 0xFF00FF00u;
    // The frame is 2 units wide and centred on the edge of the rectangle. The left edge at 10
    // covers 9 to 11, which includes pixel 10, and the bottom edge at 40 covers 39 to 41, which
    // includes pixel 39.
    TFMXForm::PrepareCanvas(canvas, QRectF(10, 10, 30, 30));
    painter.end();
    QCOMPARE(canvas.StrokeColor, claBlack);
    QCOMPARE(canvas.StrokeThickness, 2.0f);
    QCOMPARE(canvas.FillColor, claBlack);
    QCOMPARE(canvas.Font.Family, QStringLiteral("Arial"));
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
    QCOMPARE(image.pixelColor(25, 25), QColor(Qt::white));
    QCOMPARE(image.pixelColor(10, 25), QColor(Qt::black)); // the frame, 2 units wide
    QCOMPARE(image.pixelColor(25, 39), QColor(Qt::black));
}

void TestFMXForm::drawCell_data()
{
    QTest::addColumn<bool>("isEllipse");
    QTest::newRow("ellipse") << true;
    QTest::newRow("rectangle") << false;
}

void TestFMXForm::drawCell()
{
    QFETCH(bool, isEllipse);
    const TAlphaColor red = 0xFFFF0000u;
    const TAlphaColor blue = 0xFF0000FFu;
    QImage image = Filled(QSize(80, 80), Qt::white);
    QPainter painter(&image);
    TSurfaceCanvas canvas(painter);
    // Sets the black stroke, fill and font that DrawCell starts from. The outline pixel checked
    // below is drawn with this stroke.
    TFMXForm::PrepareCanvas(canvas, QRectF(0, 0, 0, 0));
    TFMXForm::DrawCell(canvas, QRectF(10, 10, 60, 60), QLatin1Char('A'), isEllipse, 40.0f, red,
                       blue);
    painter.end();
    // The cell was filled blue and its letter drawn red, yet the fill colour must be black again
    // afterwards, so that the next drawing does not inherit the cell's colours. The font size
    // stays at the one passed in.
    QCOMPARE(canvas.FillColor, claBlack);
    QCOMPARE(canvas.Font.Size, 40.0f);
    // The corner of the rectangle lies outside the inscribed ellipse.
    QCOMPARE(image.pixelColor(14, 14), QColor(isEllipse ? Qt::white : Qt::blue));
    QCOMPARE(image.pixelColor(10, 40), QColor(Qt::black)); // outline with the canvas stroke
    QCOMPARE(image.pixelColor(20, 40), QColor(Qt::blue));  // fill beside the letter
    // Counts only pure red, so blended pixels at the edge of the letter are left out of both the
    // count and the bounds. The minimum of 50 makes sure there is a real letter before its centre
    // is judged.
    int redPixels = 0;
    QRect letter;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            if (image.pixelColor(x, y) == QColor(Qt::red)) {
                ++redPixels;
                letter |= QRect(x, y, 1, 1);
            }
    QVERIFY(redPixels > 50);
    // Centred both ways.
    QVERIFY2(qAbs(letter.center().x() - 40) <= 2 && qAbs(letter.center().y() - 40) <= 3,
             qPrintable(QStringLiteral("%1,%2").arg(letter.center().x()).arg(letter.center().y())));
}

// Opposite corners and opposite sides share a cursor, since they resize along the same line. No
// state and an unknown state both fall back to 6.
void TestFMXForm::cursorForState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("cursor");
    QTest::newRow("none") << int(csNone) << 6;
    QTest::newRow("left top") << int(csLeftTop) << 1;
    QTest::newRow("right bottom") << int(csRightBottom) << 1;
    QTest::newRow("left bottom") << int(csLeftBottom) << 2;
    QTest::newRow("right top") << int(csRightTop) << 2;
    QTest::newRow("left") << int(csLeft) << 3;
    QTest::newRow("right") << int(csRight) << 3;
    QTest::newRow("top") << int(csTop) << 4;
    QTest::newRow("bottom") << int(csBottom) << 4;
    QTest::newRow("centre") << int(csCenter) << 5;
    QTest::newRow("outside the enumeration") << 200 << 6;
}

void TestFMXForm::cursorForState()
{
    QFETCH(int, state);
    QFETCH(int, cursor);
    QCOMPARE(TFMXForm::CursorForState(TFMXCursorState(state)), cursor);
}

// As<T>() gives the pointer back for the object's own class or a base of it, as the audio item
// read as TMediaItem shows, and null for an unrelated class. A painter can therefore test the
// result instead of relying on the mode.
void TestFMXForm::paintObjectKnowsItsClass()
{
    TPaintObject text(&fObjects->text);
    QCOMPARE(text.As<TTextItem>(), &fObjects->text);
    QCOMPARE(text.As<TImageItem>(), nullptr);
    QCOMPARE(text.As<TExamDocument>(), nullptr);
    TPaintObject audio(&fObjects->audio);
    QCOMPARE(audio.As<TMediaItem>(), &fObjects->audio);
    TPaintObject question(fObjects->question);
    QCOMPARE(question.As<TExamDocument>(), fObjects->question);
    QCOMPARE(question.As<TExamTreeBase>(), nullptr);
    QVERIFY(TPaintObject(nullptr).IsNull());
}

void TestFMXForm::mouseResetsSharedState_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<Qt::MouseButton>("button");
    for (TFMXFormPaintType mode : AllModes) {
        QTest::addRow("mode %d, left", int(mode)) << int(mode) << Qt::LeftButton;
        QTest::addRow("mode %d, right", int(mode)) << int(mode) << Qt::RightButton;
    }
}

// Checks that a press and a move overwrite the shared mouse globals in every mode, even where the
// pointer hits nothing.
void TestFMXForm::mouseResetsSharedState()
{
    QFETCH(int, mode);
    QFETCH(Qt::MouseButton, button);
    TFMXForm form;
    form.resize(200, 150);
    form.SetFormPaintType(TFMXFormPaintType(mode));
    form.SetPaintObject(fObjects->For(TFMXFormPaintType(mode)));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QPoint corner(1, 1); // on no cell, handle or symbol of any mode
    // The globals start with values the press must change. LeftButtonDown begins as the opposite
    // of what is expected: false for the left button, true for the right one. A press that leaves
    // them alone therefore fails.
    AnswerPressed = 7;
    LeftButtonDown = button != Qt::LeftButton;
    QTest::mousePress(&form, button, Qt::NoModifier, corner);
    QCOMPARE(AnswerPressed, 0);
    QCOMPARE(LeftButtonDown, button == Qt::LeftButton);

    AnswerHover = 4;
    // A move has no button of its own, so the held button goes into the buttons argument.
    // sendEvent delivers it at once, and AnswerHover can be checked on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), form.mapToGlobal(QPointF(2, 2)),
                     Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(&form, &move);
    QCOMPARE(AnswerHover, 0);
    // Matches the press, so no button stays down for the next row.
    QTest::mouseRelease(&form, button, Qt::NoModifier, corner);
}

void TestFMXForm::releasedButtonCountsAsPressed_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::MouseButtons>("held");
    QTest::addColumn<Qt::MouseButtons>("shift");
    QTest::newRow("left released") << int(QEvent::MouseButtonRelease) << Qt::LeftButton
                                   << Qt::MouseButtons() << Qt::MouseButtons(Qt::LeftButton);
    // Qt leaves the released button out of buttons(). Here only the left button is still held, yet
    // the expected state is left and right together, because the button that caused the event is
    // added back.
    QTest::newRow("right released, left held")
        << int(QEvent::MouseButtonRelease) << Qt::RightButton << Qt::MouseButtons(Qt::LeftButton)
        << (Qt::LeftButton | Qt::RightButton);
    QTest::newRow("right released") << int(QEvent::MouseButtonRelease) << Qt::RightButton
                                    << Qt::MouseButtons() << Qt::MouseButtons(Qt::RightButton);
    QTest::newRow("left pressed") << int(QEvent::MouseButtonPress) << Qt::LeftButton
                                  << Qt::MouseButtons(Qt::LeftButton)
                                  << Qt::MouseButtons(Qt::LeftButton);
    // With Qt::NoButton there is nothing to add, so the state stays empty.
    QTest::newRow("move without buttons")
        << int(QEvent::MouseMove) << Qt::NoButton << Qt::MouseButtons() << Qt::MouseButtons();
}

void TestFMXForm::releasedButtonCountsAsPressed()
{
    QFETCH(int, type);
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::MouseButtons, held);
    QFETCH(Qt::MouseButtons, shift);
    const QMouseEvent event(QEvent::Type(type), QPointF(5, 5), QPointF(5, 5), button, held,
                            Qt::ShiftModifier);
    const TShiftState state = ShiftOfMouseEvent(event);
    QCOMPARE(state.Buttons, shift);
    QCOMPARE(state.Left(), shift.testFlag(Qt::LeftButton));
    QCOMPARE(state.Modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
}

void TestFMXForm::keysReachTheCallback_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QChar>("keyChar");
    QTest::newRow("delete in none")
        << int(fptNone) << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << QChar();
    QTest::newRow("ctrl+c on a picture")
        << int(fptSingleImage) << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier)
        << QChar(u'c');
    // fptViewQuestion has no paint object in these tests, so this row also shows that keys are
    // reported without one.
    QTest::newRow("letter in view question")
        << int(fptViewQuestion) << int(Qt::Key_A) << Qt::KeyboardModifiers() << QChar(u'a');
}

void TestFMXForm::keysReachTheCallback()
{
    QFETCH(int, mode);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QChar, keyChar);
    TFMXForm form;
    form.SetFormPaintType(TFMXFormPaintType(mode));
    form.SetPaintObject(fObjects->For(TFMXFormPaintType(mode)));
    QList<std::tuple<QObject*, int, QChar, Qt::KeyboardModifiers>> calls;
    // The callback receives key and character by reference and could change them. This one only
    // records copies, so the checks see the values as they arrived.
    form.SetOnCallBackKeyEvent([&](QObject* sender, int& k, QChar& c, TShiftState shift) {
        calls.append({sender, k, c, shift.Modifiers});
    });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyPress(&form, Qt::Key(key), modifiers);
    // A modifier arrives as a key of its own first.
    QCOMPARE(calls.size(), modifiers ? 2 : 1);
    // Only the last call is compared, since with Ctrl+C the first one belongs to the Ctrl key
    // itself.
    QCOMPARE(std::get<0>(calls.last()), &form);
    QCOMPARE(std::get<1>(calls.last()), key);
    QCOMPARE(std::get<2>(calls.last()), keyChar);
    QCOMPARE(std::get<3>(calls.last()), modifiers);
}

void TestFMXForm::keyWithoutCallbackDoesNothing()
{
    QWidget window;
    // The window is the parent and deletes the surface, so there is no delete in this test.
    auto* form = new TFMXForm(&window);
    int parentKeys = 0;
    // Counts the key presses that reach the window. A local class cannot use Q_OBJECT, but
    // overriding the virtual eventFilter does not need it. Returning false lets each event go on
    // as usual.
    struct KeyCounter : QObject
    {
        int* count;
        explicit KeyCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++*count;
            return false;
        }
    } counter(&parentKeys);
    window.installEventFilter(&counter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A click sends a press and a release, but only the press is counted, hence the expected 1.
    QTest::keyClick(form, Qt::Key_Delete);
    QCOMPARE(form->FormPaintType(), fptNone);
    QCOMPARE(parentKeys, 1); // passed on to the window, as an unhandled key
}

void TestFMXForm::embeddingFillsAndFollowsThePanel()
{
    QWidget window;
    auto* panel = new QWidget(&window);
    // The panel sits at 10, 10 in the window, while the surface is expected at 0, 0 because its
    // geometry is relative to the panel.
    panel->setGeometry(10, 10, 300, 200);
    window.resize(400, 300);
    window.show();
    TFMXForm form;
    TTessarinUtils::EmbedFMXFormInVcl(&form, panel, false, 6, true);
    QCOMPARE(form.parentWidget(), panel);
    QVERIFY(!form.isWindow());
    QVERIFY(form.isVisible());
    QVERIFY(form.OrganizerMode());
    QCOMPARE(form.geometry(), QRect(0, 0, 300, 200));
    QCOMPARE(form.cursor().shape(), AppCursor(6).shape());

    // The panel is visible, so Qt delivers the resize event within this call and the surface must
    // already have followed on the next line.
    panel->resize(420, 150);
    QCOMPARE(form.geometry(), QRect(0, 0, 420, 150));

    TTessarinUtils::EmbedFMXFormInVcl(&form, panel, true, 0, false); // Mobile keeps the cursor
    QVERIFY(!form.OrganizerMode());
    QCOMPARE(form.cursor().shape(), AppCursor(6).shape());
    // Sets the size directly, without the panel changing, so the surface no longer matches the
    // panel's 420 × 150.
    TTessarinUtils::FXMFormResize(&form, 50, 40);
    QCOMPARE(form.geometry(), QRect(0, 0, 50, 40));
    form.setParent(nullptr); // the surface outlives the window in this test
}

// Embedding again must end the link to the previous panel. If the first one were still followed,
// its resize to 60 × 60 would shrink the surface, which has to stay at 200 × 120.
void TestFMXForm::reEmbeddingFollowsOnlyTheNewPanel()
{
    QWidget first;
    QWidget second;
    first.resize(100, 100);
    second.resize(200, 120);
    first.show();
    second.show();
    TFMXForm form;
    TTessarinUtils::EmbedFMXFormInVcl(&form, &first, false, 0, false);
    TTessarinUtils::EmbedFMXFormInVcl(&form, &second, false, 0, false);
    QCOMPARE(form.parentWidget(), &second);
    first.resize(60, 60);
    QCOMPARE(form.geometry(), QRect(0, 0, 200, 120));
    second.resize(250, 90);
    QCOMPARE(form.geometry(), QRect(0, 0, 250, 90));
    form.setParent(nullptr);
}

void TestFMXForm::surfaceSurvivesThePanel_data()
{
    QTest::addColumn<bool>("deleteTheWindow");
    QTest::newRow("the panel is deleted") << false;
    QTest::newRow("the panel's window is deleted") << true;
}

// Qt deletes children together with their parent, so an embedded surface must be detached before
// its panel goes. The QPointer turns null if the surface is deleted after all, which makes the
// check possible without touching freed memory.
void TestFMXForm::surfaceSurvivesThePanel()
{
    QFETCH(bool, deleteTheWindow);
    auto* window = new QWidget;
    auto* panel = new QWidget(window);
    panel->resize(120, 80);
    window->show();
    QPointer<TFMXForm> form = new TFMXForm;
    TTessarinUtils::EmbedFMXFormInVcl(form, panel, false, 6, false);
    // Deleting the window deletes the panel with it, so panel must not be used after this line in
    // either row.
    delete (deleteTheWindow ? window : panel);
    QVERIFY(form);
    QVERIFY(!form->parentWidget());
    QVERIFY(!form->isVisible());
    // It can be shown in another panel afterwards.
    QWidget other;
    other.resize(90, 70);
    other.show();
    TTessarinUtils::EmbedFMXFormInVcl(form, &other, false, 6, false);
    QCOMPARE(form->geometry(), QRect(0, 0, 90, 70));
    // Detached and deleted by hand, because the surface belongs to whoever created it and not to
    // the panel. The window is freed below only in the row where it still exists.
    form->setParent(nullptr);
    delete form.data();
    if (!deleteTheWindow)
        delete window;
}

void TestFMXForm::surfaceFreedWhileEmbedded()
{
    // The main window frees and recreates its surfaces while panels live on.
    QWidget panel;
    panel.resize(100, 80);
    panel.show();
    auto* form = new TFMXForm;
    TTessarinUtils::EmbedFMXFormInVcl(form, &panel, false, 6, false);
    delete form;
    // Anything still following the panel would now act on a deleted surface. The empty child list
    // then shows that neither the surface nor a helper object was left behind in the panel.
    panel.resize(120, 90);
    QVERIFY(panel.children().isEmpty());
}

// Creates the application object and runs every slot. The moc file has to be included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFMXForm)
#include "tst_fmxform.moc"
