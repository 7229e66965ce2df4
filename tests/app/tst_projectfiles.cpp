// Project files in the main window (new, open by path and by dialog, save,
// save as, close, hand-over of a changed project), what shows a project or a
// base letting go before it is freed, and the new-project and exam-property
// dialogs.
#include "DrawingSurface.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "SignedInWindow.h"
#include "TestFiles.h"
#include "TestImages.h"
#include "UserSettings.h"
#include "designer/ColorPicker.h"
#include "designer/DesignerCard.h"
#include "designer/ExamPropertyDialog.h"
#include "designer/ExamTreeModel.h"
#include "designer/ItemPanels.h"
#include "designer/NewExamProjectDialog.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/RecentFileList.h"
#include "questionbase/NewQuestionBaseDialog.h"
#include "questionbase/QuestionBaseCard.h"
#include "questionbase/QuestionBaseLoginDialog.h"
#include "start/InstanceChannel.h"
#include "widgets/ToggleSwitch.h"

#include "ExamTree.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

// Writes a project with one empty subject, replacing any file at that path. The name serves as a
// marker: tests tell by it which project is loaded in the tree or stored on disk.
void writeProject(const QString& path, const QString& name)
{
    ExamProject project(true);
    project.setName(name);
    project.addNew<ExamContainer>()->setName(QStringLiteral("Subject"));
    project.saveToFile(path);
}

// Fills the new-project dialog as soon as it is shown and presses OK.
void answerNewProjectDialog(const QString& name, const QString& folder)
{
    // The zero timer fires once the dialog's own event loop runs, so this has to be called before
    // newProject, which blocks until the dialog ends. Name and folder are captured by value
    // because this function has returned by then.
    QTimer::singleShot(0, [name, folder] {
        auto* dialog = qobject_cast<NewExamProjectDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->editExamName->setText(name);
        dialog->editLocation->setText(folder);
        // The switch starts on, so one click turns it off; newProjectWrittenAtOnce checks that
        // this reaches the file.
        dialog->toggleSwitchSubjectInternalNumbering->click();
        dialog->buttonOk->click();
        // If OK was refused the dialog is still open, and without this the test would hang in its
        // event loop.
        if (dialog->isVisible())
            dialog->reject();
    });
}

QString rootText(const MainWindow& form)
{
    return form.cardDesigner->structureModel->index(0, 0).data().toString();
}

// A project of one subject whose question has one picture page.
void writePictureProject(const QString& path)
{
    ExamProject project(true);
    project.setName(QStringLiteral("Pictures"));
    auto* subject = project.addNew<ExamContainer>();
    subject->setName(QStringLiteral("Subject"));
    auto* question = subject->addNew<Question>();
    auto page = std::make_unique<Page>();
    page->setPageType(PageType::SingleImage);
    // add() takes the item over and hands back a pointer to it, so the picture is set while the
    // page is still owned here; afterwards the page moves into the question's body.
    page->items.add(std::make_unique<ImageItem>())->setContent(filledPng(40, 30, Qt::red));
    question->body()->pages.add(std::move(page));
    project.saveToFile(path);
}

// The card's question, its header and its first page.
struct ShownQuestion
{
    // Plain pointers into a project or base that owns the objects. Once a test step has freed that
    // content they may only be compared as addresses, never followed.
    Question* question = nullptr;
    TextItem* header = nullptr;
    Page* page = nullptr;
};

// Shows the question's header, then its first page, as an organiser who
// looks at both; the header's colour swatch then holds its text item.
ShownQuestion showHeaderAndPage(ExamEditorCard& card, Question& question)
{
    ShownQuestion shown{&question, question.header()->textItem(), question.body()->pages.first()};
    card.focusNode(card.findNodeOfObject(question.header()));
    card.focusNode(card.findNodeOfObject(shown.page));
    return shown;
}

// Every image action of the card, by button and by key, and the end of a
// moved selection.
void pressImageActions(ExamEditorCard& card)
{
    // Called through member pointers, so one loop covers both kinds of card. Each call is guarded
    // by itself, which lets the later actions run whatever an earlier one does.
    for (void (ExamEditorCard::*action)() :
         {&ExamEditorCard::copyImage, &ExamEditorCard::cutImage, &ExamEditorCard::deleteImage,
          &ExamEditorCard::pasteImage, &ExamEditorCard::undo, &ExamEditorCard::redo,
          &ExamEditorCard::pasteMovedSelection})
        runGuarded([&] { (card.*action)(); });
    for (const int key : {int(Qt::Key_C), int(Qt::Key_V), int(Qt::Key_X), int(Qt::Key_Delete)}) {
        // A copy for each key, because dispatchPageKey gets a variable and not the constant of the
        // loop; whatever happens to it stays with this key.
        int pressed = key;
        QChar character;
        runGuarded([&] {
            card.dispatchPageKey(pressed, character, ShiftState{{}, Qt::ControlModifier});
        });
    }
    for (ColorPicker* swatch : {card.header.colorPicker, card.footer.colorPicker}) {
        // Inverts the three low bytes and keeps the top one, so 0xFF102030 becomes 0xFFEFDFCF. The
        // result always differs from the colour before, and the signal is then sent by hand as if
        // the user had chosen it.
        swatch->setForeColor(swatch->foreColor() ^ 0x00FFFFFFu);
        emit swatch->selected(swatch);
    }
}

} // namespace

