/*
 * Checks selecting, copying, cutting, pasting and cropping in a picture, through the free
 * functions of ImageSelection and through mouse events sent to a shown DrawingSurface. The picture
 * is coded so that a pixel's colour gives its own coordinates, and a pixel read back therefore
 * tells where it came from. init() fills the shared item, showPicture() puts a surface in front of
 * it, and cleanup() removes the surface before the copy bitmap. Edits end up in the item's content
 * bytes, so tests decode those bytes again to see what was really stored. Selections are given in
 * surface coordinates, and with the usual set-up the picture point is the surface point minus
 * (100, 100).
 */
#include "AppCursors.h"
#include "DrawingSurface.h"
#include "Errors.h"
#include "ImageSelection.h"

#include <QBuffer>
#include <QPainter>
#include <QtTest>

using namespace ImageSelection;

namespace {

// Every pixel tells where it stands: red = x, green = y.
QImage codedPicture(int width, int height)
{
    // RGB32 has no transparency, so a pixel read back compares directly with qRgb(), whose alpha
    // is 255.
    QImage picture(width, height, QImage::Format_RGB32);
    // qRgb() keeps 8 bits for a channel, so the code repeats after 256 pixels: x = 300 gives red
    // 44. It is unique in the usual 200 × 100 picture but not in the large advert pictures.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x, y, 0));
    return picture;
}

// The format decides what a test may compare afterwards: PNG keeps the coded pixels exactly, JPEG
// does not.
QByteArray encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    // The buffer writes straight into the byte array and does not own it, so the array has to be
    // declared first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// An exact comparison, so it suits pixels that were stored without loss and still stand at their
// first place.
bool isCoded(const QImage& picture, int x, int y)
{
    return picture.pixel(x, y) == qRgb(x, y, 0);
}

const QRgb White = qRgb(255, 255, 255);

} // namespace

// Qt Test runs the private slots as tests, once for each row that the slot of the same name ending
// in _data adds. init() and cleanup() run around every such row, so rows share no surface and no
// edited picture.
class TestImageSelection : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fitNeverEnlarges_data();
    void fitNeverEnlarges();
    void pointsMapIntoThePicture();
    void handleHits_data();
    void handleHits();
    void pictureIsDecodedOnceUntilItChanges();

    void copyTakesTheSelectedPixels_data();
    void copyTakesTheSelectedPixels();
    void deletePaintsTheSelectionWhite();
    void pasteDrawsAtTheSelection();
    void editsStorePngWhole();
    void contentThatIsNoPictureIsNotEdited();

    void drawingASelection();
    void handleDragResizes_data();
    void handleDragResizes();
    void crossedEdgesPutInOrderOnRelease();
    void centreDragCutsAndMovesThePiece();
    void withoutOrganizerModeNothingIsSelected();

    void freshAdvertIsFramedAt16To9_data();
    void freshAdvertIsFramedAt16To9();
    void advertDragsKeepTheProportion_data();
    void advertDragsKeepTheProportion();
    void advertCropOfNothingIsRefused_data();
    void advertCropOfNothingIsRefused();

private:
    // A 400 × 300 surface showing a 200 × 100 coded picture at its own
    // size, at (100, 100).
    void showPicture(SurfacePaintType mode = SurfacePaintType::SingleImage);
    // Decodes the stored bytes afresh, so the answer does not depend on what the surface or
    // decodedPicture() keeps.
    QImage pictureNow() const { return QImage::fromData(m_item.content()); }
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton);

    // The surface is given the address of this item. Members are destroyed in reverse order, so
    // the item has to stay declared before m_form.
    ImageItem m_item;
    std::unique_ptr<DrawingSurface> m_form;
};

void TestImageSelection::init()
{
    m_item.clear();
    m_item.setContent(encoded(codedPicture(200, 100), "PNG"));
    // The copy bitmap is static and serves all surfaces, so it is made here before a surface
    // exists and destroyed in cleanup() after the surface is gone.
    DrawingSurface::createCopyBitmap();
    surfaceMainWindowCalls = {};
}

void TestImageSelection::cleanup()
{
    m_form.reset();
    DrawingSurface::destroyCopyBitmap();
    // advertDragsKeepTheProportion() stores a lambda here that refers to a local counter, so the
    // calls must be emptied before a later test could reach it.
    surfaceMainWindowCalls = {};
}

