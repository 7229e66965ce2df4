/*
 * Checks DrawingSurface and the canvas it draws with: painting by mode on a widget, an image and a
 * PDF printer, text sizes, saved drawing state, mouse and key handling, and life inside a panel.
 * ModeObjects supplies the object that goes with a paint mode, and init makes a new set for each
 * run and publishes its project as currentProject. Most painting is judged by pixels or
 * measurements read back from an image, so the painter has to be finished before the image or file
 * is examined. The embedding tests follow a surface as its panel is resized, replaced or deleted,
 * and as the surface itself is freed first.
 */
#include "AppCursors.h"
#include "DrawingSurface.h"
#include "ExamTree.h"
#include "SurfaceModeHandlers.h"
#include "TessarinUtils.h"

#include "TestImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Feeds the rows of the device and mouse tests. A mode missing here is not covered by them, and a
// new one also needs its object in ModeObjects::forMode.
constexpr SurfacePaintType AllModes[] = {
    SurfacePaintType::None,           SurfacePaintType::TextItem,
    SurfacePaintType::SingleImage,    SurfacePaintType::AnswerViewMode,
    SurfacePaintType::AnswerEditMode, SurfacePaintType::ShowResult,
    SurfacePaintType::ViewQuestion,   SurfacePaintType::ViewAdvert,
    SurfacePaintType::SingleFile,     SurfacePaintType::SelectPage};

// One object of the class each mode expects, as the windows combine them.
struct ModeObjects
{
    // Fills each object just enough to be painted: real PNG data for the pictures, a question of 4
    // variants in 2 blocks with two pages, and audio bytes that only begin like an MP3 tag, as
    // painting must not depend on the sound being playable.
    ModeObjects()
    {
        text.setText(QStringLiteral("Header line"));
        image.setContent(filledPng(40, 30, Qt::blue));
        audio.setContent("ID3 not really audio");
        auto* subject = project.addNew<ExamContainer>();
        question = subject->addNew<Question>();
        question->setQuestionType(QuestionType::Choice);
        question->setAnswerType(AnswerType::Alphabet);
        question->setDescriptionForm(DescriptionForm::Horizontal);
        question->setNumberOfVariants(4);
        question->setNumberOfBlocks(2);
        for (int p = 0; p < 2; ++p) {
            auto* page = question->body()->pages.add(std::make_unique<Page>());
            page->items.add(std::make_unique<ImageItem>())->setContent(filledPng(8, 8, Qt::red));
        }
        project.resultHeader.organizer = QStringLiteral("Organiser");
    }

    // The returned object stays owned by this struct, which must outlive the surface it is given
    // to. None and ViewQuestion take no object and get a null one. The switch has no default, so a
    // compiler that checks enumerations can report a mode left out.
    PaintObject forMode(SurfacePaintType mode)
    {
        switch (mode) {
        case SurfacePaintType::TextItem:
            return &text;
        case SurfacePaintType::SingleImage:
        case SurfacePaintType::ViewAdvert:
            return &image;
        case SurfacePaintType::AnswerViewMode:
        case SurfacePaintType::AnswerEditMode:
        case SurfacePaintType::SelectPage:
            return question;
        case SurfacePaintType::ShowResult:
            return &project;
        case SurfacePaintType::SingleFile:
            return &audio;
        case SurfacePaintType::None:
        case SurfacePaintType::ViewQuestion:
            break;
        }
        return nullptr;
    }

    TextItem text;
    ImageItem image;
    AudioItem audio;
    ExamProject project{true};
    // Belongs to project, through the container made in the constructor.
    Question* question = nullptr;
};

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The ink of dark pixels on a white image.
QRect inkBounds(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores, so a picture without dark pixels gives
    // empty bounds. A blended edge pixel counts only when its grey value is below 128.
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
    explicit MeasuringWidget(std::function<std::pair<float, float>(QPainter&)> measure)
        : m_measure(std::move(measure))
    {}
    // The result of the latest paint, zero for both values until the first one.
    std::pair<float, float> measured;

protected:
    // Qt allows a painter on a widget only during its paint event, and the event cannot return a
    // value, so the result is left in measured for the test to pick up.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        measured = m_measure(painter);
    }