// SignedInWindow supplies the folder, the scripted prompts and the main window for each test. File
// choices and answers are queued in the prompts before an action runs; modal dialogs are filled in
// by a zero timer that is started before the blocking call. The outcome is then read from
// currentProject, the window, the recorded prompts and the files on disk, which are often loaded
// into a second ExamProject to see what was really written.
class TestProjectFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openFileByExtension_data();
    void openFileByExtension();
    void saveAsTargets_data();
    void saveAsTargets();
    void saveAsOverAnExistingFile_data();
    void saveAsOverAnExistingFile();
    void saveAsOffersTheNameAndJoinsTheRecentList();
    void dialogsStartWhereTheProjectsAre_data();
    void dialogsStartWhereTheProjectsAre();
    void saveWithoutChangeWritesNothing();
    void newProjectWrittenAtOnce();
    void newProjectNameClash_data();
    void newProjectNameClash();
    void missingAndDamagedFilesKeepTheProject();
    void handOverOfAChangedProjectAsks_data();
    void handOverOfAChangedProjectAsks();
    void handOverDuringADialogWaitsForIt_data();
    void handOverDuringADialogWaitsForIt();
    void closeProject();
    void freedContentIsLetGo_data();
    void freedContentIsLetGo();
    void openBaseByPathRemembersItsFolder();

    void newProjectDialog_data();
    void newProjectDialog();
    void examPropertyCleaning_data();
    void examPropertyCleaning();
    void examPropertyName_data();
    void examPropertyName();

private:
    // A new base in the test's folder, with a folder holding a question with
    // one picture page; that question is focused.
    Question* createPictureBase(const QString& name);

    SignedInWindow m_window;
    std::unique_ptr<MainWindow> m_form;
};

// A skip in initTestCase skips every test of the class, so a missing precondition is reported with
// its reason instead of as failures.
void TestProjectFiles::initTestCase()
{
    const QString problem = m_window.prepare();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
}

void TestProjectFiles::init()
{
    m_window.reset();
    // The dialog tests need no window.
    if (!QByteArray(QTest::currentTestFunction()).startsWith("newProjectDialog") &&
        !QByteArray(QTest::currentTestFunction()).startsWith("examProperty"))
        m_form = m_window.create();
}

// The window goes before release(), as it was created by m_window and works on what that holds.
void TestProjectFiles::cleanup()
{
    m_form.reset();
    m_window.release();
}

// The file written is a valid project in every row, so only its name can decide. The extension
// must be the exact lower-case one at the end of the file name; a folder that carries it does not
// count.
void TestProjectFiles::openFileByExtension_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("opens");

    QTest::newRow("project") << "exam.tqproj" << true;
    QTest::newRow("upper case") << "exam.TQPROJ" << false;
    QTest::newRow("question base") << "base.tqqbf" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dotted folder, no extension") << "folder.tqproj/exam" << false;
    QTest::newRow("another extension after it") << "x.tqproj.bak" << false;
}

void TestProjectFiles::openFileByExtension()
{
    QFETCH(QString, fileName);
    QFETCH(bool, opens);
    // Needed for the row whose folder has the extension and whose file has none; without the
    // folder that file could not be written.
    QDir().mkpath(m_window.filePath(QStringLiteral("folder.tqproj")));
    const QString path = fileName.isEmpty() ? QString() : m_window.filePath(fileName);
    if (!path.isEmpty())
        writeProject(path, QStringLiteral("Opened"));

    m_form->openFile(path);
    QCOMPARE(currentProject != nullptr, opens);
    if (!opens) {
        // A path that opens nothing leaves the window where it was, on the start page.
        QCOMPARE(m_form->mode(), Mode::Start);
        return;
    }
    QCOMPARE(currentProject->fileName, path);
    QVERIFY(!currentProject->changed);
    QCOMPARE(m_form->mode(), Mode::Designer);
    QCOMPARE(rootText(*m_form), QStringLiteral("Opened"));
    // Opening ends with the project's root node focused, which other actions of the designer build
    // on.
    QCOMPARE(m_form->cardDesigner->focusedNode(),
             m_form->cardDesigner->findNodeOfObject(currentProject));
    // Opening a project also records its folder as the last one used, so a test that wants another
    // value has to set it after openFile.
    QCOMPARE(userSettings->lastProjectPath(), m_window.folder());
    QCOMPARE(m_form->windowTitle(), MainWindow::buildMainCaption(path));
}

void TestProjectFiles::saveAsTargets_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("without extension") << "exam";
    QTest::newRow("with extension") << "exam.tqproj";
}

// Either way of typing the name must end in the same exam.tqproj, and the project then goes on
// under that file.
void TestProjectFiles::saveAsTargets()
{
    QFETCH(QString, chosen);
    const QString original = m_window.filePath(QStringLiteral("original.tqproj"));
    writeProject(original, QStringLiteral("Original"));
    m_form->openFile(original);

    m_window.prompts().fileNames << m_window.filePath(chosen);
    m_form->saveProjectAs();
    const QString target = m_window.filePath(QStringLiteral("exam.tqproj"));
    QCOMPARE(currentProject->fileName, target);
    QVERIFY(!currentProject->changed);
    QVERIFY(QFileInfo::exists(target));
    // The pattern would also find a bare "exam" or an "exam.tqproj.tqproj", so it proves that
    // exactly one file was made.
    QCOMPARE(QDir(m_window.folder()).entryList({"exam*"}, QDir::Files), QStringList{"exam.tqproj"});
    ExamProject reread(false);
    QVERIFY(reread.loadFromFile(target));
    QCOMPARE(reread.name(), QStringLiteral("Original"));
}