void TestImageSelection::showPicture(SurfacePaintType mode)
{
    m_form = std::make_unique<DrawingSurface>();
    m_form->resize(400, 300);
    m_form->setPaintType(mode);
    m_form->setPaintObject(&m_item);
    // Selecting depends on this mode; withoutOrganizerModeNothingIsSelected() switches it off
    // again to show that.
    m_form->setOrganizerMode(true);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // repaint() paints at once, where update() would wait for the event loop, so whatever the
    // surface works out while painting is ready before the first mouse event.
    m_form->repaint();
}

// Press, one single move and release, with a repaint after the last two. Tests that look at the
// state in between send the events themselves.
void TestImageSelection::drag(QPoint from, QPoint to, Qt::MouseButton button)
{
    QTest::mousePress(m_form.get(), button, Qt::NoModifier, from);
    // A move changes no button, hence NoButton, but it reports the held one in buttons(). The
    // event is built by hand so that both are certain, and sendEvent() delivers it before
    // returning.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), m_form->mapToGlobal(QPointF(to)), Qt::NoButton,
                     button, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &move);
    m_form->repaint();
    QTest::mouseRelease(m_form.get(), button, Qt::NoModifier, to);
    m_form->repaint();
}

// The expected scale is the smallest of 1, 400 / width and 300 / height, and the shown rectangle
// is centred. For 800 × 300 that is min(1, 0.5, 1) = 0.5, so 400 × 150 is shown with (300 - 150) /
// 2 = 75 free above it.
void TestImageSelection::fitNeverEnlarges_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("shown");
    // On a 400 × 300 area.
    QTest::newRow("smaller: own size, centred")
        << QSizeF(40, 30) << 1.0 << QRectF(180, 135, 40, 30);
    QTest::newRow("wider: shrunk to the width")
        << QSizeF(800, 300) << 0.5 << QRectF(0, 75, 400, 150);
    QTest::newRow("as wide as the area: not enlarged in height")
        << QSizeF(400, 100) << 1.0 << QRectF(0, 100, 400, 100);
    QTest::newRow("higher: shrunk to the height")
        << QSizeF(100, 600) << 0.5 << QRectF(175, 0, 50, 300);
    QTest::newRow("larger both ways") << QSizeF(1600, 1200) << 0.25 << QRectF(0, 0, 400, 300);
}

void TestImageSelection::fitNeverEnlarges()
{
    QFETCH(QSizeF, picture);
    QFETCH(double, scale);
    QFETCH(QRectF, shown);
    // These two functions take the picture size before the area, while the screen-to-image
    // functions in the next test take the area first. Both are QSizeF, so the compiler does not
    // notice a swap.
    QCOMPARE(fitScale(picture, QSizeF(400, 300)), scale);
    QCOMPARE(shownRect(picture, QSizeF(400, 300)), shown);
}

void TestImageSelection::pointsMapIntoThePicture()
{
    const QSizeF area(400, 300);
    QCOMPARE(screenPointToImagePoint(QPointF(100, 100), area, QSizeF(200, 100)), QPointF(0, 0));
    QCOMPARE(screenPointToImagePoint(QPointF(0, 75), area, QSizeF(800, 300)), QPointF(0, 0));
    // The picture is shown at half size from (0, 75), so the point maps to (200 / 0.5, (150 - 75)
    // / 0.5) = (400, 150).
    QCOMPARE(screenPointToImagePoint(QPointF(200, 150), area, QSizeF(800, 300)), QPointF(400, 150));
    // Crossed edges stay crossed.
    const QRectF crossed =
        screenRectToImageRect(QRectF(QPointF(150, 100), QPointF(110, 120)), area, QSizeF(200, 100));
    // At scale 1 from x = 100, the edges 150 and 110 become 50 and 10. The left one stays the
    // larger, so the mapping must not normalize the rectangle.
    QCOMPARE(crossed.left(), 50.0);
    QCOMPARE(crossed.right(), 10.0);
}