private:
    std::function<std::pair<float, float>(QPainter&)> m_measure;
};

} // namespace

class TestDrawingSurface : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newSurface();
    void everyModePaintsOnEachDevice_data();
    void everyModePaintsOnEachDevice();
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
    ModeObjects* m_objects = nullptr;
};

// Creates the objects anew, so no test sees what another did to them, and empties the hit lists
// that earlier paints may have filled.
void TestDrawingSurface::init()
{
    m_objects = new ModeObjects;
    currentProject = &m_objects->project;
    answerHitRects.clear();
    pageHitRects.clear();
}

// The global pointers are cleared before the objects are deleted, so none of them is left pointing
// into the freed project.
void TestDrawingSurface::cleanup()
{
    currentProject = nullptr;
    clickedResultQuestion = nullptr;
    delete m_objects;
    m_objects = nullptr;
}

void TestDrawingSurface::newSurface()
{
    DrawingSurface form;
    QCOMPARE(form.paintType(), SurfacePaintType::None);
    QCOMPARE(form.drawScaleCoefX(), 1.0f);
    QCOMPARE(form.drawScaleCoefY(), 1.0f);
    QVERIFY(form.paintObject().isNull());
    QVERIFY(!form.doNormalizeForAdvert());
    // Each of the four legend pictures must contain at least one dark pixel, so a picture of the
    // right size that stayed blank does not pass.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(form.legendImage(i).size(), QSize(32, 32));
        QVERIFY(!inkBounds(form.legendImage(i)).isEmpty());
    }
    // A new surface paints white.
    QImage shown = form.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown, filled(shown.size(), Qt::white));
}

void TestDrawingSurface::everyModePaintsOnEachDevice_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("device");
    for (SurfacePaintType mode : AllModes)
        for (const char* device : {"widget", "image", "pdf printer"})
            QTest::addRow("mode %d on %s", int(mode), device) << int(mode) << device;
}

// Asks only that each mode gets through a paint on each kind of device. What is drawn is not
// compared here: the widget is checked by the size of its picture, the printer by a file that is
// not empty.
void TestDrawingSurface::everyModePaintsOnEachDevice()
{
    QFETCH(int, mode);
    QFETCH(QString, device);
    DrawingSurface form;
    form.resize(320, 240);
    form.setPaintType(SurfacePaintType(mode));
    form.setPaintObject(m_objects->forMode(SurfacePaintType(mode)));
    if (device == QLatin1String("widget")) {
        QCOMPARE(form.grab().size(), QSize(320, 240));
    } else if (device == QLatin1String("image")) {
        QImage image = filled(QSize(320, 240), Qt::white);
        QPainter painter(&image);
        form.paintOn(painter, QRectF(0, 0, 320, 240));
    } else {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        {
            // The inner block destroys the painter before the file is measured, because the PDF is
            // completed only when painting ends.
            QPainter painter(&printer);
            form.paintOn(painter, QRectF(0, 0, printer.width(), printer.height()));
        }
        QVERIFY(QFileInfo(path).size() > 0);
    }
}

// Red is the colour the image starts with, so a red result means the mode left the picture alone
// and a white one that it cleared it. A value that is no mode at all is treated like None.
void TestDrawingSurface::emptyModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("none clears white") << int(SurfacePaintType::None) << QColor(Qt::white);
    QTest::newRow("view question paints nothing")
        << int(SurfacePaintType::ViewQuestion) << QColor(Qt::red);
    QTest::newRow("outside the enumeration") << 42 << QColor(Qt::white);
}