void TestProjectFiles::saveAsOverAnExistingFile_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<Prompts::Answer>("answer");
    QTest::newRow("bare name, keep the other") << "exam" << Prompts::Answer::No;
    QTest::newRow("bare name, replace it") << "exam" << Prompts::Answer::Yes;
    QTest::newRow("full name, keep the other") << "exam.tqproj" << Prompts::Answer::No;
}

// The name is final (with its extension) before the question: a bare name
// whose project exists asks before that project is written over.
void TestProjectFiles::saveAsOverAnExistingFile()
{
    QFETCH(QString, chosen);
    QFETCH(Prompts::Answer, answer);
    const QString original = m_window.filePath(QStringLiteral("original.tqproj"));
    const QString existing = m_window.filePath(QStringLiteral("exam.tqproj"));
    writeProject(original, QStringLiteral("Original"));
    writeProject(existing, QStringLiteral("Other"));
    // Kept to tell whether the file was written over: the two projects have different names, so a
    // replacement changes the bytes.
    const QByteArray otherBytes = readFile(existing);
    m_form->openFile(original);

    m_window.prompts().fileNames << m_window.filePath(chosen);
    m_window.prompts().answers << answer;
    m_form->saveProjectAs();
    // The question names the full path even when only "exam" was typed, which shows that the
    // extension was added before the check for an existing file.
    QCOMPARE(m_window.prompts().questionsAsked,
             QStringList{messageText(msg::FileExistsReplace, {existing})});
    const bool replaced = answer == Prompts::Answer::Yes;
    QCOMPARE(readFile(existing) == otherBytes, !replaced);
    // After a No the project stays with its original file, as if saving had not been asked for.
    QCOMPARE(currentProject->fileName, replaced ? existing : original);
    QVERIFY(!QFileInfo::exists(m_window.filePath(QStringLiteral("exam.tqproj.tqproj"))));
}

void TestProjectFiles::saveAsOffersTheNameAndJoinsTheRecentList()
{
    const QString original = m_window.filePath(QStringLiteral("original.tqproj"));
    // The colon and the slash cannot be used in a file name everywhere; each becomes an
    // underscore, so "Cells: 1/2" is offered as "Cells_ 1_2".
    writeProject(original, QStringLiteral("Cells: 1/2"));
    m_form->openFile(original);

    m_window.prompts().fileNames << m_window.filePath(QStringLiteral("copy"));
    m_form->saveProjectAs();
    // The name offered is the project's, made a name a file may have.
    QCOMPARE(m_window.prompts().fileDialogStarts,
             QStringList{m_window.filePath(QStringLiteral("Cells_ 1_2.tqproj"))});
    const QString copy = m_window.filePath(QStringLiteral("copy.tqproj"));
    QCOMPARE(currentProject->fileName, copy);
    // The newest file stands first, so the copy has pushed the original down to second place.
    QCOMPARE(m_form->recentProjects->item(0), copy);
    QCOMPARE(m_form->recentProjects->item(1), original);
}

void TestProjectFiles::dialogsStartWhereTheProjectsAre_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("projectOpen");
    QTest::addColumn<QString>("lastFolder"); // "kept", "gone" or "none"
    QTest::addColumn<QString>("start");      // "project", "last" or "documents"

    // The rows with an open project also have a valid last folder, which shows that the project's
    // own folder comes first.
    QTest::newRow("open, beside the open project") << "open" << true << "kept"
                                                   << "project";
    QTest::newRow("open, the last folder") << "open" << false << "kept"
                                           << "last";
    // A remembered folder that no longer exists is passed over in favour of the documents.
    QTest::newRow("open, the last folder is gone") << "open" << false << "gone"
                                                   << "documents";
    QTest::newRow("open, nothing known") << "open" << false << "none"
                                         << "documents";
    QTest::newRow("new, beside the open project") << "new" << true << "kept"
                                                  << "project";
    QTest::newRow("new, the last folder") << "new" << false << "kept"
                                          << "last";
    QTest::newRow("new, nothing known") << "new" << false << "none"
                                        << "documents";
    QTest::newRow("save as, beside the open project") << "save as" << true << "kept"
                                                      << "project";
}