// A handle reaches from 5 before its point, included, to 5 after it, excluded. Around the left top
// corner at (100, 100) the value 95 hits, 104.9 still hits and 105 misses.
void TestImageSelection::handleHits_data()
{
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("handle");
    // The second point is the right bottom corner and not a size, so the centre is (150, 130).
    const QRectF s(QPointF(100, 100), QPointF(200, 160));
    QTest::newRow("5 left of the centre")
        << s << QPointF(145, 130) << int(SurfaceCursorState::Center);
    QTest::newRow("5 right of the centre")
        << s << QPointF(155, 130) << int(SurfaceCursorState::None);
    QTest::newRow("5 above left top") << s << QPointF(100, 95) << int(SurfaceCursorState::LeftTop);
    QTest::newRow("just inside below left top")
        << s << QPointF(104.9, 104.9) << int(SurfaceCursorState::LeftTop);
    QTest::newRow("5 below left top") << s << QPointF(100, 105) << int(SurfaceCursorState::None);
    QTest::newRow("right bottom") << s << QPointF(198, 158) << int(SurfaceCursorState::RightBottom);
    QTest::newRow("left bottom") << s << QPointF(96, 163) << int(SurfaceCursorState::LeftBottom);
    QTest::newRow("right top") << s << QPointF(201, 99) << int(SurfaceCursorState::RightTop);
    QTest::newRow("top") << s << QPointF(150, 102) << int(SurfaceCursorState::Top);
    QTest::newRow("bottom") << s << QPointF(152, 160) << int(SurfaceCursorState::Bottom);
    QTest::newRow("left") << s << QPointF(100, 130) << int(SurfaceCursorState::Left);
    QTest::newRow("right") << s << QPointF(204, 134) << int(SurfaceCursorState::Right);
    QTest::newRow("inside, on no handle")
        << s << QPointF(120, 140) << int(SurfaceCursorState::None);
    // The centre is (103, 103) and its handle covers 98 up to 108, while the left top handle
    // covers 95 up to 105. The point (100, 100) lies in both, so the centre has to be tried before
    // the corners.
    const QRectF small(QPointF(100, 100), QPointF(106, 106));
    QTest::newRow("small selection: the centre wins")
        << small << QPointF(100, 100) << int(SurfaceCursorState::Center);
}

void TestImageSelection::handleHits()
{
    QFETCH(QRectF, selection);
    QFETCH(QPointF, point);
    QFETCH(int, handle);
    // The handle travels as an int, so a failure prints plain numbers. The narrowing to float is
    // harmless to the 104.9 row, which stays below 105.
    QCOMPARE(int(selectionHitTest(selection, float(point.x()), float(point.y()))), handle);
}

void TestImageSelection::pictureIsDecodedOnceUntilItChanges()
{
    // Copies of a QImage that share their data have the same cacheKey(), and a newly decoded image
    // gets another. An equal key therefore proves that the second call did not decode again.
    const qint64 first = decodedPicture(m_item).cacheKey();
    QCOMPARE(decodedPicture(m_item).cacheKey(), first);
    QCOMPARE(decodedPicture(m_item).size(), QSize(200, 100));
    m_item.setContent(encoded(codedPicture(30, 20), "PNG"));
    QCOMPARE(decodedPicture(m_item).size(), QSize(30, 20));
    // Setting new content has to drop the kept picture, otherwise the old size and key would come
    // back here.
    QVERIFY(decodedPicture(m_item).cacheKey() != first);
}

// The selection is in surface coordinates and the expected pixels are in picture coordinates, 100
// less both ways.
void TestImageSelection::copyTakesTheSelectedPixels_data()
{
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("inside") << QRectF(QPointF(110, 120), QPointF(150, 140))
                            << QRect(10, 20, 40, 20);
    // The left top corner maps to (-20, -10) and is cut to (0, 0), while the right bottom one maps
    // to (30, 10), which leaves 30 × 10 pixels.
    QTest::newRow("clipped to the picture")
        << QRectF(QPointF(80, 90), QPointF(130, 110)) << QRect(0, 0, 30, 10);
    // The edges are rounded one by one, not the size: 10.4 to 10, 20.6 to 21, 50.6 to 51 and 40.4
    // to 40. This gives 41 × 19 pixels from a selection of 40.2 × 19.8.
    QTest::newRow("edges rounded to whole pixels")
        << QRectF(QPointF(110.4, 120.6), QPointF(150.6, 140.4)) << QRect(10, 21, 41, 19);
    QTest::newRow("off the picture") << QRectF(QPointF(10, 10), QPointF(50, 50)) << QRect();
}

