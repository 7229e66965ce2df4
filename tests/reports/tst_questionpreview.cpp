/*
 * Fills the question card of the report window with questions built in memory and checks what the
 * shared drawing surfaces then show. init() makes the project, the three global surfaces and the
 * window afresh for a test, and cleanup() takes them down again, the window first. addQuestion()
 * builds a subject with one question whose pages follow a list of kinds, and showQuestion() places
 * the surfaces in the window's panels. The tests read paint type, paint object and parent widget
 * from the surfaces; the last one checks that they outlive the window and let go of the project.
 */
#include "DrawingSurface.h"
#include "ExamTree.h"
#include "ReportWindow.h"
#include "ResultTranslate.h"
#include "ShownText.h"

#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QtTest>

namespace {

enum class PageKind
{
    Image,
    Audio,
    Empty
};

void setLine(HeaderFooter* line, const QString& text)
{
    line->textItem()->setText(text);
}

} // namespace

// The question card of the report window, filled with the main window's
// three surfaces. The window is never shown: showing it starts the download
// of its project.
class TestQuestionPreview : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pagesOfTheQuestion_data();
    void pagesOfTheQuestion();
    void captionAndLines_data();
    void captionAndLines();
    void captionShowsNamesAsPlainText();
    void surfacesOutliveTheWindow();

private:
    Question* addQuestion(const QList<PageKind>& pages);

    // The surfaces' paint objects point into this tree, so cleanup() releases it after the window
    // and the surfaces.
    std::unique_ptr<ExamProject> m_project;
    // A plain pointer, because one test deletes the window itself. It sets the pointer to null,
    // and the delete in cleanup() then does nothing.
    ReportWindow* m_window = nullptr;
};

void TestQuestionPreview::init()
{
    m_project = std::make_unique<ExamProject>(true);
    mainSurface = new DrawingSurface;
    headerSurface = new DrawingSurface;
    footerSurface = new DrawingSurface;
    m_window = new ReportWindow;
    m_window->setWindowState(Qt::WindowNoState);
    m_window->resize(800, 600);
    // The language of the caption is global: captionAndLines() leaves it at 3, and the next test
    // expects the English caption.
    resultLanguageIndex = 0;
}

void TestQuestionPreview::cleanup()
{
    delete m_window;
    delete mainSurface;
    delete headerSurface;
    delete footerSurface;
    m_project.reset();
}

Question* TestQuestionPreview::addQuestion(const QList<PageKind>& pages)
{
    auto* subject = m_project->addNew<ExamContainer>();
    subject->setName(QStringLiteral("Geometry"));
    auto* question = subject->addNew<Question>();
    question->setName(QStringLiteral("7"));
    for (PageKind kind : pages) {
        auto* page = question->body()->pages.add(std::make_unique<Page>());
        // The contents are a few leading bytes, not whole files. An Empty page gets no item at
        // all.
        if (kind == PageKind::Image)
            page->items.add(std::make_unique<ImageItem>())->setContent("\x89PNG");
        else if (kind == PageKind::Audio)
            page->items.add(std::make_unique<AudioItem>())->setContent("ID3");
    }
    return question;
}

void TestQuestionPreview::pagesOfTheQuestion_data()
{
    QTest::addColumn<QList<PageKind>>("pages");
    QTest::addColumn<int>("mode");
    // Tells whether the surface paints the page's first item. With several pages it paints the
    // question, from which the picker offers them.
    QTest::addColumn<bool>("showsItem");
    QTest::newRow("one picture page")
        << QList<PageKind>{PageKind::Image} << int(SurfacePaintType::SingleImage) << true;
    QTest::newRow("one audio page")
        << QList<PageKind>{PageKind::Audio} << int(SurfacePaintType::SingleFile) << true;
    QTest::newRow("three pages: the picker")
        << QList<PageKind>{PageKind::Image, PageKind::Audio, PageKind::Image}
        << int(SurfacePaintType::SelectPage) << false;
    QTest::newRow("one page without items: an empty panel")
        << QList<PageKind>{PageKind::Empty} << int(SurfacePaintType::None) << false;
}

void TestQuestionPreview::pagesOfTheQuestion()
{
    QFETCH(QList<PageKind>, pages);
    QFETCH(int, mode);
    QFETCH(bool, showsItem);
    Question* question = addQuestion(pages);
    m_window->showQuestion(*question);
    QCOMPARE(m_window->cardPanel->currentWidget(), m_window->cardQuestion);
    QCOMPARE(int(mainSurface->paintType()), mode);
    if (showsItem)
        QCOMPARE(mainSurface->paintObject(),
                 PaintObject(question->body()->pages.first()->items.first()));
    else if (SurfacePaintType(mode) == SurfacePaintType::SelectPage)
        QCOMPARE(mainSurface->paintObject(), PaintObject(question));
    // The surface must be a child of the panel and fill it, with organizer mode off.
    QCOMPARE(mainSurface->parentWidget(), m_window->panelPageViewQuestion);
    QVERIFY(!mainSurface->organizerMode());
    QCOMPARE(mainSurface->size(), m_window->panelPageViewQuestion->size());
}