// A dialog given no folder starts in the working folder, the program's own:
// the project dialogs start beside the open project, else in the folder of
// the last project, else in the user's documents.
void TestProjectFiles::dialogsStartWhereTheProjectsAre()
{
    QFETCH(QString, dialog);
    QFETCH(bool, projectOpen);
    QFETCH(QString, lastFolder);
    QFETCH(QString, start);
    const QString projects = m_window.filePath(QStringLiteral("projects"));
    const QString last = m_window.filePath(QStringLiteral("last"));
    const QString documents = m_window.filePath(QStringLiteral("My documents"));
    for (const QString& folder : {projects, last, documents})
        QVERIFY(QDir().mkpath(folder));
    // Points the documents location to a folder of this test while the object lives; the next
    // check confirms that Qt reports it.
    const DocumentsFolder documentsFolder(documents);
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

    if (projectOpen) {
        const QString path = projects + QStringLiteral("/exam.tqproj");
        writeProject(path, QStringLiteral("Biology"));
        m_form->openFile(path);
        QVERIFY(currentProject);
    }
    // Comes after the project is opened, because opening sets the last path itself and would write
    // over the value this row needs.
    if (lastFolder == QLatin1String("kept"))
        userSettings->setLastProjectPath(last);
    else if (lastFolder == QLatin1String("gone"))
        userSettings->setLastProjectPath(m_window.filePath(QStringLiteral("gone")));
    else
        userSettings->setLastProjectPath(QString());

    QString newProjectFolder;
    if (dialog == QLatin1String("open")) {
        m_form->actionOpen->trigger();
    } else if (dialog == QLatin1String("save as")) {
        m_form->actionSaveAs->trigger();
    } else {
        // The new-project dialog is modal, so the timer reads its folder, presses the button that
        // opens the folder choice and then rejects it, all while the trigger below is still
        // running. The local variable can be captured by reference for the same reason.
        QTimer::singleShot(0, [&newProjectFolder] {
            auto* shown = qobject_cast<NewExamProjectDialog*>(QApplication::activeModalWidget());
            QVERIFY(shown);
            newProjectFolder = shown->folder();
            shown->buttonSelectLocation->click();
            shown->reject();
        });
        m_form->actionNewProject->trigger();
    }
    const QMap<QString, QString> folders{
        {"project", projects}, {"last", last}, {"documents", documents}};
    // Saving proposes a whole file path, named after the project, while the other two dialogs
    // start with just a folder.
    const QString expected = dialog == QLatin1String("save as")
                                 ? folders[start] + QStringLiteral("/Biology.tqproj")
                                 : folders[start];
    QCOMPARE(m_window.prompts().fileDialogStarts, QStringList{expected});
    // The new project's folder is filled in with that start.
    if (dialog == QLatin1String("new"))
        QCOMPARE(newProjectFolder, expected);
}

void TestProjectFiles::saveWithoutChangeWritesNothing()
{
    const QString path = m_window.filePath(QStringLiteral("exam.tqproj"));
    writeProject(path, QStringLiteral("Exam"));
    m_form->openFile(path);
    // With the file gone, a save that writes would bring it back, so its absence proves that an
    // unchanged project is not written.
    QVERIFY(QFile::remove(path));
    m_form->saveCurrentProject();
    QVERIFY(!QFileInfo::exists(path));

    // The counterpart: once the project counts as changed the same call writes the file and clears
    // the mark.
    currentProject->changed = true;
    m_form->saveCurrentProject();
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(!currentProject->changed);
}

void TestProjectFiles::newProjectWrittenAtOnce()
{
    const QString folder = m_window.folder();
    // The blanks around the name must be gone both from the file name and from the project's own
    // name.
    answerNewProjectDialog(QStringLiteral("  Biology  "), folder);
    m_form->newProject();

    const QString path = folder + QStringLiteral("/Biology.tqproj");
    QVERIFY(currentProject);
    QCOMPARE(currentProject->fileName, path);
    QVERIFY(!currentProject->changed);
    QCOMPARE(m_form->mode(), Mode::Designer);
    QCOMPARE(rootText(*m_form), QStringLiteral("Biology"));
    QCOMPARE(m_form->recentProjects->item(0), path);
    // Read back from disk without any save in between, which shows that the new project was
    // written when it was created. The same GUID in memory and in the file shows that both are one
    // project.
    ExamProject written(false);
    QVERIFY(written.loadFromFile(path));
    QCOMPARE(written.name(), QStringLiteral("Biology"));
    QCOMPARE(written.guid(), currentProject->guid());
    QVERIFY(!written.guid().isNull());
    QVERIFY(!written.subjectInternalNumbering()); // the switch was turned off
    QVERIFY(!written.autoShowExamResult());
    QVERIFY(written.expanded());
}

void TestProjectFiles::newProjectNameClash_data()
{
    QTest::addColumn<Prompts::Answer>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("keep the file") << Prompts::Answer::No << false;
    QTest::newRow("replace it") << Prompts::Answer::Yes << true;
}

// A file of the chosen name already exists while another project is open. With No, that file and
// the open project both stay as they were; with Yes, the file holds the new project, which also
// becomes the current one. The names Earlier and Exam tell the two contents apart.
void TestProjectFiles::newProjectNameClash()
{
    QFETCH(Prompts::Answer, answer);
    QFETCH(bool, replaced);
    const QString folder = m_window.folder();
    const QString path = folder + QStringLiteral("/Exam.tqproj");
    writeProject(path, QStringLiteral("Earlier"));
    const QString open = m_window.filePath(QStringLiteral("open.tqproj"));
    writeProject(open, QStringLiteral("Open"));
    m_form->openFile(open);
    ExamProject* before = currentProject;

    m_window.prompts().answers << answer;
    answerNewProjectDialog(QStringLiteral("Exam"), folder);
    m_form->newProject();
    QCOMPARE(m_window.prompts().questionsAsked,
             QStringList{messageText(msg::FileExistsReplace, {path})});
    ExamProject onDisk(false);
    QVERIFY(onDisk.loadFromFile(path));
    QCOMPARE(onDisk.name(), replaced ? QStringLiteral("Exam") : QStringLiteral("Earlier"));
    QCOMPARE(currentProject == before, !replaced);
    QCOMPARE(currentProject->fileName, replaced ? path : open);
}