void TestImageSelection::copyTakesTheSelectedPixels()
{
    QFETCH(QRectF, selection);
    QFETCH(QRect, pixels);
    showPicture();
    m_form->setSingleImageSelectionRect(selection);
    // The image starts with a size that no row expects, so a copy that left it untouched would be
    // noticed, also where the result has to be empty.
    QImage copied(5, 5, QImage::Format_RGB32);
    m_form->copySelection(copied);
    // For the row off the picture this is the whole check: both sizes are 0 × 0 and the loops
    // below do not run.
    QCOMPARE(copied.size(), pixels.size());
    for (int y = 0; y < copied.height(); ++y)
        for (int x = 0; x < copied.width(); ++x)
            QCOMPARE(copied.pixel(x, y), qRgb(pixels.left() + x, pixels.top() + y, 0));
}

void TestImageSelection::deletePaintsTheSelectionWhite()
{
    showPicture();
    m_form->setSingleImageSelectionRect(QRectF(QPointF(110, 120), QPointF(150, 140)));
    m_form->deleteSelection();
    const QImage picture = pictureNow();
    QCOMPARE(picture.size(), QSize(200, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // The right and bottom edges are excluded: the selection covers columns 10 to 49 and
            // rows 20 to 39. Going through all pixels also shows that the neighbours kept their
            // codes.
            const bool selected = x >= 10 && x < 50 && y >= 20 && y < 40;
            QVERIFY2(selected ? picture.pixel(x, y) == White : isCoded(picture, x, y),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
}

void TestImageSelection::pasteDrawsAtTheSelection()
{
    showPicture();
    QImage piece(20, 10, QImage::Format_RGB32);
    piece.fill(Qt::blue);
    // The top-left corner at picture point (190, 95): most of it falls off.
    m_form->setSingleImageSelectionRect(QRectF(QPointF(290, 195), QPointF(250, 150)));
    // The rectangle has crossed edges, and its first point decides the place. Were it put in order
    // first, the piece would land at (150, 50).
    m_form->pasteImage(piece);
    const QImage picture = pictureNow();
    QCOMPARE(picture.size(), QSize(200, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Of the 20 × 10 piece, 10 columns and 5 rows fit. The rest is dropped and the picture
            // does not grow.
            const bool pasted = x >= 190 && y >= 95;
            QVERIFY2(pasted ? picture.pixel(x, y) == qRgb(0, 0, 255) : isCoded(picture, x, y),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
}

// The spare bytes reveal an edit that writes over the old content without shortening it: behind a
// PNG shorter than the old content, the tail would remain.
void TestImageSelection::editsStorePngWhole()
{
    // A JPEG with bytes after its end: the edit leaves a PNG and nothing else.
    m_item.setContent(encoded(codedPicture(200, 100), "JPEG") + QByteArray(5000, 'x'));
    showPicture();
    m_form->setSingleImageSelectionRect(QRectF(QPointF(110, 110), QPointF(120, 120)));
    m_form->deleteSelection();
    const QByteArray content = m_item.content();
    QVERIFY(content.startsWith("\x89PNG\r\n\x1a\n"));
    // A PNG ends with its IEND chunk: the type name and a checksum of four bytes. The length 8 is
    // given so that exactly these bytes are compared.
    QVERIFY(content.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)));
    // (15, 15) lies inside the erased square from 10 to 19. The pixels around it are not compared,
    // because JPEG has already changed their codes.
    QCOMPARE(pictureNow().pixel(15, 15), White);
}

void TestImageSelection::contentThatIsNoPictureIsNotEdited()
{
    m_item.setContent("no picture at all");
    showPicture();
    // The middle of the surface, where a picture would stand, is plain white when the content
    // cannot be decoded.
    QCOMPARE(m_form->grab().toImage().pixelColor(200, 150), QColor(Qt::white));
    m_form->setSingleImageSelectionRect(QRectF(0, 0, 50, 50));
    QVERIFY_THROWS_EXCEPTION(ConvertError, m_form->deleteSelection());
    QImage pasted(2, 2, QImage::Format_RGB32);
    QVERIFY_THROWS_EXCEPTION(ConvertError, m_form->pasteImage(pasted));
    // Both edits have to fail before they store anything, so the bytes are still the ones set
    // above.
    QCOMPARE(m_item.content(), QByteArray("no picture at all"));
}

// Follows the state through one drag: None after the press, SelectRectMove after the move,
// SelectRectFinish after the release. drag() would hide the first two.
void TestImageSelection::drawingASelection()
{
    showPicture();
    QTest::mousePress(m_form.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 120));
    QCOMPARE(m_form->singleImagePaintState(), ImageSelectionState::None);
    // The press already sets the corner, with a size of zero; the move then pulls out the opposite
    // corner.
    QCOMPARE(m_form->singleImageSelectionRect(), QRectF(120, 120, 0, 0));
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 150), m_form->mapToGlobal(QPointF(160, 150)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &move);
    QCOMPARE(m_form->singleImagePaintState(), ImageSelectionState::SelectRectMove);
    QCOMPARE(m_form->singleImageSelectionRect(), QRectF(QPointF(120, 120), QPointF(160, 150)));
    QTest::mouseRelease(m_form.get(), Qt::LeftButton, Qt::NoModifier, QPoint(160, 150));
    QCOMPARE(m_form->singleImagePaintState(), ImageSelectionState::SelectRectFinish);
    const QImage shown = m_form->grab().toImage();
    QCOMPARE(shown.pixelColor(140, 120), QColor(Qt::black)); // the selection's outline
    QCOMPARE(shown.pixelColor(140, 150), QColor(Qt::black)); // the bottom handle
    // The picture begins at x = 100. The frame reaches 98, two pixels outside it, but not 96.
    QCOMPARE(shown.pixelColor(98, 150), QColor(Qt::black));  // the frame around the picture
    QCOMPARE(shown.pixelColor(96, 150), QColor(Qt::white));
    // The cursor follows the handle under the mouse.
    QTest::mouseMove(m_form.get(), QPoint(120, 135));
    // (120, 135) is the middle of the left edge, as (120 + 150) / 2 = 135.
    QCOMPARE(m_form->cursorState(), SurfaceCursorState::Left);
    QCOMPARE(m_form->cursor().shape(), appCursor(3).shape());
}

// The drags start exactly on a handle point, so it makes no difference here whether an edge jumps
// to the mouse or moves by the same distance.
void TestImageSelection::handleDragResizes_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRectF>("selection");
    // From (120, 120)-(160, 150).
    QTest::newRow("left top") << QPoint(120, 120) << QPoint(110, 115)
                              << QRectF(QPointF(110, 115), QPointF(160, 150));
    // An edge handle follows one coordinate: the right edge goes to 180, and the 170 of the mouse
    // does not move the bottom.
    QTest::newRow("right") << QPoint(160, 135) << QPoint(180, 170)
                           << QRectF(QPointF(120, 120), QPointF(180, 150));
    QTest::newRow("bottom") << QPoint(140, 150) << QPoint(0, 160)
                            << QRectF(QPointF(120, 120), QPointF(160, 160));
    QTest::newRow("right top") << QPoint(160, 120) << QPoint(170, 100)
                               << QRectF(QPointF(120, 100), QPointF(170, 150));
}

void TestImageSelection::handleDragResizes()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRectF, selection);
    showPicture();
    m_form->setSingleImageSelectionRect(QRectF(QPointF(120, 120), QPointF(160, 150)));
    // This is the state a selection made with the mouse ends in, so the press that follows meets a
    // finished selection and can take its handles.
    m_form->setSingleImagePaintState(ImageSelectionState::SelectRectFinish);
    const QByteArray before = m_item.content();
    drag(from, to);
    QCOMPARE(m_form->singleImageSelectionRect(), selection);
    QCOMPARE(m_item.content(), before); // resizing cuts nothing
}

