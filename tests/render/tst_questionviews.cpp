/*
 * Checks what a DrawingSurface paints for text, for playable items and for the page picker, and
 * how clicks lead from the picker to a page and back. Painting tests draw into a white image and
 * measure the pixels that changed; mouse tests need a shown window. The play and page state lives
 * in globals that painting and clicking change, so init() resets the flags and cleanup() clears
 * the pointers. A surface has to be painted before a test reads pageHitRects, since their places
 * follow from the painted size.
 */
#include "DrawingSurface.h"
#include "ExamTree.h"
#include "PagePicker.h"
#include "RectText.h"
#include "ResultTranslate.h"

#include "TestImages.h"

#include <QPainter>
#include <QtTest>

namespace {

// Opaque white is the value inkBounds() takes for empty, so a new image has no ink.
QImage whiteImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// The box of the pixels that are not white.
QRect inkBounds(const QImage& image)
{
    // Uniting with a null rectangle gives the other one, so no special first case is needed. An
    // image without ink returns QRect(), which tests compare with directly. Faint edge pixels of
    // smoothed text count as ink too.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Paints without a window, with the image's whole area as the target, so the result depends on the
// given size and not on that of the widget.
QImage painted(DrawingSurface& form, QSize size)
{
    QImage image = whiteImage(size);
    QPainter painter(&image);
    form.paintOn(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// A text item in Arial, shown by a surface in the text mode.
struct ShownText
{
    ShownText(const QString& text, float size)
    {
        item.setText(text);
        item.font().family = QStringLiteral("Arial");
        item.font().size = size;
        form.setPaintType(SurfacePaintType::TextItem);
        // The surface gets the address of the item in this same object, so a ShownText should stay
        // where it was made.
        form.setPaintObject(&item);
    }
    // Declared before the surface, so it is destroyed after it.
    TextItem item;
    DrawingSurface form;
};

// Counts what the surface asks to open.
class CountingOpener : public MediaOpener
{
public:
    // Reports success without opening anything and keeps the bytes, so a test can check both how
    // often and with what it was called.
    bool openFileFromStream(const QByteArray& stream, const QString&, qint32) override
    {
        opened.append(stream);
        return true;
    }
    QList<QByteArray> opened;
};

// Test data carry these values as int, and the tests cast them back. Empty stands for a page
// without items.
enum class PageKind
{
    Image,
    Audio,
    File,
    Text,
    Empty
};

void addPage(Question& question, PageKind kind)
{
    // The list takes ownership and returns a plain pointer, which stays usable while the question
    // lives.
    auto* page = question.body()->pages.add(std::make_unique<Page>());
    switch (kind) {
    case PageKind::Image:
        // The picture gets a real PNG. The audio and file pages below make do with the first bytes
        // of such a file.
        page->items.add(std::make_unique<ImageItem>())->setContent(filledPng(8, 8, Qt::red));
        break;
    case PageKind::Audio:
        page->items.add(std::make_unique<AudioItem>())->setContent("ID3 audio");
        break;
    case PageKind::File:
        page->items.add(std::make_unique<FileItem>())->setContent("%PDF-1.4");
        break;
    case PageKind::Text:
        page->items.add(std::make_unique<TextItem>())->setText(QStringLiteral("text"));
        break;
    case PageKind::Empty:
        break;
    }
}

} // namespace

class TestQuestionViews : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shrunkTextStaysInsideAndKeepsItsAspect();
    void fittingTextKeepsItsSizeAndAlignment_data();
    void fittingTextKeepsItsSizeAndAlignment();
    void textWithoutRoomPaintsNothing_data();
    void textWithoutRoomPaintsNothing();
    void complexTextStaysInItsBounds();

    void playSymbol_data();
    void playSymbol();
    void playOpensOncePerClick_data();
    void playOpensOncePerClick();

    void twelvePagesInAdjacentSquares();
    void pickerCaptionInFourLanguages_data();
    void pickerCaptionInFourLanguages();
    void pickerHoverStaysUntilAnotherPage();
    void pickingAPage_data();
    void pickingAPage();
    void cycleBetweenPickerAndPage_data();
    void cycleBetweenPickerAndPage();

private:
    DrawingSurface* showSurface(SurfacePaintType mode, PaintObject object, QSize size);

    std::unique_ptr<DrawingSurface> m_form;
    std::unique_ptr<ExamProject> m_project;
    // Owned by m_project through its container, so it is valid just between init() and cleanup().
    Question* m_question = nullptr;
    CountingOpener m_opener;
};

void TestQuestionViews::init()
{
    m_project = std::make_unique<ExamProject>(true);
    m_question = m_project->addNew<ExamContainer>()->addNew<Question>();
    m_opener.opened.clear();
    // The surface opens media through this global pointer, so a click is recorded in m_opener and
    // starts no program.
    mediaTempFileManager = &m_opener;
    // These globals outlive a surface. Without the reset, a hovered or picked page of one test
    // would still count in the next.
    playButtonState = 0;
    pageHover = 0;
    pagePressed = 0;
    pagePicked = false;
    resultLanguageIndex = 0;
}

void TestQuestionViews::cleanup()
{
    // The surface may still show the question or one of its items, so it has to go before the
    // project that owns them.
    m_form.reset();
    mediaTempFileManager = nullptr;
    // This points at a question that the next line destroys, so it is cleared first.
    clickedResultQuestion = nullptr;
    m_project.reset();
}

// Gives back nullptr when the window does not appear, and callers put the call in QVERIFY to stop
// there. QVERIFY itself cannot be used in here, as it returns without a value.
DrawingSurface* TestQuestionViews::showSurface(SurfacePaintType mode, PaintObject object,
                                               QSize size)
{
    m_form = std::make_unique<DrawingSurface>();
    m_form->resize(size);
    m_form->setPaintType(mode);
    m_form->setPaintObject(object);
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        return nullptr;
    // Fills the hit rectangles and the play state for this size before a test aims its mouse at
    // them.
    m_form->repaint();
    return m_form.get();
}

void TestQuestionViews::shrunkTextStaysInsideAndKeepsItsAspect()
{
    ShownText shown(QStringLiteral("A header line far too long for its panel"), 40);
    DrawingSurface& form = shown.form;
    // With 2000 units of width the line keeps its natural size, which gives the aspect to compare
    // the shrunk one with.
    const QRect own = inkBounds(painted(form, QSize(2000, 200)));
    const QImage shrunk = painted(form, QSize(300, 60));
    const QRect ink = inkBounds(shrunk);
    // Has to come before the aspects are worked out, since a box without height would divide by
    // zero.
    QVERIFY(!ink.isEmpty());
    QVERIFY2(QRect(0, 0, 300, 60).contains(ink), rectText(ink).constData());
    QVERIFY2(ink.width() > 250, rectText(ink).constData()); // shrunk to the width
    const double ownAspect = double(own.width()) / own.height();
    const double shrunkAspect = double(ink.width()) / ink.height();
    // A tenth of tolerance, because at the small size whole pixels and smoothed edges shift the
    // ratio a little.
    QVERIFY2(qAbs(shrunkAspect - ownAspect) < ownAspect * 0.1,
             qPrintable(QStringLiteral("%1 against %2").arg(shrunkAspect).arg(ownAspect)));
    // The scale used for shrinking must not remain after the painting, or it would distort what is
    // painted next.
    QCOMPARE(form.drawScaleCoefX(), 1.0f);
    QCOMPARE(form.drawScaleCoefY(), 1.0f);
}

void TestQuestionViews::fittingTextKeepsItsSizeAndAlignment_data()
{
    QTest::addColumn<int>("align");
    QTest::newRow("leading") << int(TextAlign::Leading);
    QTest::newRow("centre") << int(TextAlign::Center);
    QTest::newRow("trailing") << int(TextAlign::Trailing);
}

void TestQuestionViews::fittingTextKeepsItsSizeAndAlignment()
{
    QFETCH(int, align);
    ShownText text(QStringLiteral("Short"), 30);
    // Alpha, red, green, blue: opaque red, the value that is counted as qRgb(255, 0, 0) below.
    text.item.setFontColor(0xFFFF0000u);
    text.item.setHorzAlign(TextAlign(align));
    const QImage shown = painted(text.form, QSize(600, 100));
    const QRect ink = inkBounds(shown);
    QVERIFY(ink.height() > 18 && ink.height() < 30); // a capital of 30 units, not enlarged
    // The image is 600 wide, so leading text starts within 10 of the left side, trailing text ends
    // within 10 of the right, and centred text has its middle near 300.
    if (TextAlign(align) == TextAlign::Leading)
        QVERIFY(ink.left() < 10);
    else if (TextAlign(align) == TextAlign::Trailing)
        QVERIFY(ink.right() > 590);
    else
        QVERIFY(qAbs(ink.center().x() - 300) < 5);
    int red = 0; // drawn in the item's colour
    // Counts pixels of pure red. Smoothed edges are mixed with white and do not count, so the
    // limit below is low.
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            red += shown.pixel(x, y) == qRgb(255, 0, 0);
    QVERIFY(red > 20);
}

void TestQuestionViews::textWithoutRoomPaintsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::newRow("zero height") << "Header" << QSize(200, 0);
    QTest::newRow("zero width") << "Header" << QSize(0, 50);
    QTest::newRow("empty text") << "" << QSize(200, 50);
}

void TestQuestionViews::textWithoutRoomPaintsNothing()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    ShownText shown(text, 24);
    DrawingSurface& form = shown.form;
    // The image keeps a real size while the target rectangle may be empty, because a painter
    // cannot work on an image of zero size.
    QImage image = whiteImage(QSize(200, 50));
    {
        // The braces end the painter before the image is read.
        QPainter painter(&image);
        form.paintOn(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QCOMPARE(inkBounds(image), QRect());
    // The way out for no room or no text also has to leave the scale at 1.
    QCOMPARE(form.drawScaleCoefX(), 1.0f);
}

void TestQuestionViews::complexTextStaysInItsBounds()
{
    ShownText text(QStringLiteral("Several words that wrap inside the bounds of the item"), 20);
    text.item.setItemMode(ItemMode::Complex);
    text.item.setBounds({20, 10, 220, 190});
    text.item.setWordWrap(true);
    const QRect ink = inkBounds(painted(text.form, QSize(400, 200)));
    // The bounds are left, top, right and bottom: 20, 10, 220, 190. Two pixels are allowed on each
    // side for smoothed edges, so the box starts at (18, 8) and measures 204 × 184.
    QVERIFY2(QRect(18, 8, 204, 184).contains(ink), rectText(ink).constData());
    QVERIFY(ink.height() > 40); // more than one line
}

void TestQuestionViews::playSymbol_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("state");
    QTest::newRow("content: play") << QByteArray("ID3 audio") << 1;
    QTest::newRow("empty: no content") << QByteArray() << 0;
}

void TestQuestionViews::playSymbol()
{
    QFETCH(QByteArray, content);
    QFETCH(int, state);
    AudioItem audio;
    audio.setContent(content);
    DrawingSurface form;
    form.setPaintType(SurfacePaintType::SingleFile);
    form.setPaintObject(&audio);
    const QImage shown = painted(form, QSize(400, 300));
    QCOMPARE(int(playButtonState), state);
    // The button takes a fifth of each side, 400 / 5 = 80 by 300 / 5 = 60, and is centred: (400 -
    // 80) / 2 = 160 and (300 - 60) / 2 = 120.
    QCOMPARE(playButtonRect, QRectF(160, 120, 80, 60));
    const QRect ink = inkBounds(shown);
    // Holds for both rows: empty content gets a symbol too, just another state. The middle may be
    // off by some pixels, since a symbol need not fill its box evenly.
    QVERIFY(!ink.isEmpty());
    QVERIFY(qAbs(ink.center().x() - 200) < 12 && qAbs(ink.center().y() - 150) < 12);

    // A text item has nothing to play: a white page.
    TextItem text;
    text.setText(QStringLiteral("not a medium"));
    form.setPaintObject(&text);
    // The same surface is used again, so after the row with content the state has to fall back
    // from 1 to 0 with this painting.
    QCOMPARE(inkBounds(painted(form, QSize(400, 300))), QRect());
    QCOMPARE(int(playButtonState), 0);
}

void TestQuestionViews::playOpensOncePerClick_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<int>("opened");
    const QPoint centre(200, 150);
    QTest::newRow("click on the symbol") << QByteArray("ID3") << centre << QList<QPoint>{} << 1;
    // A move of 3 pixels, still inside the symbol, is enough to make the click a drag that opens
    // nothing.
    QTest::newRow("press, move within, release")
        << QByteArray("ID3") << centre << QList<QPoint>{centre + QPoint(3, 0)} << 0;
    // The symbol covers (160, 120) to (240, 180) at this size, so (20, 20) is well outside.
    QTest::newRow("click beside the symbol")
        << QByteArray("ID3") << QPoint(20, 20) << QList<QPoint>{} << 0;
    QTest::newRow("empty content") << QByteArray() << centre << QList<QPoint>{} << 0;
}