// The two failures are reported in different ways: a missing file by a message, a damaged one by
// an exception. In both cases the project already open must stay, with its file name, tree and
// caption.
void TestProjectFiles::missingAndDamagedFilesKeepTheProject()
{
    const QString good = m_window.filePath(QStringLiteral("good.tqproj"));
    writeProject(good, QStringLiteral("Good"));
    m_form->openFile(good);
    ExamProject* project = currentProject;
    // Keeps the question about unsaved changes out of the attempts below.
    currentProject->changed = false;

    m_form->openFile(m_window.filePath(QStringLiteral("missing.tqproj")));
    QCOMPARE(m_window.prompts().messages, QStringList{messageText(msg::ProjectNotFound)});

    const QString damaged = m_window.filePath(QStringLiteral("damaged.tqproj"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a project file at all");
    file.close();
    QVERIFY_THROWS_EXCEPTION(Exception, m_form->openFile(damaged));

    QCOMPARE(currentProject, project);
    QCOMPARE(currentProject->fileName, good);
    QCOMPARE(rootText(*m_form), QStringLiteral("Good"));
    QCOMPARE(m_form->windowTitle(), MainWindow::buildMainCaption(good));
    // Loading may not leave a wait cursor behind when it ends in an exception.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestProjectFiles::handOverOfAChangedProjectAsks_data()
{
    QTest::addColumn<Prompts::Answer>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("cancel keeps it") << Prompts::Answer::Cancel << false;
    QTest::newRow("no replaces it") << Prompts::Answer::No << true;
}

void TestProjectFiles::handOverOfAChangedProjectAsks()
{
    QFETCH(Prompts::Answer, answer);
    QFETCH(bool, replaced);
    const QString first = m_window.filePath(QStringLiteral("first.tqproj"));
    const QString second = m_window.filePath(QStringLiteral("second.tqproj"));
    writeProject(first, QStringLiteral("First"));
    writeProject(second, QStringLiteral("Second"));
    m_form->openFile(first);
    m_form->show();
    currentProject->changed = true;

    // Drops what opening the first project may have recorded or left, so only the hand-over's own
    // question is counted.
    m_window.prompts().answers.clear();
    m_window.prompts().questionsAsked.clear();
    m_window.prompts().answers << answer;
    // The code is 1 whether the user keeps the old project or not: it answers the other start and
    // does not say that the file was opened.
    QCOMPARE(m_form->receiveHandOver(InstanceChannel::CodeOpen, second), 1);
    QCOMPARE(m_window.prompts().questionsAsked, QStringList{messageText(msg::ProjectChangedSave)});
    QCOMPARE(currentProject->fileName, replaced ? second : first);
    QCOMPARE(rootText(*m_form), replaced ? QStringLiteral("Second") : QStringLiteral("First"));
}

void TestProjectFiles::handOverDuringADialogWaitsForIt_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QStringList>("savedProperties");
    // A new property is added after Group, while editing gives Group itself the name Class, so the
    // saved file holds two names or one.
    QTest::newRow("new property") << false << QStringList{"Group", "Class"};
    QTest::newRow("property edited") << true << QStringList{"Class"};
}

// Another start hands a file over while a dialog works on the open project:
// the file opens only once the dialog has ended, so what the dialog wrote
// reaches the project it was opened for, and is saved on the question
// before that project is replaced.
void TestProjectFiles::handOverDuringADialogWaitsForIt()
{
    QFETCH(bool, editing);
    QFETCH(QStringList, savedProperties);
    const QString first = m_window.filePath(QStringLiteral("first.tqproj"));
    const QString second = m_window.filePath(QStringLiteral("second.tqproj"));
    {
        ExamProject project(true);
        project.setName(QStringLiteral("First"));
        project.examProperties()->values.add(
            std::make_unique<ExamProperty>(QStringLiteral("Group")));
        project.saveToFile(first);
    }
    writeProject(second, QStringLiteral("Second"));
    m_form->show();
    m_form->openFile(first);
    const ExamProject* opened = currentProject;
    DesignerCard& card = *m_form->cardDesigner;
    card.focusNode(card.findNodeOfObject(currentProject));
    m_window.prompts().questionsAsked.clear();
    // The Yes is for the question whether to save the changed project, which is asked only after
    // the dialog has ended.
    m_window.prompts().answers = {Prompts::Answer::Yes};

    bool replacedDuringDialog = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ExamPropertyDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Hands the file over while the dialog's event loop is running. The project must still be
        // the old one when the call returns, since the dialog goes on writing to it.
        m_form->receiveHandOver(InstanceChannel::CodeOpen, second);
        replacedDuringDialog = currentProject != opened;
        dialog->editPropertyName->setText(QStringLiteral("Class"));
        dialog->editValues->setPlainText(QStringLiteral("A"));
        dialog->buttonOk->click();
        if (dialog->isVisible())
            dialog->reject();
    });
    if (editing) {
        // Each exam property keeps a reference to the control that shows it, and that control's
        // edit button opens the dialog for this property.
        auto* panel = qobject_cast<ItemPanel*>(
            currentProject->examProperties()->values.at(0)->control.data());
        QVERIFY(panel);
        panel->editButton->click();
    } else {
        card.buttonExamPropertyAdd->click();
    }
    // Written down inside the timer and checked here, because a failed check inside the lambda
    // would only leave the lambda.
    QVERIFY(!replacedDuringDialog);

    // The waiting file opens from the event loop some time after the dialog, so the comparison is
    // repeated until it holds or times out. If the dialog never appeared, no hand-over took place
    // and this fails.
    QTRY_COMPARE(currentProject->fileName, second);
    QCOMPARE(m_window.prompts().questionsAsked, QStringList{messageText(msg::ProjectChangedSave)});
    // The first file is read again after the project was replaced, to show that the dialog's
    // change was saved in it and did not end up in the second project.
    ExamProject saved(false);
    QVERIFY(saved.loadFromFile(first));
    QStringList names;
    for (qsizetype i = 0; i < saved.examProperties()->values.count(); ++i)
        names << saved.examProperties()->values.at(i)->name;
    QCOMPARE(names, savedProperties);
}