void TestImageSelection::crossedEdgesPutInOrderOnRelease()
{
    showPicture();
    m_form->setSingleImageSelectionRect(QRectF(QPointF(120, 120), QPointF(160, 150)));
    m_form->setSingleImagePaintState(ImageSelectionState::SelectRectFinish);
    // The left edge is pulled from 120 past the right edge at 160 to 190. The release swaps the
    // two, giving 160 to 190. An advert frame, in contrast, stays crossed.
    drag(QPoint(120, 135), QPoint(190, 135));
    QCOMPARE(m_form->singleImageSelectionRect(), QRectF(QPointF(160, 120), QPointF(190, 150)));
}

void TestImageSelection::centreDragCutsAndMovesThePiece()
{
    showPicture();
    m_form->setSingleImageSelectionRect(QRectF(QPointF(110, 120), QPointF(150, 140)));
    m_form->setSingleImagePaintState(ImageSelectionState::SelectRectFinish);
    int moved = 0;
    // The surface reports the end of the move and the callback does the pasting. A failed QCOMPARE
    // leaves just the lambda, before the counter goes up, so the check of moved after the release
    // fails as well.
    m_form->setOnCallBackImageMoveEvent([&](QObject* sender) {
        QCOMPARE(sender, m_form.get());
        QCOMPARE(m_form->singleImageSelectionRect(), QRectF(QPointF(160, 150), QPointF(200, 170)));
        m_form->pasteImage(*moveBitmap);
        ++moved;
    });
    QTest::mousePress(m_form.get(), Qt::LeftButton, Qt::NoModifier, QPoint(130, 130));
    // The press alone already cuts: the 40 × 20 piece is in moveBitmap, and its old place in the
    // stored picture is white before the mouse has moved.
    QCOMPARE(moveBitmap->size(), QSize(40, 20));
    QCOMPARE(moveBitmap->pixel(0, 0), qRgb(10, 20, 0));
    QCOMPARE(pictureNow().pixel(10, 20), White);
    QMouseEvent move(QEvent::MouseMove, QPointF(180, 160), m_form->mapToGlobal(QPointF(180, 160)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // The mouse has gone (50, 30) from the press, so the piece now starts at (160, 150). Surface
    // point (170, 160) then shows its pixel (10, 10), which was picture pixel (20, 30).
    QApplication::sendEvent(m_form.get(), &move);
    // The piece follows the mouse.
    QCOMPARE(m_form->grab().toImage().pixel(170, 160), qRgb(20, 30, 0));
    QTest::mouseRelease(m_form.get(), Qt::LeftButton, Qt::NoModifier, QPoint(180, 160));
    QCOMPARE(moved, 1);
    const QImage picture = pictureNow();
    // The first and the last pixel of the piece, each moved by (50, 30): (10, 20) to (60, 50) and
    // (49, 39) to (99, 69). The two places do not overlap, so the old one must still be white.
    QCOMPARE(picture.pixel(60, 50), qRgb(10, 20, 0));
    QCOMPARE(picture.pixel(99, 69), qRgb(49, 39, 0));
    QCOMPARE(picture.pixel(49, 39), White);
}

void TestImageSelection::withoutOrganizerModeNothingIsSelected()
{
    showPicture();
    m_form->setOrganizerMode(false);
    drag(QPoint(120, 120), QPoint(160, 150));
    QCOMPARE(m_form->singleImagePaintState(), ImageSelectionState::None);
    QCOMPARE(m_form->singleImageSelectionRect(), QRectF());
    // No frame either: the picture alone on white.
    QCOMPARE(m_form->grab().toImage().pixelColor(98, 150), QColor(Qt::white));
}

void TestImageSelection::freshAdvertIsFramedAt16To9_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("advert");
    // The full width is kept and the height follows: 1600 × 9 / 16 = 900.
    QTest::newRow("4:3 becomes 16:9") << QSize(1600, 1200) << QSize(1600, 900);
    // For this width 16:9 would need 1125 rows and the picture has 500, so the crop is limited to
    // what exists.
    QTest::newRow("wider than 16:9 stays whole") << QSize(2000, 500) << QSize(2000, 500);
}

void TestImageSelection::freshAdvertIsFramedAt16To9()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, advert);
    m_item.setContent(encoded(codedPicture(picture.width(), picture.height()), "PNG"));
    showPicture(SurfacePaintType::ViewAdvert);
    // The size has to be final before the flag is set, because the next repaint lays the frame out
    // for the size it finds.
    m_form->resize(800, 600);
    m_form->setDoNormalizeForAdvert(true);
    m_form->repaint();
    // The flag works once: the painting that makes the frame clears it, so later repaints leave a
    // frame moved by the user alone.
    QVERIFY(!m_form->doNormalizeForAdvert());
    const QRectF frame = m_form->singleImageSelectionRect();
    QCOMPARE(frame.height(), frame.width() * 9 / 16);
    const QImage cropped = QImage::fromData(m_form->generateAdvertNormalize());
    QCOMPARE(cropped.size(), advert);
    QCOMPARE(cropped.pixel(0, 0), qRgb(0, 0, 0));
    // 255 is the last coordinate with a code of its own. It also shows that the crop has the
    // picture's full resolution: taken from the half-size screen, this pixel would come from near
    // (510, 510) and read 254.
    QCOMPARE(cropped.pixel(255, 255), qRgb(255, 255, 0));
}