void TestDrawingSurface::emptyModes()
{
    QFETCH(int, mode);
    QFETCH(QColor, shown);
    DrawingSurface form;
    form.setPaintType(SurfacePaintType(mode));
    QImage image = filled(QSize(30, 20), Qt::red);
    {
        QPainter painter(&image);
        painter.translate(100, 100); // a clear covers the device whatever the transformation
        form.paintOn(painter, QRectF(0, 0, 30, 20));
    }
    QCOMPARE(image, filled(image.size(), shown));
}

// A QPainter without a device is not active, and drawing with it makes Qt print warnings. Failing
// on any warning therefore proves that paintOn and the scene did not touch the painter, besides
// the scene testing as false.
void TestDrawingSurface::refusedSceneSkipsThePaint()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    DrawingSurface form;
    QPainter inactive;
    form.paintOn(inactive, QRectF(0, 0, 10, 10));
    SurfaceCanvas canvas(inactive);
    bool painted = false;
    if (CanvasScene scene(canvas); scene)
        painted = true;
    QVERIFY(!painted);
}

void TestDrawingSurface::sceneRestoresStateWhenPaintingFails()
{
    // Qt warns when a painter ends with states still saved. The painter is destroyed at the end of
    // this function, so a save that the scene did not match with a restore fails the test there.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*saved states.*")));
    QImage image = filled(QSize(10, 10), Qt::white);
    QPainter painter(&image);
    painter.translate(3, 4);
    SurfaceCanvas canvas(painter);
    canvas.fillColor = claWhite;
    canvas.font.size = 9.0f;
    try {
        // The exception destroys the scene before the handler runs, and it is this destructor that
        // has to bring back the fill, the font and the matrix.
        CanvasScene scene(canvas);
        canvas.fillColor = claBlack;
        canvas.font.size = 30.0f;
        canvas.setMatrix(QTransform::fromScale(5, 5));
        throw ConvertError(QStringLiteral("a picture that cannot be decoded"));
    } catch (const ConvertError&) {
    }
    QCOMPARE(canvas.fillColor, claWhite);
    QCOMPARE(canvas.font.size, 9.0f);
    // The transformation to return to is the translation set before the canvas was made, not the
    // identity.
    QCOMPARE(painter.worldTransform(), QTransform::fromTranslate(3, 4));
}

void TestDrawingSurface::drawScaleReplacesTheTransformation()
{
    DrawingSurface form;
    form.setDrawScaleCoefX(2.0f);
    form.setDrawScaleCoefY(0.5f);
    QImage image = filled(QSize(10, 10), Qt::white);
    QPainter painter(&image);
    // An offset to be discarded: if the scale were combined with the present matrix instead of
    // replacing it, a translation would remain in the result.
    painter.translate(7, 7);
    SurfaceCanvas canvas(painter);
    form.applyDrawScale(canvas);
    QCOMPARE(canvas.matrix(), QTransform::fromScale(2.0, 0.5));
}

void TestDrawingSurface::fontSizeIsInSurfaceUnits_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("image at 300 dpi") << "image300";
    QTest::newRow("pdf printer at 1200 dpi") << "pdf";
    QTest::newRow("widget") << "widget";
}