void TestProjectFiles::closeProject()
{
    const QString path = m_window.filePath(QStringLiteral("exam.tqproj"));
    writePictureProject(path);
    m_form->show();
    m_form->openFile(path);
    DesignerCard& card = *m_form->cardDesigner;
    Page* page = currentProject->nodes.first()
                     ->asContainer()
                     ->nodes.first()
                     ->asQuestion()
                     ->body()
                     ->pages.first();
    card.focusNode(card.findNodeOfObject(page));
    // Precondition for the rest: the main surface does show the page's picture, so an empty paint
    // object after closing means that it let go.
    QCOMPARE(mainSurface->paintObject(), PaintObject(page->items.first()));
    m_form->closeProject();
    QCOMPARE(mainSurface->paintObject(), PaintObject());
    QCOMPARE(mainSurface->paintType(), SurfacePaintType::None);
    QVERIFY(!currentProject);
    QCOMPARE(m_form->mode(), Mode::Start);
    QCOMPARE(m_form->cardDesigner->structureModel->rowCount(), 0);
    QCOMPARE(m_form->windowTitle(), MainWindow::buildMainCaption(QString()));
    // A resize makes the window lay out and paint again, which would reach any reference left
    // behind.
    m_form->resize(900, 700); // nothing refers to the freed project
    // Without a project there is nothing to design, so the window stays on the start page.
    m_form->showDesigner();
    QCOMPARE(m_form->mode(), Mode::Start);
}

// Returns the focused question, which the base owns; the pointer is good only until the base is
// closed or replaced or the question is deleted. It is null if the base could not be created.
Question* TestProjectFiles::createPictureBase(const QString& name)
{
    QuestionBaseCard& card = *m_form->cardQuestionBases;
    // Stands in for running the card's dialogs: it fills the new-base or the login form without
    // showing it and reports whether OK was accepted. The handler stays in the card after this
    // function returns, so the name is captured by value; a later login through openFile uses it
    // as well.
    card.runDialog = [this, name](QDialog& dialog) {
        if (auto* create = dynamic_cast<NewQuestionBaseDialog*>(&dialog)) {
            create->editBase->setText(name);
            create->editPath->setText(m_window.folder());
            create->editUser->setText(QStringLiteral("teacher"));
            create->editPassword->setText(QStringLiteral("Secret"));
            create->editAgain->setText(QStringLiteral("Secret"));
            create->buttonOk->click();
        } else if (auto* login = dynamic_cast<QuestionBaseLoginDialog*>(&dialog)) {
            login->editUser->setText(QStringLiteral("teacher"));
            login->editPassword->setText(QStringLiteral("Secret"));
            login->buttonOk->click();
        }
        return dialog.result() == QDialog::Accepted;
    };
    if (!card.createQuestionBase())
        return nullptr;
    // Each step works on what the one before left focused, so the order builds a folder, a
    // question in it and a page in the question.
    card.addFolder();
    card.addQuestion();
    card.newPage();
    Question* question = card.loadedQuestion();
    auto* picture = static_cast<MediaItem*>(question->body()->pages.first()->items.first());
    picture->setContent(filledPng(40, 30, Qt::blue));
    // Adding the page moved the focus away; callers expect the question itself to be focused.
    card.focusNode(card.findNodeOfObject(question));
    return question;
}

void TestProjectFiles::freedContentIsLetGo_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("questionFreed");
    QTest::newRow("close the project") << "close" << true;
    QTest::newRow("open another project") << "open" << true;
    QTest::newRow("new project") << "new" << true;
    QTest::newRow("hand-over of another project") << "hand-over" << true;
    // Deleting a page leaves the question and its header alive, so for such rows the header and
    // colour swatch need not let go.
    QTest::newRow("delete the page") << "delete page" << false;
    QTest::newRow("delete the question") << "delete question" << true;
    QTest::newRow("delete the subject") << "delete subject" << true;
    QTest::newRow("close the base") << "close base" << true;
    QTest::newRow("another base") << "new base" << true;
    QTest::newRow("delete the base page") << "delete base page" << false;
    QTest::newRow("delete the base question") << "delete base question" << true;
}