// One side follows the mouse and the other is derived from it at 16:9, with the left top corner's
// y or the left edge kept where the row says so.
void TestImageSelection::advertDragsKeepTheProportion_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRectF>("frame");
    // From (100, 100)-(260, 190): 160 × 90.
    QTest::newRow("right bottom corner: width, top kept")
        << QPoint(260, 190) << QPoint(292, 250) << QRectF(QPointF(100, 100), QPointF(292, 208));
    // The width is 260 - 180 = 80, so the height is 45. The top stays at 100 although the mouse
    // went to 10, and the bottom moves to 145.
    QTest::newRow("left top corner")
        << QPoint(100, 100) << QPoint(180, 10) << QRectF(QPointF(180, 100), QPointF(260, 145));
    // Here the height leads: 145 - 100 = 45 gives a width of 80 and a right edge at 180. The
    // mouse's x of 999 has no effect.
    QTest::newRow("bottom edge: height, left kept")
        << QPoint(180, 190) << QPoint(999, 145) << QRectF(QPointF(100, 100), QPointF(180, 145));
    QTest::newRow("outside the handles: the frame stays")
        << QPoint(20, 20) << QPoint(60, 60) << QRectF(QPointF(100, 100), QPointF(260, 190));
    // The width is 260 - 292 = -32 and the height follows with its sign, -18, which puts the
    // bottom at 82, above the top.
    QTest::newRow("left edge past the right stays crossed")
        << QPoint(100, 145) << QPoint(292, 145) << QRectF(QPointF(292, 100), QPointF(260, 82));
    QTest::newRow("centre moves it")
        << QPoint(180, 145) << QPoint(200, 150) << QRectF(QPointF(120, 105), QPointF(280, 195));
}