void TestDrawingSurface::fontSizeIsInSurfaceUnits()
{
    QFETCH(QString, device);
    const QString sample = QStringLiteral("Subject 12: Correct");
    // The same measurement runs on each device, with a font of 24 surface units. Only the
    // resolution differs, and it must not influence the result.
    std::function<std::pair<float, float>(QPainter&)> measure = [&](QPainter& painter) {
        SurfaceCanvas canvas(painter);
        canvas.font.family = QStringLiteral("Arial");
        canvas.font.size = 24.0f;
        return std::pair(canvas.textWidth(sample), canvas.textHeight(sample));
    };
    QImage screenLike = filled(QSize(10, 10), Qt::white);
    QPainter screenPainter(&screenLike);
    const auto [width96, height96] = measure(screenPainter);
    // Makes sure the reference is a believable line height, so that the comparisons below cannot
    // pass by setting zero against zero.
    QVERIFY(height96 > 20 && height96 < 40);

    std::pair<float, float> other;
    QTemporaryDir dir;
    QImage image300 = filled(QSize(10, 10), Qt::white);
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
        // The resolution has to be set before a painter begins on the printer, or it has no effect
        // on the page.
        printer.setResolution(1200);
        target = &printer;
    }
    // The widget measures in its own paint event, which repaint triggers at once; the other
    // devices accept a painter right here.
    if (device == QLatin1String("widget")) {
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.repaint();
        other = widget.measured;
    } else {
        QPainter painter(target);
        other = measure(painter);
    }
    // The few per cent leave room for rounding in the font metrics. A size that followed the
    // resolution would be far outside them: about 3 times too large at 300 dpi and 12.5 times at
    // 1200 dpi.
    QVERIFY2(qAbs(other.first - width96) <= width96 * 0.03,
             qPrintable(QStringLiteral("%1 against %2").arg(other.first).arg(width96)));
    QVERIFY2(qAbs(other.second - height96) <= height96 * 0.05,
             qPrintable(QStringLiteral("%1 against %2").arg(other.second).arg(height96)));
}

void TestDrawingSurface::drawnTextScalesWithTheDevice_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 dpi") << 96;
    QTest::newRow("300 dpi") << 300;
    QTest::newRow("600 dpi") << 600;
}

void TestDrawingSurface::drawnTextScalesWithTheDevice()
{
    // The surface's units are 1/96 inch; a printer page is painted with a
    // draw scale of its resolution over 96, and the letters must grow by
    // exactly that scale.
    QFETCH(int, dpi);
    // At 300 dpi the scale is 3.125, so the area of 120 × 80 units becomes an image of 375 × 250
    // pixels; at 96 dpi it is 1 and units equal pixels.
    const double scale = dpi / 96.0;
    QImage image = filled(QSize(int(120 * scale), int(80 * scale)), Qt::white);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    {
        QPainter painter(&image);
        SurfaceCanvas canvas(painter);
        canvas.setMatrix(QTransform::fromScale(scale, scale));
        canvas.font.family = QStringLiteral("Arial");
        canvas.font.size = 40.0f;
        canvas.fillText(QRectF(0, 0, 120, 80), QStringLiteral("H"), false, 1.0f, TextAlign::Center,
                        TextAlign::Center);
    }
    // A capital H of Arial at 40 units is about 0.716 × 40 = 28.6 units high.
    const double inkHeight = inkBounds(image).height() / scale;
    QVERIFY2(qAbs(inkHeight - 28.6) <= 1.5, qPrintable(QString::number(inkHeight)));
}

// The red image and the green colours set beforehand make anything that prepareCanvas leaves alone
// visible in the checks.
void TestDrawingSurface::prepareCanvas()
{
    QImage image = filled(QSize(50, 50), Qt::red);
    QPainter painter(&image);
    SurfaceCanvas canvas(painter);
    canvas.strokeColor = 0xFF00FF00u;
    canvas.fillColor = 0xFF00FF00u;
    DrawingSurface::prepareCanvas(canvas, QRectF(10, 10, 30, 30));
    painter.end();
    QCOMPARE(canvas.strokeColor, claBlack);
    QCOMPARE(canvas.strokeThickness, 2.0f);
    QCOMPARE(canvas.fillColor, claBlack);
    QCOMPARE(canvas.font.family, QStringLiteral("Arial"));
    // This pixel lies outside the rectangle that was passed, so the clearing covers the whole
    // device and not only the framed area.
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
    QCOMPARE(image.pixelColor(25, 25), QColor(Qt::white));
    QCOMPARE(image.pixelColor(10, 25), QColor(Qt::black)); // the frame, 2 units wide
    // The line is centred on the edge: the bottom edge at 40 covers 39 to 41, so row 39 is black,
    // just as column 10 is for the left edge.
    QCOMPARE(image.pixelColor(25, 39), QColor(Qt::black));
}