// A picture page and a header shown in each mode, then the content shown by
// one mode is freed: the surfaces and the colour swatches let go of it, and
// no image action, key, colour choice, paint or resize in either mode
// reaches it (under the address sanitizer any such read fails the test).
void TestProjectFiles::freedContentIsLetGo()
{
    QFETCH(QString, step);
    QFETCH(bool, questionFreed);
    const QString path = m_window.filePath(QStringLiteral("pictures.tqproj"));
    const QString other = m_window.filePath(QStringLiteral("other.tqproj"));
    writePictureProject(path);
    writeProject(other, QStringLiteral("Other"));
    m_form->resize(900, 700);
    m_form->show();
    DesignerCard& designer = *m_form->cardDesigner;
    QuestionBaseCard& base = *m_form->cardQuestionBases;

    Question* baseQuestion = createPictureBase(QStringLiteral("Library"));
    QVERIFY(baseQuestion);
    // The base is shown first and the project opened on top of it, so content of both modes exists
    // when the step runs.
    ShownQuestion shown = showHeaderAndPage(base, *baseQuestion);
    m_form->openFile(path);
    QCOMPARE(m_form->mode(), Mode::Designer);
    Question* projectQuestion =
        currentProject->nodes.first()->asContainer()->nodes.first()->asQuestion();
    // The step's text steers the test: "base" picks the mode whose content is freed, the ending
    // "question" and the step "delete subject" move the focus, and the start "delete" calls for a
    // confirmation.
    const bool inBase = step.contains(QStringLiteral("base"));
    if (inBase) {
        // The designer's content is shown too, but before the base's: the surfaces are shared, and
        // the content to be freed must be what they showed last.
        showHeaderAndPage(designer, *projectQuestion);
        m_form->setMode(Mode::QuestionBases);
        shown = showHeaderAndPage(base, *baseQuestion);
    } else {
        shown = showHeaderAndPage(designer, *projectQuestion);
    }
    // The two cards are different types, so one side is cast to the common base for the
    // conditional to have a type.
    ExamEditorCard& card = inBase ? static_cast<ExamEditorCard&>(base) : designer;
    // The delete steps act on the focused node. For a page the focus is already right, since
    // showHeaderAndPage ends on it; a question or a subject has to be focused first.
    if (step.endsWith(QStringLiteral("question")))
        card.focusNode(card.findNodeOfObject(shown.question));
    else if (step == QStringLiteral("delete subject"))
        card.focusNode(card.findNodeOfObject(shown.question->parent()));
    // Holds what the main surface showed so that the two can be compared after the step; a null
    // object here would make that check meaningless.
    const PaintObject shownOnMain = mainSurface->paintObject();
    QVERIFY(!shownOnMain.isNull());

    // Confirms a deletion. For the delete steps the answer must have been used up afterwards,
    // which shows that the question was asked.
    m_window.prompts().answers = {Prompts::Answer::Yes};
    if (step == QStringLiteral("close"))
        m_form->closeProject();
    else if (step == QStringLiteral("open"))
        m_form->openFile(other);
    else if (step == QStringLiteral("new")) {
        answerNewProjectDialog(QStringLiteral("Fresh"), m_window.folder());
        m_form->newProject();
    } else if (step == QStringLiteral("hand-over"))
        m_form->receiveHandOver(InstanceChannel::CodeOpen, other);
    else if (step == QStringLiteral("close base"))
        base.closeQuestionBase();
    else if (step == QStringLiteral("new base"))
        QVERIFY(createPictureBase(QStringLiteral("Second")));
    else if (inBase)
        base.deleteFocused();
    else
        designer.deleteFocused();
    if (step.startsWith(QStringLiteral("delete")))
        QVERIFY(m_window.prompts().answers.isEmpty()); // confirmed

    // It is enough that something else is shown: opening another project may already have put new
    // content on the surface.
    QVERIFY(mainSurface->paintObject() != shownOnMain);
    if (questionFreed) {
        for (DrawingSurface* surface : {headerSurface.data(), footerSurface.data()})
            QVERIFY(surface->paintObject() != PaintObject(shown.header));
        // The swatch keeps a pointer to the text item it colours; left in place, the next colour
        // choice would write to freed memory.
        QVERIFY(card.header.colorPicker->data != shown.header);
    }
    // Both modes are tried, because the card that did not lose its content shares the surfaces
    // with the one that did.
    for (const Mode mode : {Mode::Designer, Mode::QuestionBases}) {
        m_form->setMode(mode);
        pressImageActions(mode == Mode::Designer ? static_cast<ExamEditorCard&>(designer) : base);
        // A new size every time forces layout and painting, and grab() draws the window at once
        // instead of at some later event.
        m_form->resize(m_form->size() + QSize(40, 30));
        QVERIFY(!m_form->grab().isNull());
    }
}

void TestProjectFiles::openBaseByPathRemembersItsFolder()
{
    QVERIFY(createPictureBase(QStringLiteral("Library")));
    const QString path = m_form->cardQuestionBases->openPath();
    m_form->cardQuestionBases->closeQuestionBase();
    // Set to another folder first, so the value found at the end can only come from opening the
    // base by its path.
    userSettings->setLastQuestionBasePath(QDir::tempPath());
    m_form->openFile(path);
    QCOMPARE(m_form->cardQuestionBases->openPath(), path);
    QCOMPARE(userSettings->lastQuestionBasePath(), m_window.folder());
}

void TestProjectFiles::newProjectDialog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("message"); // -1: none

    QTest::newRow("name and folder") << " Exam "
                                     << "/tmp" << true << "" << -1;
    // 64 characters is the longest name allowed; the end of the test checks that a 65th cannot be
    // typed.
    QTest::newRow("64 characters") << QString(64, QLatin1Char('n')) << "/tmp" << true << "" << -1;
    QTest::newRow("blank name") << "   "
                                << "/tmp" << false << "editExamName" << msg::NewExamNameMissing;
    QTest::newRow("no folder") << "Exam"
                               << "" << false << "editLocation" << msg::NewProjectFolderMissing;
    QTest::newRow("separator") << "a/b"
                               << "/tmp" << false << "editExamName" << msg::NewExamNameNotFileName;
    QTest::newRow("backslash") << "a\\b"
                               << "/tmp" << false << "editExamName" << msg::NewExamNameNotFileName;
    QTest::newRow("dot") << "."
                         << "/tmp" << false << "editExamName" << msg::NewExamNameNotFileName;
    // The name is trimmed before it is checked, so blanks around it do not hide "..", which names
    // a folder and cannot be a file.
    QTest::newRow("dot dot") << " .. "
                             << "/tmp" << false << "editExamName" << msg::NewExamNameNotFileName;
}