void TestQuestionViews::playOpensOncePerClick()
{
    QFETCH(QByteArray, content);
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(int, opened);
    FileItem file;
    file.setContent(content);
    QVERIFY(showSurface(SurfacePaintType::SingleFile, &file, QSize(400, 300)));
    m_form->setOrganizerMode(true);
    QTest::mousePress(m_form.get(), Qt::LeftButton, Qt::NoModifier, press);
    for (const QPoint& to : moves) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), m_form->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &move);
    }
    // The release comes at the point of the press in all rows, so the moves alone make the
    // difference.
    QTest::mouseRelease(m_form.get(), Qt::LeftButton, Qt::NoModifier, press);
    // Stops the test on a wrong count, so that first() below is not asked of an empty list.
    QCOMPARE(m_opener.opened.size(), opened);
    if (opened)
        QCOMPARE(m_opener.opened.first(), content);
    // clickedResultQuestion is not set in this test, so a click beside the symbol does not lead to
    // a picker as it does in cycleBetweenPickerAndPage().
    QCOMPARE(m_form->paintType(), SurfacePaintType::SingleFile);
}

void TestQuestionViews::twelvePagesInAdjacentSquares()
{
    for (int p = 0; p < 12; ++p)
        addPage(*m_question, PageKind::Image);
    DrawingSurface form;
    form.setPaintType(SurfacePaintType::SelectPage);
    form.setPaintObject(m_question);
    const QImage shown = painted(form, QSize(1200, 400));
    // Strip 1200 × 200 from y = 100: squares of 0.5 × min(1200 / 12, 200).
    QCOMPARE(pageHitRects.size(), 12);
    // Twelve squares of 50 take 600, and centred in 1200 they start at x = 300, without gaps.
    for (int p = 0; p < 12; ++p)
        QCOMPARE(pageHitRects.at(p), QRectF(300 + 50 * p, 100, 50, 50));
    // Pages 10 to 12 show "1", drawn like page 1; page 2 differs.
    const QImage first = shown.copy(QRect(300, 100, 50, 50));
    // p counts pages from 1, so page 10 starts at 300 + 50 × 9 = 750.
    for (int p : {10, 11, 12})
        QCOMPARE(shown.copy(QRect(300 + 50 * (p - 1), 100, 50, 50)), first);
    // Without this check, squares that were all blank would pass the comparison above.
    QVERIFY(shown.copy(QRect(350, 100, 50, 50)) != first);
    // The caption stands in the top quarter.
    const QRect caption = inkBounds(shown.copy(QRect(0, 0, 1200, 100)));
    QVERIFY(!caption.isEmpty());
    QVERIFY(qAbs(caption.center().x() - 600) < 10);
}