void TestDrawingSurface::drawCell_data()
{
    QTest::addColumn<bool>("isEllipse");
    QTest::newRow("ellipse") << true;
    QTest::newRow("rectangle") << false;
}

void TestDrawingSurface::drawCell()
{
    QFETCH(bool, isEllipse);
    const AlphaColor red = 0xFFFF0000u;
    const AlphaColor blue = 0xFF0000FFu;
    QImage image = filled(QSize(80, 80), Qt::white);
    QPainter painter(&image);
    SurfaceCanvas canvas(painter);
    // Called for its pen and fill: it leaves a black stroke 2 units wide, which drawCell uses for
    // the outline.
    DrawingSurface::prepareCanvas(canvas, QRectF(0, 0, 0, 0));
    DrawingSurface::drawCell(canvas, QRectF(10, 10, 60, 60), QLatin1Char('A'), isEllipse, 40.0f,
                             red, blue);
    painter.end();
    // drawCell puts the fill back to black after using the letter and cell colours, but leaves the
    // font at the size it was given. For the corner check that follows, (14, 14) is about 36.8
    // from the centre of a cell with a radius of 30.
    QCOMPARE(canvas.fillColor, claBlack);
    QCOMPARE(canvas.font.size, 40.0f);
    // The corner of the rectangle lies outside the inscribed ellipse.
    QCOMPARE(image.pixelColor(14, 14), QColor(isEllipse ? Qt::white : Qt::blue));
    QCOMPARE(image.pixelColor(10, 40), QColor(Qt::black)); // outline with the canvas stroke
    QCOMPARE(image.pixelColor(20, 40), QColor(Qt::blue));  // fill beside the letter
    // Counts pure red only. The smoothed edge of the letter blends into the blue and is left out,
    // so the bounds found here can be slightly smaller than the letter.
    int redPixels = 0;
    QRect letter;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            if (image.pixelColor(x, y) == QColor(Qt::red)) {
                ++redPixels;
                letter |= QRect(x, y, 1, 1);
            }
    // Without enough red pixels the bounds would say nothing about where the letter stands, so
    // this comes before the check of its centre.
    QVERIFY(redPixels > 50);
    // Centred both ways.
    QVERIFY2(qAbs(letter.center().x() - 40) <= 2 && qAbs(letter.center().y() - 40) <= 3,
             qPrintable(QStringLiteral("%1,%2").arg(letter.center().x()).arg(letter.center().y())));
}

// Opposite corners and opposite sides share a cursor, as they resize along the same line. No state
// and unknown values both give 6.
void TestDrawingSurface::cursorForState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("cursor");
    QTest::newRow("none") << int(SurfaceCursorState::None) << 6;
    QTest::newRow("left top") << int(SurfaceCursorState::LeftTop) << 1;
    QTest::newRow("right bottom") << int(SurfaceCursorState::RightBottom) << 1;
    QTest::newRow("left bottom") << int(SurfaceCursorState::LeftBottom) << 2;
    QTest::newRow("right top") << int(SurfaceCursorState::RightTop) << 2;
    QTest::newRow("left") << int(SurfaceCursorState::Left) << 3;
    QTest::newRow("right") << int(SurfaceCursorState::Right) << 3;
    QTest::newRow("top") << int(SurfaceCursorState::Top) << 4;
    QTest::newRow("bottom") << int(SurfaceCursorState::Bottom) << 4;
    QTest::newRow("centre") << int(SurfaceCursorState::Center) << 5;
    QTest::newRow("outside the enumeration") << 200 << 6;
}

void TestDrawingSurface::cursorForState()
{
    QFETCH(int, state);
    QFETCH(int, cursor);
    QCOMPARE(DrawingSurface::cursorForState(SurfaceCursorState(state)), cursor);
}