void TestProjectFiles::newProjectDialog()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(bool, accepted);
    QFETCH(QString, focused);
    QFETCH(int, message);

    // Russian is chosen so that a message in the default language would be noticed; the comparison
    // below asks for the Russian text explicitly.
    setLanguageIndex(2);
    NewExamProjectDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.editExamName);
    QVERIFY(dialog.subjectInternalNumbering());
    dialog.editExamName->setText(name);
    dialog.editLocation->setText(folder);
    dialog.buttonOk->click();
    // Put back before the first comparison after the click, as a failed one returns at once and
    // would leave the language changed.
    setLanguageIndex(0);
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    // What is missing is said, in the chosen language.
    QCOMPARE(m_window.prompts().messages,
             message < 0 ? QStringList() : QStringList{messageText(message, Language::Russian)});
    if (accepted) {
        QCOMPARE(dialog.examName(), name.trimmed());
        return;
    }
    // A refused OK leaves the dialog open with the focus in the field to be corrected; the data
    // rows name that field by its object name.
    QVERIFY(dialog.isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);

    // The name edit takes no 65th character.
    dialog.editExamName->clear();
    // Typed key by key, because the limit on the length applies to what the user enters.
    QTest::keyClicks(dialog.editExamName, QString(65, QLatin1Char('x')));
    QCOMPARE(dialog.editExamName->text().size(), 64);
}

void TestProjectFiles::examPropertyCleaning_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("kept");

    // Of lines that differ only in letter case or outer blanks the first is kept as written: four
    // lines become Group A and Group B.
    QTest::newRow("case repeat, blanks, empty line")
        << QStringList{"Group A", "  group a  ", "", "Group B"}
        << QStringList{"Group A", "Group B"};
    QTest::newRow("control characters trimmed")
        << QStringList{"\tA\t", "B\r", " "} << QStringList{"A", "B"};
    // Only the ends are trimmed, so two blanks inside a value are part of it.
    QTest::newRow("inner blanks kept") << QStringList{"Group  A"} << QStringList{"Group  A"};
    QTest::newRow("nothing left") << QStringList{"", "  "} << QStringList{};
}

// Checks the rule twice, by the static function and through the dialog, which must use the same
// cleaning. A list with nothing left in it is refused even though the name is filled in.
void TestProjectFiles::examPropertyCleaning()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, kept);
    QCOMPARE(ExamPropertyDialog::cleanLines(lines), kept);

    ExamPropertyDialog dialog;
    dialog.editPropertyName->setText(QStringLiteral(" Group "));
    dialog.editValues->setPlainText(lines.join(QLatin1Char('\n')));
    dialog.buttonOk->click();
    QCOMPARE(dialog.result() == QDialog::Accepted, !kept.isEmpty());
    QCOMPARE(dialog.values(), kept);
    QCOMPARE(dialog.propertyName(), QStringLiteral("Group"));
    // The label counts the values kept and not the lines typed, so the first row shows 2 for its
    // four lines.
    QCOMPARE(dialog.labelNumberOfLines->text(), messageText(msg::NumberOfLines, {kept.size()}));
}

void TestProjectFiles::examPropertyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("message");

    // The property being edited does not clash with itself, so OK without a new name is accepted.
    QTest::newRow("own name kept") << "Group" << true << false;
    QTest::newRow("another property's name") << "Form" << false << true;
    // Names are compared with their letter case, unlike the values, so "form" may stand beside
    // "Form".
    QTest::newRow("other letter case") << "form" << true << false;
    // A blank name is refused without a message; the focus on the name field is the only sign.
    QTest::newRow("only blanks") << "   " << false << false;
}

void TestProjectFiles::examPropertyName()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(bool, message);

    ExamProperties properties;
    // The list owns the property and returns a pointer to it, which stays good here because the
    // list outlives the dialog declared after it.
    auto* group = properties.values.add(std::make_unique<ExamProperty>(QStringLiteral("Group")));
    group->strings = QStringList{"A", "B"};
    properties.values.add(std::make_unique<ExamProperty>(QStringLiteral("Form")));

    ExamPropertyDialog dialog;
    // The dialog needs the whole list to find a clash, and the one property below to know which
    // entry of it is being edited.
    dialog.setExamProperties(&properties);
    dialog.setExamProperty(group);
    QCOMPARE(dialog.editValues->toPlainText(), QStringLiteral("A\nB"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.editPropertyName->setText(name);
    dialog.buttonOk->click();
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(m_window.prompts().messages,
             message ? QStringList{messageText(msg::ExamParameterExists)} : QStringList{});
    if (!accepted)
        QCOMPARE(QApplication::focusWidget(), dialog.editPropertyName);
}

QTEST_MAIN(TestProjectFiles)
#include "tst_projectfiles.moc"
