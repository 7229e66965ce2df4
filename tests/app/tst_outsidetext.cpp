// Names from files, bases, projects, the server and examinees in the
// program's message boxes: shown as the characters they are, never as
// markup, and never reordered by direction characters.
#include "MessageTable.h"
#include "ProgramEntry.h"
#include "Prompts.h"
#include "ShownText.h"
#include "WidgetPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

// Checks that text from outside reaches the user literally, in two stages. The first test opens
// real message boxes through WidgetPrompts and reads them from a timer inside the box's own event
// loop, which also answers them. The second replaces the prompts with scripted ones and looks at
// the question asked before a runnable file is opened, where direction characters must appear as
// visible codes. The language index is set once at the start, because expected texts come from the
// same message table.
class TestOutsideText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setLanguageIndex(0); }

    void messageBoxesShowPlainText_data();
    void messageBoxesShowPlainText();
    void runnableQuestionShowsDirectionMarks_data();
    void runnableQuestionShowsDirectionMarks();
};

// Each row carries a function that shows a text in one way, so a single test body covers all kinds
// of box.
void TestOutsideText::messageBoxesShowPlainText_data()
{
    using Show = std::function<void(Prompts&, const QString&)>;
    QTest::addColumn<Show>("show");
    QTest::newRow("information") << Show(
        [](Prompts& p, const QString& text) { p.showMessage(text); });
    QTest::newRow("warning") << Show([](Prompts& p, const QString& text) {
        p.showMessage(text, Prompts::MessageKind::Warning);
    });
    QTest::newRow("error") << Show(
        [](Prompts& p, const QString& text) { p.showMessage(text, Prompts::MessageKind::Error); });
    QTest::newRow("question") << Show([](Prompts& p, const QString& text) {
        // The timer in the test clicks No, so No must come back as the answer.
        QCOMPARE(p.question(text, Prompts::Buttons::YesNo), Prompts::Answer::No);
    });
    QTest::newRow("question with cancel") << Show([](Prompts& p, const QString& text) {
        QCOMPARE(p.question(text, Prompts::Buttons::YesNoCancel), Prompts::Answer::No);
    });
}

void TestOutsideText::messageBoxesShowPlainText()
{
    using Show = std::function<void(Prompts&, const QString&)>;
    QFETCH(Show, show);
    const QString text = messageText(msg::ConfirmOpenRunnableFile, {MarkupName});
    // Stays empty if no box was ever read, so the comparison at the end fails instead of passing
    // on a default value.
    std::optional<Qt::TextFormat> format;
    QString shown;
    // The box is modal: it is read and answered from the event loop it runs.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        format = box->textFormat();
        shown = shownText(box->text(), box->textFormat());
        // Questions have a No button; plain messages have none and are closed with OK.
        QAbstractButton* answer = box->button(QMessageBox::No);
        if (!answer)
            answer = box->button(QMessageBox::Ok);
        answer->click();
    });
    WidgetPrompts widgetPrompts;
    show(widgetPrompts, text);
    // The format must be set outright: with Qt's automatic format, a text that looks like markup
    // would be rendered as such.
    QCOMPARE(format, std::optional(Qt::PlainText));
    QCOMPARE(shown, text);
}

void TestOutsideText::runnableQuestionShowsDirectionMarks_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("plain name") << QStringLiteral("setup.exe") << QStringLiteral("setup.exe");
    // The override makes the rest read from right to left, so the raw name would look like
    // "Answersexe.pdf" although it ends in .exe.
    QTest::newRow("right-to-left override")
        << QStringLiteral("Answers\u202Efdp.exe") << QStringLiteral("Answers<U+202E>fdp.exe");
    QTest::newRow("embeddings and pop") << QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De")
                                        << QStringLiteral("a<U+202A>b<U+202B>c<U+202C>d<U+202D>e");
    QTest::newRow("isolates") << QStringLiteral("\u2066a\u2067b\u2068c\u2069.sh")
                              << QStringLiteral("<U+2066>a<U+2067>b<U+2068>c<U+2069>.sh");
    QTest::newRow("marks") << QStringLiteral("a\u200Eb\u200Fc\u061Cd.bat")
                           << QStringLiteral("a<U+200E>b<U+200F>c<U+061C>d.bat");
    // Arabic letters run from right to left by themselves but are ordinary text, so they stay as
    // they are.
    QTest::newRow("other text stays")
        << QStringLiteral("\u0627\u0644\u0641.run") << QStringLiteral("\u0627\u0644\u0641.run");
}

void TestOutsideText::runnableQuestionShowsDirectionMarks()
{
    QFETCH(QString, fileName);
    QFETCH(QString, shownName);
    ScriptedPrompts scripted;
    const PromptsGuard guard(scripted);
    // Used up in order: the first call gets Yes and must return true, the second gets No and must
    // return false.
    scripted.answers = {Prompts::Answer::Yes, Prompts::Answer::No};
    QVERIFY(confirmOpeningRunnableFile(fileName));
    QVERIFY(!confirmOpeningRunnableFile(fileName));
    const QString question = messageText(msg::ConfirmOpenRunnableFile, {shownName});
    // Both calls asked, so an earlier Yes for the same file is not remembered.
    QCOMPARE(scripted.questionsAsked, QStringList({question, question}));
}

QTEST_MAIN(TestOutsideText)
#include "tst_outsidetext.moc"