void TestImageSelection::advertDragsKeepTheProportion()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRectF, frame);
    showPicture(SurfacePaintType::ViewAdvert);
    int nextAdverts = 0;
    surfaceMainWindowCalls.nextAdvert = [&] { ++nextAdverts; };
    m_form->setSingleImageSelectionRect(QRectF(QPointF(100, 100), QPointF(260, 190)));
    m_form->setSingleImagePaintState(ImageSelectionState::SelectRectFinish);
    const QByteArray before = m_item.content();
    drag(from, to);
    const QRectF s = m_form->singleImageSelectionRect();
    QCOMPARE(s.left(), frame.left());
    QCOMPARE(s.top(), frame.top());
    QCOMPARE(s.right(), frame.right());
    QCOMPARE(s.bottom(), frame.bottom());
    // The call comes once for a drag, also in the row where the frame does not change.
    QCOMPARE(nextAdverts, 1);
    QCOMPARE(m_item.content(), before); // an advert frame cuts nothing
}

void TestImageSelection::advertCropOfNothingIsRefused_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::newRow("off the picture") << QRectF(QPointF(10, 10), QPointF(90, 55));
    // In picture coordinates this runs from (150, 0) to (50, -56). Even put in order it would lie
    // above the first row, so there is nothing to crop.
    QTest::newRow("crossed edges") << QRectF(QPointF(250, 100), QPointF(150, 44));
}

void TestImageSelection::advertCropOfNothingIsRefused()
{
    QFETCH(QRectF, frame);
    showPicture(SurfacePaintType::ViewAdvert);
    m_form->setSingleImageSelectionRect(frame);
    // The check accepts Exception and whatever derives from it, so it does not fix the exact type.
    QVERIFY_THROWS_EXCEPTION(Exception, m_form->generateAdvertNormalize());
}

// Supplies main() with the application object. The class is declared in a .cpp, so its moc output
// has to be included after it.
QTEST_MAIN(TestImageSelection)
#include "tst_imageselection.moc"