// as gives the object back when it is of the class asked for, and null when it is not.
void TestDrawingSurface::paintObjectKnowsItsClass()
{
    PaintObject text(&m_objects->text);
    QCOMPARE(text.as<TextItem>(), &m_objects->text);
    QCOMPARE(text.as<ImageItem>(), nullptr);
    QCOMPARE(text.as<Question>(), nullptr);
    PaintObject audio(&m_objects->audio);
    // A base class matches too: the audio item is found as a MediaItem.
    QCOMPARE(audio.as<MediaItem>(), &m_objects->audio);
    PaintObject question(m_objects->question);
    QCOMPARE(question.as<Question>(), m_objects->question);
    QCOMPARE(question.as<ExamProject>(), nullptr);
    QVERIFY(PaintObject(nullptr).isNull());
}

void TestDrawingSurface::mouseResetsSharedState_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<Qt::MouseButton>("button");
    for (SurfacePaintType mode : AllModes) {
        QTest::addRow("mode %d, left", int(mode)) << int(mode) << Qt::LeftButton;
        QTest::addRow("mode %d, right", int(mode)) << int(mode) << Qt::RightButton;
    }
}

// The surface must reset the shared mouse state in every listed mode, even in those that take no
// part in the answer grid; otherwise a press or hover left by one mode would show up in another.
void TestDrawingSurface::mouseResetsSharedState()
{
    QFETCH(int, mode);
    QFETCH(Qt::MouseButton, button);
    DrawingSurface form;
    form.resize(200, 150);
    form.setPaintType(SurfacePaintType(mode));
    form.setPaintObject(m_objects->forMode(SurfacePaintType(mode)));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QPoint corner(1, 1); // on no cell, handle or symbol of any mode
    answerPressed = 7;
    // Starts at the opposite of the value expected after the press, so the check fails if the
    // surface does not write it: false before a left press, true before a right one.
    leftButtonDown = button != Qt::LeftButton;
    QTest::mousePress(&form, button, Qt::NoModifier, corner);
    QCOMPARE(answerPressed, 0);
    QCOMPARE(leftButtonDown, button == Qt::LeftButton);

    answerHover = 4;
    // Built by hand so that the move carries the held button, and sent directly, so it has been
    // handled when the next line reads answerHover.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), form.mapToGlobal(QPointF(2, 2)),
                     Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(&form, &move);
    QCOMPARE(answerHover, 0);
    QTest::mouseRelease(&form, button, Qt::NoModifier, corner);
}

// On a release Qt no longer lists the released button among the held ones. shiftOfMouseEvent adds
// it again, so a handler can see which button the event is about: right released with left still
// held gives both.
void TestDrawingSurface::releasedButtonCountsAsPressed_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::MouseButtons>("held");
    QTest::addColumn<Qt::MouseButtons>("shift");
    QTest::newRow("left released") << int(QEvent::MouseButtonRelease) << Qt::LeftButton
                                   << Qt::MouseButtons() << Qt::MouseButtons(Qt::LeftButton);
    QTest::newRow("right released, left held")
        << int(QEvent::MouseButtonRelease) << Qt::RightButton << Qt::MouseButtons(Qt::LeftButton)
        << (Qt::LeftButton | Qt::RightButton);
    QTest::newRow("right released") << int(QEvent::MouseButtonRelease) << Qt::RightButton
                                    << Qt::MouseButtons() << Qt::MouseButtons(Qt::RightButton);
    QTest::newRow("left pressed") << int(QEvent::MouseButtonPress) << Qt::LeftButton
                                  << Qt::MouseButtons(Qt::LeftButton)
                                  << Qt::MouseButtons(Qt::LeftButton);
    QTest::newRow("move without buttons")
        << int(QEvent::MouseMove) << Qt::NoButton << Qt::MouseButtons() << Qt::MouseButtons();
}