void TestQuestionViews::pickerCaptionInFourLanguages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("caption");
    // A plain string streamed into a QString column is read as UTF-8, so this source has to be
    // saved in that encoding for the captions below.
    QTest::newRow("English") << 0 << "Select to view";
    QTest::newRow("Azerbaijani") << 1 << "Baxmaq üçün seçin";
    QTest::newRow("Russian") << 2 << "Выберите для просмотра";
    QTest::newRow("Turkish") << 3 << "Görüntülemek için seçin";
    // An index without an entry falls back to English and must not read past the table.
    QTest::newRow("outside the table") << 9 << "Select to view";
}

void TestQuestionViews::pickerCaptionInFourLanguages()
{
    QFETCH(int, language);
    QFETCH(QString, caption);
    resultLanguageIndex = language;
    QCOMPARE(pagePickerCaption(), caption);
}

void TestQuestionViews::pickerHoverStaysUntilAnotherPage()
{
    for (int p = 0; p < 3; ++p)
        addPage(*m_question, PageKind::Image);
    QVERIFY(showSurface(SurfacePaintType::SelectPage, m_question, QSize(600, 400)));
    const QRectF third = pageHitRects.at(2);
    QTest::mouseMove(m_form.get(), third.center().toPoint());
    // pageHover counts from 1, with 0 for no page, so the rectangle at index 2 gives 3.
    QCOMPARE(pageHover, 3);
    // This point is below all squares. Leaving a square does not end the hover, so the page stays
    // marked.
    QTest::mouseMove(m_form.get(), QPoint(5, 395));
    QCOMPARE(pageHover, 3);
    const QImage shown = m_form->grab().toImage();
    // Taken 4 pixels inside the corner, to read the background and not the number. The hovered
    // square is grey and the first one white.
    QCOMPARE(shown.pixelColor(third.topLeft().toPoint() + QPoint(4, 4)), QColor(0x80, 0x80, 0x80));
    QCOMPARE(shown.pixelColor(pageHitRects.at(0).topLeft().toPoint() + QPoint(4, 4)),
             QColor(Qt::white));
}