void TestQuestionPreview::captionAndLines_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");
    QTest::newRow("both lines") << "Read carefully"
                                << "Turn over";
    // A line of blanks counts as no line, so its panel is expected hidden just as for an empty
    // text.
    QTest::newRow("header of blanks only") << " \t "
                                           << "Turn over";
    QTest::newRow("no lines") << ""
                              << "";
}

void TestQuestionPreview::captionAndLines()
{
    QFETCH(QString, header);
    QFETCH(QString, footer);
    Question* question = addQuestion({PageKind::Image, PageKind::Image});
    setLine(question->header(), header);
    setLine(question->footer(), footer);
    m_window->showQuestion(*question);
    QCOMPARE(m_window->panelQuestionTool->text(),
             QStringLiteral("Subject \"Geometry\", Question 7"));
    // The same trimming as expected of the window: " \t " becomes empty and the header panel must
    // be hidden.
    const bool headerShown = !header.trimmed().isEmpty();
    const bool footerShown = !footer.trimmed().isEmpty();
    QCOMPARE(!m_window->panelHeaderViewQuestion->isHidden(), headerShown);
    QCOMPARE(!m_window->panelFooterViewQuestion->isHidden(), footerShown);
    if (headerShown) {
        QCOMPARE(headerSurface->paintType(), SurfacePaintType::TextItem);
        QCOMPARE(headerSurface->paintObject(), PaintObject(question->header()->textItem()));
        QCOMPARE(headerSurface->parentWidget(), m_window->panelHeaderViewQuestion);
    } else {
        // A surface that has nothing to show is not placed in the hidden panel.
        QVERIFY(headerSurface->parentWidget() != m_window->panelHeaderViewQuestion);
    }
    if (footerShown)
        QCOMPARE(footerSurface->paintObject(), PaintObject(question->footer()->textItem()));

    // Another language, another caption.
    resultLanguageIndex = 3;
    // The caption is made anew by showQuestion(), so the changed language shows on the second
    // call.
    m_window->showQuestion(*question);
    QCOMPARE(m_window->panelQuestionTool->text(), QStringLiteral("Ders \"Geometry\", Soru 7"));
}

void TestQuestionPreview::captionShowsNamesAsPlainText()
{
    Question* question = addQuestion({PageKind::Image});
    question->parent()->setName(MarkupName);
    m_window->showQuestion(*question);
    // In another text format a name with tags could be drawn as markup, and the caption would no
    // longer show it as typed.
    QCOMPARE(m_window->panelQuestionTool->textFormat(), Qt::PlainText);
    QCOMPARE(shownText(*m_window->panelQuestionTool),
             QStringLiteral("Subject \"%1\", Question 7").arg(MarkupName));
}

void TestQuestionPreview::surfacesOutliveTheWindow()
{
    Question* question = addQuestion({PageKind::Audio});
    setLine(question->header(), QStringLiteral("Header"));
    setLine(question->footer(), QStringLiteral("Footer"));
    m_window->showQuestion(*question);
    QCOMPARE(footerSurface->parentWidget(), m_window->panelFooterViewQuestion);
    delete m_window;
    m_window = nullptr;
    for (DrawingSurface* surface :
         {mainSurface.data(), headerSurface.data(), footerSurface.data()}) {
        // Qt deletes child widgets with their parent. The surfaces sat in the window's panels, so
        // they must have been taken out before it went; a null pointer here would mean that they
        // were not.
        QVERIFY(surface);
        QCOMPARE(surface->parentWidget(), nullptr);
        QVERIFY(surface->paintObject().isNull());
        QCOMPARE(surface->paintType(), SurfacePaintType::None);
    }
    // The project may go now; the surfaces paint nothing of it.
    m_project.reset();
    QImage image(50, 40, QImage::Format_ARGB32);
    // The image starts red, so a white centre proves that the surfaces painted their background
    // over it.
    image.fill(Qt::red);
    for (DrawingSurface* surface :
         {mainSurface.data(), headerSurface.data(), footerSurface.data()}) {
        QPainter painter(&image);
        surface->paintOn(painter, QRectF(0, 0, 50, 40));
    }
    QCOMPARE(image.pixelColor(25, 20), QColor(Qt::white));
}

// The macro makes a main() with the application object that widgets need. The moc output is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestQuestionPreview)
#include "tst_questionpreview.moc"