void TestDrawingSurface::releasedButtonCountsAsPressed()
{
    QFETCH(int, type);
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::MouseButtons, held);
    QFETCH(Qt::MouseButtons, shift);
    const QMouseEvent event(QEvent::Type(type), QPointF(5, 5), QPointF(5, 5), button, held,
                            Qt::ShiftModifier);
    // The modifiers pass through unchanged, and left() reads the completed set of buttons.
    const ShiftState state = shiftOfMouseEvent(event);
    QCOMPARE(state.buttons, shift);
    QCOMPARE(state.left(), shift.testFlag(Qt::LeftButton));
    QCOMPARE(state.modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
}

// The modes differ on purpose, as keys go to the callback whatever is painted. Delete has no
// character of its own, so a null character is expected.
void TestDrawingSurface::keysReachTheCallback_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QChar>("keyChar");
    QTest::newRow("delete in none")
        << int(SurfacePaintType::None) << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << QChar();
    QTest::newRow("ctrl+c on a picture")
        << int(SurfacePaintType::SingleImage) << int(Qt::Key_C)
        << Qt::KeyboardModifiers(Qt::ControlModifier) << QChar(u'c');
    QTest::newRow("letter in view question")
        << int(SurfacePaintType::ViewQuestion) << int(Qt::Key_A) << Qt::KeyboardModifiers()
        << QChar(u'a');
}

void TestDrawingSurface::keysReachTheCallback()
{
    QFETCH(int, mode);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QChar, keyChar);
    DrawingSurface form;
    form.setPaintType(SurfacePaintType(mode));
    form.setPaintObject(m_objects->forMode(SurfacePaintType(mode)));
    QList<std::tuple<QObject*, int, QChar, Qt::KeyboardModifiers>> calls;
    // The key and the character come by reference, so a callback may change them; this one only
    // records what it receives.
    form.setOnCallBackKeyEvent([&](QObject* sender, int& k, QChar& c, ShiftState shift) {
        calls.append({sender, k, c, shift.modifiers});
    });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyPress(&form, Qt::Key(key), modifiers);
    // A modifier arrives as a key of its own first.
    QCOMPARE(calls.size(), modifiers ? 2 : 1);
    // The last call is the key itself, also in the row where the press of the modifier comes
    // before it.
    QCOMPARE(std::get<0>(calls.last()), &form);
    QCOMPARE(std::get<1>(calls.last()), key);
    QCOMPARE(std::get<2>(calls.last()), keyChar);
    QCOMPARE(std::get<3>(calls.last()), modifiers);
}

// Without a callback the surface must leave the key event unaccepted, which makes Qt offer it to
// the parent widget. The filter on the window counts what arrives there.
void TestDrawingSurface::keyWithoutCallbackDoesNothing()
{
    QWidget window;
    auto* form = new DrawingSurface(&window);
    int parentKeys = 0;
    struct KeyCounter : QObject
    {
        int* count;
        explicit KeyCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++*count;
            // Returning false lets the event continue to the window, so counting does not change
            // how it is handled.
            return false;
        }
    } counter(&parentKeys);
    window.installEventFilter(&counter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A click is a press and a release, and the filter counts presses only, hence one.
    QTest::keyClick(form, Qt::Key_Delete);
    QCOMPARE(form->paintType(), SurfacePaintType::None);
    QCOMPARE(parentKeys, 1); // passed on to the window, as an unhandled key
}

void TestDrawingSurface::embeddingFillsAndFollowsThePanel()
{
    QWidget window;
    auto* panel = new QWidget(&window);
    panel->setGeometry(10, 10, 300, 200);
    window.resize(400, 300);
    // Shown before embedding, because Qt sends a resize event at once to a visible widget but
    // holds it back for a hidden one. The checks after panel->resize rely on that.
    window.show();
    DrawingSurface form;
    TessarinUtils::embedSurfaceInPanel(&form, panel, false, 6, true);
    QCOMPARE(form.parentWidget(), panel);
    QVERIFY(!form.isWindow());
    QVERIFY(form.isVisible());
    QVERIFY(form.organizerMode());
    QCOMPARE(form.geometry(), QRect(0, 0, 300, 200));
    QCOMPARE(form.cursor().shape(), appCursor(6).shape());

    panel->resize(420, 150);
    QCOMPARE(form.geometry(), QRect(0, 0, 420, 150));

    TessarinUtils::embedSurfaceInPanel(&form, panel, true, 0, false); // Mobile keeps the cursor
    QVERIFY(!form.organizerMode());
    QCOMPARE(form.cursor().shape(), appCursor(6).shape());
    // Sets a size that differs from the panel's, which stays 420 × 150.
    TessarinUtils::resizeEmbeddedSurface(&form, 50, 40);
    QCOMPARE(form.geometry(), QRect(0, 0, 50, 40));
    form.setParent(nullptr); // the surface outlives the window in this test
}