// Pictures and files have a mode of their own. Audio and text pages leave the picker for a blank
// surface, and a page without items leaves the picker in place.
void TestQuestionViews::pickingAPage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mode");
    QTest::newRow("picture") << int(PageKind::Image) << int(SurfacePaintType::SingleImage);
    QTest::newRow("file") << int(PageKind::File) << int(SurfacePaintType::SingleFile);
    QTest::newRow("audio: blank surface") << int(PageKind::Audio) << int(SurfacePaintType::None);
    QTest::newRow("text: blank surface") << int(PageKind::Text) << int(SurfacePaintType::None);
    QTest::newRow("no items: stays") << int(PageKind::Empty) << int(SurfacePaintType::SelectPage);
}

void TestQuestionViews::pickingAPage()
{
    QFETCH(int, kind);
    QFETCH(int, mode);
    addPage(*m_question, PageKind::Image);
    // The page under test comes second, so its index differs from the starting values and a click
    // that did nothing would be seen.
    addPage(*m_question, PageKind(kind));
    QVERIFY(showSurface(SurfacePaintType::SelectPage, m_question, QSize(600, 400)));
    // Only a press is sent: the page is picked before any release, and the right button picks as
    // well.
    QTest::mousePress(m_form.get(), Qt::RightButton, Qt::NoModifier,
                      pageHitRects.at(1).center().toPoint());
    // The stored index counts from 0 and pagePressed from 1, so the same page is 1 here and 2
    // below.
    QCOMPARE(m_question->body()->currentPageIndex, 1);
    QCOMPARE(pagePressed, 2);
    // Still set, as no release has come. cycleBetweenPickerAndPage() shows that the release clears
    // it.
    QVERIFY(pagePicked);
    QCOMPARE(int(m_form->paintType()), mode);
    const Page& page = *m_question->body()->pages.at(1);
    // Without items the surface keeps the question. Otherwise it holds the page's first item, even
    // in the blank mode.
    if (page.items.isEmpty())
        QCOMPARE(m_form->paintObject(), PaintObject(m_question));
    else
        QCOMPARE(m_form->paintObject(), PaintObject(page.items.at(0)));
}

void TestQuestionViews::cycleBetweenPickerAndPage_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("picture page") << int(PageKind::Image);
    QTest::newRow("file page") << int(PageKind::File);
}

void TestQuestionViews::cycleBetweenPickerAndPage()
{
    QFETCH(int, kind);
    addPage(*m_question, PageKind::Image);
    addPage(*m_question, PageKind(kind));
    addPage(*m_question, PageKind::Audio);
    // The question whose picker the second click returns to; it has to be set before the clicks.
    clickedResultQuestion = m_question;
    QVERIFY(showSurface(SurfacePaintType::SelectPage, m_question, QSize(600, 400)));
    // Kept as a point before the click, while the picker's rectangles are the current ones.
    const QPoint secondPage = pageHitRects.at(1).center().toPoint();
    // The click that picks the page does not return at its release.
    QTest::mouseClick(m_form.get(), Qt::LeftButton, Qt::NoModifier, secondPage);
    QVERIFY(m_form->paintType() != SurfacePaintType::SelectPage);
    // mouseClick() sends a press and a release at the same point. The flag tells the release that
    // its press picked the page; the release uses it up, so the next click counts in full.
    QVERIFY(!pagePicked);
    // Paints the picked page, so that the play state belongs to it and not to the picker when the
    // next click comes.
    m_form->repaint();
    // The next click outside the play symbol does.
    QTest::mouseClick(m_form.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(m_form->paintType(), SurfacePaintType::SelectPage);
    QCOMPARE(m_form->paintObject(), PaintObject(m_question));
    // Neither the picking click nor the returning one may start the medium, also on the file page
    // with its play symbol.
    QVERIFY(m_opener.opened.isEmpty());
}

QTEST_MAIN(TestQuestionViews)
#include "tst_questionviews.moc"