void TestDrawingSurface::reEmbeddingFollowsOnlyTheNewPanel()
{
    QWidget first;
    QWidget second;
    first.resize(100, 100);
    second.resize(200, 120);
    first.show();
    second.show();
    DrawingSurface form;
    TessarinUtils::embedSurfaceInPanel(&form, &first, false, 0, false);
    TessarinUtils::embedSurfaceInPanel(&form, &second, false, 0, false);
    QCOMPARE(form.parentWidget(), &second);
    // If the first panel were still being followed, the surface would shrink to 60 × 60 here.
    first.resize(60, 60);
    QCOMPARE(form.geometry(), QRect(0, 0, 200, 120));
    second.resize(250, 90);
    QCOMPARE(form.geometry(), QRect(0, 0, 250, 90));
    form.setParent(nullptr);
}

void TestDrawingSurface::surfaceSurvivesThePanel_data()
{
    QTest::addColumn<bool>("deleteTheWindow");
    QTest::newRow("the panel is deleted") << false;
    QTest::newRow("the panel's window is deleted") << true;
}

// A QWidget deletes its children, so the surface has to be detached from the panel before the
// panel's destructor gets that far. It then stays alive, hidden and without a parent, and can be
// embedded again.
void TestDrawingSurface::surfaceSurvivesThePanel()
{
    QFETCH(bool, deleteTheWindow);
    auto* window = new QWidget;
    auto* panel = new QWidget(window);
    panel->resize(120, 80);
    window->show();
    // The pointer turns null if the surface is destroyed, so the check after the delete does not
    // have to touch freed memory.
    QPointer<DrawingSurface> form = new DrawingSurface;
    TessarinUtils::embedSurfaceInPanel(form, panel, false, 6, false);
    // Deleting the window takes the panel with it as a child, the second way in which a panel can
    // go.
    delete (deleteTheWindow ? window : panel);
    QVERIFY(form);
    QVERIFY(!form->parentWidget());
    QVERIFY(!form->isVisible());
    // It can be shown in another panel afterwards.
    QWidget other;
    other.resize(90, 70);
    other.show();
    TessarinUtils::embedSurfaceInPanel(form, &other, false, 6, false);
    QCOMPARE(form->geometry(), QRect(0, 0, 90, 70));
    // Taken out of the panel before it is deleted by hand, so that other no longer counts it as a
    // child.
    form->setParent(nullptr);
    delete form.data();
    // In the other row the window is gone already, and deleting it again would be an error.
    if (!deleteTheWindow)
        delete window;
}

void TestDrawingSurface::surfaceFreedWhileEmbedded()
{
    // The main window frees and recreates its surfaces while panels live on.
    QWidget panel;
    panel.resize(100, 80);
    panel.show();
    auto* form = new DrawingSurface;
    TessarinUtils::embedSurfaceInPanel(form, &panel, false, 6, false);
    delete form;
    // The panel no longer has a surface to follow, so this resize must not reach the freed one.
    panel.resize(120, 90);
    // children lists plain objects as well as widgets, so an empty list also means that nothing
    // set up for following the panel was left behind in it.
    QVERIFY(panel.children().isEmpty());
}

QTEST_MAIN(TestDrawingSurface)
#include "tst_drawingsurface.moc"
