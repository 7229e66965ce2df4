// The question-base mode on real bases in a temporary folder, with scripted
// prompts, dialogs filled by the test and a fake viewer: creating, logging
// in, every structure edit read back from disk, drag and drop, folder files
// and their write-back, the store's recovery texts, and the question,
// header, footer and page editors, each change read back after reopening.

#include "AttachmentTempFiles.h"
#include "Attachments.h"
#include "DrawingSurface.h"
#include "Errors.h"
#include "ExamTree.h"
#include "FileSystem.h"
#include "LocalTestSettings.h"
#include "LockedFile.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "QuestionBaseStore.h"
#include "TestFiles.h"
#include "TestImages.h"
#include "UserSettings.h"
#include "designer/ColorPicker.h"
#include "designer/ExamTreeModel.h"
#include "designer/NumberEdits.h"
#include "designer/UndoHistory.h"
#include "questionbase/NewQuestionBaseDialog.h"
#include "questionbase/QuestionBaseCard.h"
#include "questionbase/QuestionBaseLoginDialog.h"
#include "widgets/NameEdit.h"
#include "widgets/RatingControl.h"
#include "widgets/ToggleSwitch.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

const QString User = QStringLiteral("teacher");
const QString Password = QStringLiteral("Secret");

// Opens nothing: keeps what it was given, and changes it when told.
class FakeViewer : public AttachmentManager
{
public:
    OpenOutcome openFileFromStream(const QByteArray& stream, const QString& fileName,
                                   qint32 fileId) override
    {
        opened = stream;
        openedName = fileName;
        m_fileId = fileId;
        return outcome;
    }
    // The viewer program saved content and ended.
    void edit(const QByteArray& content) { onFileChanged(this, openedName, content, m_fileId); }
    // The viewer program saved more than the manager hands back.
    void saveTooLarge() { onFileTooLarge(this, m_fileId); }
    void cleanupAllFiles() override
    {
        if (!pendingEdit.isEmpty())
            edit(std::exchange(pendingEdit, QByteArray()));
    }
    static inline QList<FakeViewer*> made;
    OpenOutcome outcome = OpenOutcome::Opened;
    QByteArray opened;
    QString openedName;
    QByteArray pendingEdit;

private:
    qint32 m_fileId = 0;
};

// The names of a tree, depth first, as "root(A(q q) B)"; questions as "q".
QString treeText(const ExamNode& node)
{
    QString text = node.isQuestion() ? QStringLiteral("q") : node.name();
    const ExamContainer* container = node.asContainer();
    if (container && !container->files.isEmpty()) {
        QStringList files;
        for (const auto& file : container->files)
            files << file->fileName;
        text += u'[' + files.join(u',') + u']';
    }
    if (!container || container->nodes.isEmpty())
        return text;
    QStringList children;
    for (const auto& child : container->nodes)
        children << treeText(*child);
    return text + u'(' + children.join(u' ') + u')';
}

// Every parameter of a question by name, as text.
QMap<QString, QString> parameters(const Question& question)
{
    return {
        {"type", QString::number(int(question.questionType()))},
        {"answer", QString::number(int(question.answerType()))},
        {"form", QString::number(int(question.descriptionForm()))},
        {"variants", QString::number(question.numberOfVariants())},
        {"blocks", QString::number(question.numberOfBlocks())},
        {"numerator", QString::number(question.numerator())},
        {"denominator", QString::number(question.denominator())},
        {"coefficient", QString::number(question.wrongRightLeadCoef())},
        {"wrongRightLead", QString::number(question.wrongRightLead())},
        {"moveable", QString::number(question.moveable())},
        {"ready", QString::number(question.ready())},
        {"difficulty", QString::number(int(question.questionDifficult()))},
    };
}

// Every property of a header or footer text, by name, as text.
QMap<QString, QString> textProperties(const TextItem& item)
{
    const Font& font = item.font();
    return {
        {"text", item.text()},
        {"family", font.family},
        {"size", QString::number(font.size)},
        {"colour", QString::number(item.fontColor(), 16)},
        {"horizontal", QString::number(int(item.horzAlign()))},
        {"vertical", QString::number(int(item.vertAlign()))},
        {"bold", QString::number(font.weight == FontWeight::Bold)},
        {"strikeOut", QString::number(font.strikeOut)},
    };
}

} // namespace

class TestQuestionBaseMode : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createAndReopen();
    void loginRefused();
    void damagedBaseReported();
    void structureEdits();
    void dragAndDrop();
    void folderFiles();
    void writeBackWhenClosed();
    void tooLargeFile();
    void tooLargeWriteBackKeepsTheFile();
    void baseOpensWithoutTemporaryFolder();
    void unreadableFile();
    void recoveryMessage();
    void additionWhoseCopyFails();
    void newBaseInAMissingFolder();
    void folderButtonsAndTreeImages();
    void damagedQuestionRecordIsNeverWritten();

    void questionEditors_data();
    void questionEditors();
    void newQuestionTakesTheEditedParameters();
    void storedScoringSurvivesOtherEdits();
    void colonEditors_data();
    void colonEditors();
    void fillingAndSameValuesWriteNothing();
    void newPagesAndTheirHistory();
    void loadFileIntoPage();

private:
    QString basePath() const { return m_local->dir.filePath(QStringLiteral("Library.tqqbf")); }
    void createBase();
    // A new base with a folder holding one attached file.
    void createBaseWithFile(const QString& fileName, const QByteArray& content);
    // Reopens the base from disk and gives its tree.
    QString reopenedTree();
    void focus(const void* object) { m_card->focusNode(m_card->findNodeOfObject(object)); }
    ExamNode* child(const ExamContainer& container, int index) const
    {
        return container.nodes.at(index);
    }
    // A new base with a folder holding one question, which is focused.
    Question* newQuestion();
    // Reopens the base and focuses its first folder's first question.
    Question* reopenedQuestion();
    // Both files of the base, as they are on the disk.
    QByteArray baseFiles() const
    {
        return readFile(basePath()) + readFile(QuestionBaseStore::copyFileNameOf(basePath()));
    }
    // The question's data record as the base holds it.
    QByteArray storedContent(const Question& question, int page) const;

    std::unique_ptr<LocalTestSettings> m_local;
    std::unique_ptr<QuestionBaseCard> m_card;
    QString m_loginPassword;
    // Where the new-base dialog makes the base; empty for the test's folder.
    QString m_baseFolder;
    std::array<std::unique_ptr<DrawingSurface>, 3> m_surfaces;
    UndoHistory m_history;
};

void TestQuestionBaseMode::init()
{
    m_local = std::make_unique<LocalTestSettings>();
    FakeViewer::made.clear();
    attachmentManagerFactory = [] {
        auto viewer = std::make_unique<FakeViewer>();
        FakeViewer::made << viewer.get();
        return viewer;
    };
    for (auto& surface : m_surfaces)
        surface = std::make_unique<DrawingSurface>();
    mainSurface = m_surfaces[0].get();
    headerSurface = m_surfaces[1].get();
    footerSurface = m_surfaces[2].get();
    undoHistory = &m_history;
    m_card = std::make_unique<QuestionBaseCard>();
    m_card->setCaptions();
    m_card->machineText = [] { return QStringLiteral("board&cpu"); };
    m_loginPassword = Password;
    m_baseFolder.clear();
    // The dialogs are filled as an organiser would, and OK is clicked; a
    // dialog that stays open is cancelled.
    m_card->runDialog = [this](QDialog& dialog) {
        if (auto* create = dynamic_cast<NewQuestionBaseDialog*>(&dialog)) {
            create->editBase->setText("Library");
            create->editPath->setText(m_baseFolder.isEmpty() ? m_local->dir.path() : m_baseFolder);
            create->editUser->setText(User);
            create->editPassword->setText(Password);
            create->editAgain->setText(Password);
            QTest::mouseClick(create->buttonOk, Qt::LeftButton);
        } else if (auto* login = dynamic_cast<QuestionBaseLoginDialog*>(&dialog)) {
            login->editUser->setText(User);
            login->editPassword->setText(m_loginPassword);
            QTest::mouseClick(login->buttonOk, Qt::LeftButton);
        }
        return dialog.result() == QDialog::Accepted;
    };
}

void TestQuestionBaseMode::cleanup()
{
    if (m_card)
        m_card->closeQuestionBase();
    m_card.reset();
    for (auto& surface : m_surfaces)
        surface.reset();
    undoHistory = nullptr;
    m_history.clear();
    attachmentManagerFactory = nullptr;
    m_local.reset();
}

void TestQuestionBaseMode::createBase()
{
    QVERIFY(m_card->createQuestionBase());
    QVERIFY(currentQuestionBase);
}

void TestQuestionBaseMode::createBaseWithFile(const QString& fileName, const QByteArray& content)
{
    createBase();
    m_card->addFolder();
    const QString source = m_local->dir.filePath(fileName);
    writeFile(source, content);
    m_local->prompts.fileNames << source;
    m_card->addFile();
}

QString TestQuestionBaseMode::reopenedTree()
{
    QuestionBaseStore::onInformation = nullptr;
    m_card->closeQuestionBase();
    if (!m_card->openQuestionBase(basePath()))
        return QStringLiteral("not opened");
    m_card->showQuestionBaseTree();
    return treeText(*currentQuestionBase);
}

void TestQuestionBaseMode::createAndReopen()
{
    QString opened;
    m_card->onBaseOpened = [&](const QString& path) { opened = path; };
    createBase();
    QCOMPARE(opened, basePath());
    QCOMPARE(m_local->prompts.messages, QStringList{messageText(msg::QuestionBaseCreated)});
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(currentQuestionBase));
    QCOMPARE(m_card->cardPanel->currentWidget(), m_card->cardDatabase);
    QCOMPARE(m_card->editRootName->text(), QStringLiteral("Library"));
    QCOMPARE(m_local->settings.currentBase(), basePath());
    QCOMPARE(reopenedTree(), QStringLiteral("Library"));
    QCOMPARE(m_card->openPath(), basePath());
    // Creating where the base exists is refused by the dialog: cancelled.
    m_local->prompts.clearMessages();
    QVERIFY(!m_card->createQuestionBase());
    QVERIFY(!currentQuestionBase);
    QVERIFY(m_local->prompts.messages.join(u'|').contains(QStringLiteral("exists already")));
}

void TestQuestionBaseMode::loginRefused()
{
    createBase();
    m_card->closeQuestionBase();
    m_local->prompts.clearMessages();
    m_loginPassword = QStringLiteral("secret");
    QVERIFY(!m_card->openQuestionBase(basePath()));
    QVERIFY(!currentQuestionBase);
    QCOMPARE(m_local->prompts.messages,
             QStringList{QString::fromUtf16(QuestionBaseLoginDialog::RefusalText)});
    // The files are free again.
    m_loginPassword = Password;
    QVERIFY(m_card->openQuestionBase(basePath()));
}

void TestQuestionBaseMode::damagedBaseReported()
{
    createBase();
    m_card->closeQuestionBase();
    for (const QString& path : {basePath(), QuestionBaseStore::copyFileNameOf(basePath())}) {
        QByteArray bytes = readFile(path);
        bytes.chop(7); // both cut inside their last cluster
        writeFile(path, bytes);
    }
    m_local->prompts.clearMessages();
    QVERIFY(!m_card->openQuestionBase(basePath()));
    QVERIFY(!currentQuestionBase);
    QCOMPARE(m_local->prompts.messages.size(), 2); // both damaged, then the refusal
    QVERIFY(m_local->prompts.messages.last().startsWith(QStringLiteral("Verilənlər bazasını")));
    QVERIFY(m_local->prompts.messages.last().contains(QStringLiteral("damaged")));
    QVERIFY(!m_card->openQuestionBase(m_local->dir.filePath("missing.tqqbf")));
    QVERIFY(!QFile::exists(m_local->dir.filePath("missing.tqqbf")));
}

// Each structure edit is in the base file at once: closing and reopening
// shows the same tree.
void TestQuestionBaseMode::structureEdits()
{
    createBase();
    QuestionBase& base = *currentQuestionBase;
    m_card->addFolder();
    ExamContainer* a = child(base, 0)->asContainer();
    m_card->editContainerName->setText(QStringLiteral("  Alpha  "));
    QCOMPARE(a->name(), QStringLiteral("Alpha"));
    m_card->addQuestion();
    QCOMPARE(m_card->cardPanel->currentWidget(), m_card->cardQuestion);
    QCOMPARE(m_card->loadedQuestion(), child(*a, 0));
    focus(a);
    m_card->addQuestion();
    focus(a);
    m_card->addFolder();
    m_card->editContainerName->setText(QStringLiteral("Inner"));
    focus(&base);
    m_card->editRootName->setText(QStringLiteral("Science"));
    m_card->addFolder();
    m_card->editContainerName->setText(QStringLiteral("Beta"));
    QCOMPARE(treeText(base), QStringLiteral("Science(Alpha(q q Inner) Beta)"));
    QCOMPARE(reopenedTree(), QStringLiteral("Science(Alpha(q q Inner) Beta)"));

    // Up, down and delete, each read back.
    ExamContainer& reopened = *currentQuestionBase;
    focus(child(reopened, 1));
    m_card->moveUp();
    QCOMPARE(treeText(reopened), QStringLiteral("Science(Beta Alpha(q q Inner))"));
    m_card->moveUp(); // already first
    ExamContainer* alpha = child(reopened, 1)->asContainer();
    focus(child(*alpha, 0));
    m_card->moveDown();
    m_card->moveDown();
    m_card->moveDown(); // already last
    QCOMPARE(m_card->findNodeOfObject(child(*alpha, 2)).row(), 2);
    QCOMPARE(reopenedTree(), QStringLiteral("Science(Beta Alpha(q Inner q))"));

    alpha = child(*currentQuestionBase, 1)->asContainer();
    QList<quint32> alphaRecords{alpha->clusterIndex()};
    for (const auto& node : alpha->nodes)
        alphaRecords << node->clusterIndex();
    focus(child(*alpha, 2));
    QCOMPARE(m_card->loadedQuestion(), child(*alpha, 2));
    m_local->prompts.answers << Prompts::Answer::No << Prompts::Answer::Yes;
    m_card->deleteFocused(); // No: nothing happens
    QCOMPARE(alpha->nodes.count(), 3);
    m_card->deleteFocused();
    QCOMPARE(m_local->prompts.questionsAsked, QStringList(2, messageText(msg::DeleteQuestion)));
    QVERIFY(!m_card->loadedQuestion());
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(alpha));
    QCOMPARE(reopenedTree(), QStringLiteral("Science(Beta Alpha(q Inner))"));

    alpha = child(*currentQuestionBase, 1)->asContainer();
    focus(alpha);
    m_local->prompts.answers << Prompts::Answer::Yes;
    m_card->deleteFocused();
    QCOMPARE(m_local->prompts.questionsAsked.last(), messageText(msg::DeleteQuestionFolder));
    QCOMPARE(reopenedTree(), QStringLiteral("Science(Beta)"));
    // The folder's records, its own and its children's, are free.
    for (quint32 cluster : alphaRecords)
        QCOMPARE(currentQuestionBase->baseFileSystem->readStream(cluster), QByteArray());
}

void TestQuestionBaseMode::dragAndDrop()
{
    createBase();
    QuestionBase& base = *currentQuestionBase;
    for (const char* name : {"A", "B"}) {
        focus(&base);
        m_card->addFolder();
        m_card->editContainerName->setText(QString::fromLatin1(name));
    }
    ExamContainer* a = child(base, 0)->asContainer();
    ExamContainer* b = child(base, 1)->asContainer();
    focus(a);
    m_card->addQuestion();
    focus(b);
    m_card->addFolder();
    m_card->editContainerName->setText(QStringLiteral("B1"));
    const auto index = [&](const ExamNode* node) { return m_card->findNodeOfObject(node); };
    // A question never goes straight under the root, nor a folder into itself.
    QVERIFY(!m_card->dropNode(index(child(*a, 0)), index(&base)));
    QVERIFY(!m_card->dropNode(index(b), index(child(*b, 0))));
    QVERIFY(m_card->dropNode(index(child(*a, 0)), index(b)));
    QVERIFY(m_card->dropNode(index(a), index(b)));
    QCOMPARE(treeText(base), QStringLiteral("Library(B(A q B1))"));
    QCOMPARE(m_card->structureModel->rowCount(index(b)), 3);
    QCOMPARE(reopenedTree(), QStringLiteral("Library(B(A q B1))"));
}

void TestQuestionBaseMode::folderFiles()
{
    createBase();
    m_card->addFolder();
    ExamContainer* folder = child(*currentQuestionBase, 0)->asContainer();
    const QString source = m_local->dir.filePath("notes.txt");
    writeFile(source, "first version");
    m_local->prompts.fileNames << source;
    m_card->addFile();
    QCOMPARE(folder->files.count(), 1);
    QCOMPARE(m_local->settings.lastOpenFilePath(), source);
    QCOMPARE(reopenedTree(), QStringLiteral("Library(Folder[notes.txt])"));

    folder = child(*currentQuestionBase, 0)->asContainer();
    focus(folder);
    m_card->viewFile(0);
    FakeViewer* viewer = FakeViewer::made.last();
    QCOMPARE(viewer->opened, QByteArray("first version"));
    QCOMPARE(viewer->openedName, QStringLiteral("notes.txt"));
    viewer->edit("edited in the viewer");
    m_local->prompts.inputs << QStringLiteral("report");
    m_card->renameFile(0);
    QCOMPARE(m_local->prompts.inputsAsked.size(), 1);
    QCOMPARE(reopenedTree(), QStringLiteral("Library(Folder[report.txt])"));
    folder = child(*currentQuestionBase, 0)->asContainer();
    QCOMPARE(folder->files.first()->dataLoadFromBase(*currentQuestionBase->baseFileSystem),
             QByteArray("edited in the viewer"));

    // A viewer that cannot open the file, and a file the organiser would not
    // open (it could run code): only the failure is an error.
    focus(folder);
    m_local->prompts.clearMessages();
    FakeViewer::made.last()->outcome = OpenOutcome::Declined;
    m_card->viewFile(0);
    FakeViewer::made.last()->outcome = OpenOutcome::Failed;
    m_card->viewFile(0);
    QCOMPARE(m_local->prompts.messages, QStringList{messageText(msg::ErrorOpeningFile)});

    m_local->prompts.answers << Prompts::Answer::Yes;
    m_card->deleteFile(0);
    QCOMPARE(m_local->prompts.questionsAsked.last(), messageText(msg::ConfirmDelete));
    QCOMPARE(reopenedTree(), QStringLiteral("Library(Folder)"));
}

// Closing the base while a viewer still has a changed file writes it back
// before the base's files close.
void TestQuestionBaseMode::writeBackWhenClosed()
{
    createBaseWithFile("plan.doc", "plan");
    m_card->viewFile(0);
    FakeViewer::made.last()->pendingEdit = "plan, changed";
    m_card->closeQuestionBase();
    QVERIFY(m_card->openQuestionBase(basePath()));
    const ExamContainer* folder = child(*currentQuestionBase, 0)->asContainer();
    QCOMPARE(folder->files.first()->dataLoadFromBase(*currentQuestionBase->baseFileSystem),
             QByteArray("plan, changed"));
}

void TestQuestionBaseMode::tooLargeFile()
{
    createBase();
    m_card->addFolder();
    const QString source = m_local->dir.filePath("huge.bin");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(ExamFile::MaxContentSize + 1)); // sparse
    file.close();
    m_local->prompts.clearMessages();
    m_local->prompts.fileNames << source;
    m_card->addFile();
    QCOMPARE(m_local->prompts.messages, QStringList{messageText(msg::RelatedFileTooLarge)});
    QVERIFY(child(*currentQuestionBase, 0)->asContainer()->files.isEmpty());
}

// A viewer's save larger than a folder's file may be is refused with a
// message; what the base holds stays as it was.
void TestQuestionBaseMode::tooLargeWriteBackKeepsTheFile()
{
    createBaseWithFile("notes.txt", "first version");
    m_card->viewFile(0);
    FakeViewer* viewer = FakeViewer::made.last();
    QCOMPARE(viewer->maxContentSize, qint64(ExamFile::MaxContentSize));
    const QByteArray before = baseFiles();
    m_local->prompts.clearMessages();
    viewer->saveTooLarge();
    QCOMPARE(m_local->prompts.messages, QStringList{messageText(msg::RelatedFileTooLarge)});
    QCOMPARE(baseFiles(), before);
    const ExamContainer* folder = child(*currentQuestionBase, 0)->asContainer();
    QCOMPARE(folder->files.first()->dataLoadFromBase(*currentQuestionBase->baseFileSystem),
             QByteArray("first version"));
}

// Every attached file makes its manager while the base loads: a temporary
// folder that cannot be made shows when a file is opened, not by a base
// that no longer opens.
void TestQuestionBaseMode::baseOpensWithoutTemporaryFolder()
{
    createBaseWithFile("notes.txt", "notes");
    m_card->closeQuestionBase();

    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", dataHome);
        if (dataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
    });
    // No folder can be made below a plain file, not even by root.
    const QString plainFile = m_local->dir.filePath("plain-file");
    writeFile(plainFile, "");
    qputenv("XDG_DATA_HOME", QFile::encodeName(plainFile + "/data"));
    attachmentManagerFactory = [] { return std::make_unique<AttachmentTempFiles>(); };

    QVERIFY(m_card->openQuestionBase(basePath()));
    m_card->showQuestionBaseTree();
    focus(child(*currentQuestionBase, 0));
    m_local->prompts.clearMessages();
    m_card->viewFile(0);
    QCOMPARE(m_local->prompts.messages, QStringList{messageText(msg::ErrorOpeningFile)});
}

// A file whose reading fails (a medium that fails part way) is refused, not
// stored as the few bytes, or none, that came through. Every read of this
// process's memory file from its first byte fails with an I/O error.
void TestQuestionBaseMode::unreadableFile()
{
    createBase();
    m_card->addFolder();
    m_local->prompts.fileNames << QStringLiteral("/proc/self/mem");
    QVERIFY_THROWS_EXCEPTION(FileError, m_card->addFile());
    QVERIFY(child(*currentQuestionBase, 0)->asContainer()->files.isEmpty());
    QCOMPARE(reopenedTree(), QStringLiteral("Library(Folder)"));
}

// A copy marked as being written is restored from the base, and the store's
// text is shown as an information box before the login.
void TestQuestionBaseMode::recoveryMessage()
{
    createBase();
    m_card->closeQuestionBase();
    const QString copy = QuestionBaseStore::copyFileNameOf(basePath());
    QByteArray bytes = readFile(copy);
    bytes[0] = 1;
    writeFile(copy, bytes);
    m_local->prompts.clearMessages();
    QVERIFY(m_card->openQuestionBase(basePath()));
    QCOMPARE(m_local->prompts.messages,
             QStringList{QString::fromUtf16(QuestionBaseLayout::CopyRestoredText)});
    QCOMPARE(m_local->prompts.messageKinds,
             QList<Prompts::MessageKind>{Prompts::MessageKind::Information});
}

// The disk has room for the base's part of an addition only. The base holds
// the question, so the tree keeps it, and a warning names the copy that
// stayed behind and why; reopened, the base holds the question once.
void TestQuestionBaseMode::additionWhoseCopyFails()
{
    createBase();
    m_card->addFolder();
    ExamContainer* folder = child(*currentQuestionBase, 0)->asContainer();
    m_card->addQuestion();
    focus(folder);
    m_local->prompts.clearMessages();
    const QString copy = QuestionBaseStore::copyFileNameOf(basePath());
    const QStringList behind{
        QDir::toNativeSeparators(copy),
        QStringLiteral("Cannot write file \"%1\". %2").arg(copy, FileSystem::errorText(ENOSPC))};
    LockedFile::injectFault(1, true, ENOSPC, copy);
    m_card->addQuestion();
    LockedFile::injectFault(0);
    QCOMPARE(treeText(*currentQuestionBase), QStringLiteral("Library(Folder(q q))"));
    QTRY_COMPARE(m_local->prompts.messages,
                 QStringList{messageText(msg::QuestionBaseCopyNotUpdated, {behind[0], behind[1]})});
    QCOMPARE(m_local->prompts.messageKinds,
             QList<Prompts::MessageKind>{Prompts::MessageKind::Warning});

    // While the disk stays full the base opens all the same, and says why
    // its copy stays behind.
    m_local->prompts.clearMessages();
    LockedFile::injectFault(1, true, ENOSPC, copy);
    const QString tree = reopenedTree();
    LockedFile::injectFault(0);
    QCOMPARE(tree, QStringLiteral("Library(Folder(q q))"));
    QCOMPARE(m_local->prompts.messages,
             QStringList{messageText(msg::QuestionBaseCopyNotRestored, {behind[0], behind[1]})});
    QCOMPARE(reopenedTree(), QStringLiteral("Library(Folder(q q))"));
}

// A folder that is not there is refused with the translated message; the
// current base of the settings stays as it was.
void TestQuestionBaseMode::newBaseInAMissingFolder()
{
    m_local->settings.setCurrentBase(QStringLiteral("/earlier/Base.tqqbf"));
    m_baseFolder = m_local->dir.filePath(QStringLiteral("missing"));
    QVERIFY(!m_card->createQuestionBase());
    QVERIFY(!currentQuestionBase);
    QCOMPARE(m_local->prompts.messages,
             QStringList{messageText(msg::FolderNotFound, {m_baseFolder})});
    QCOMPARE(m_local->settings.currentBase(), QStringLiteral("/earlier/Base.tqqbf"));
}

// The folder card's delete, up and down buttons show what they do, and the
// tree shows the kind of each row.
void TestQuestionBaseMode::folderButtonsAndTreeImages()
{
    createBase();
    m_card->addFolder();
    m_card->addQuestion();
    for (QPushButton* button : {m_card->buttonDBDeleteContainer, m_card->buttonDBContainerUp,
                                m_card->buttonDBContainerDown}) {
        QVERIFY(!button->icon().isNull() || !button->text().isEmpty());
        QVERIFY(!button->toolTip().isEmpty());
    }
    QCOMPARE(m_card->buttonDBContainerUp->toolTip(), messageText(msg::TipMoveUp));
    const ExamContainer* folder = child(*currentQuestionBase, 0)->asContainer();
    QList<qint64> images;
    for (const void* object :
         {static_cast<const void*>(currentQuestionBase), static_cast<const void*>(folder),
          static_cast<const void*>(child(*folder, 0))}) {
        const QModelIndex row = m_card->findNodeOfObject(object);
        QVERIFY(!row.data(Qt::DecorationRole).value<QIcon>().isNull());
        images << row.data(Qt::DecorationRole).value<QIcon>().cacheKey();
    }
    QCOMPARE(QSet<qint64>(images.begin(), images.end()).size(), 3);
}

// A question whose data record fails to read is not loaded: focusing it
// shows the read error every time, its editors take no input, and nothing
// writes the record (or anything else) over the bytes it holds.
void TestQuestionBaseMode::damagedQuestionRecordIsNeverWritten()
{
    Question* question = newQuestion();
    m_card->newPage();
    focus(question);
    m_card->newPage();
    {
        ClusterStore& store = *currentQuestionBase->baseFileSystem;
        QByteArray record = store.readStream(question->clusterIndex());
        record.chop(3); // the header and the pages read; the footer does not
        store.writeStream(record, question->clusterIndex());
    }
    question = reopenedQuestion();
    ClusterStore& store = *currentQuestionBase->baseFileSystem;
    const QByteArray record = store.readStream(question->clusterIndex());
    const QByteArray files = baseFiles();
    QCOMPARE(m_local->prompts.messageKinds.value(m_local->prompts.messageKinds.size() - 1),
             Prompts::MessageKind::Error);
    QVERIFY(!m_card->loadedQuestion());
    QVERIFY(question->dataUnreadable());
    QVERIFY(question->body()->pages.isEmpty());
    QCOMPARE(m_card->cardPanel->currentWidget(), m_card->cardQuestion);
    QVERIFY(!m_card->comboBoxQuestionType->isEnabled());
    QVERIFY(!m_card->buttonAddPage->isEnabled());
    QVERIFY(m_card->buttonDeleteQuestion->isEnabled());

    m_local->prompts.clearMessages();
    focus(question->parent());
    focus(question);
    QCOMPARE(m_local->prompts.messages, QStringList{question->dataReadError()});
    QCOMPARE(m_card->structureModel->rowCount(m_card->findNodeOfObject(question)), 0);

    m_card->comboBoxQuestionType->setCurrentIndex(1 - m_card->comboBoxQuestionType->currentIndex());
    QVERIFY_THROWS_EXCEPTION(ReadError, m_card->newPage());
    QVERIFY_THROWS_EXCEPTION(ReadError, question->dataSaveToBase(store));
    QVERIFY(question->body()->pages.isEmpty());
    QCOMPARE(store.readStream(question->clusterIndex()), record);
    QCOMPARE(baseFiles(), files);
}

// --- editors -------------------------------------------------------------------

Question* TestQuestionBaseMode::newQuestion()
{
    createBase();
    m_card->addFolder();
    m_card->addQuestion();
    return m_card->loadedQuestion();
}

Question* TestQuestionBaseMode::reopenedQuestion()
{
    reopenedTree();
    Question* question = child(*child(*currentQuestionBase, 0)->asContainer(), 0)->asQuestion();
    focus(question);
    return question;
}

QByteArray TestQuestionBaseMode::storedContent(const Question& question, int page) const
{
    Question stored(false);
    stored.setClusterIndex(question.clusterIndex());
    stored.dataLoadFromBase(*currentQuestionBase->baseFileSystem);
    return static_cast<const MediaItem*>(stored.body()->pages.at(page)->items.first())->content();
}

namespace {

enum class QuestionEdit
{
    Type,
    AnswerType,
    Form,
    Variants,
    Blocks,
    Numerator,
    Denominator,
    Coefficient,
    WrongRightLead,
    Moveable,
    Ready,
    NoStars,
    Rating,
};

} // namespace

void TestQuestionBaseMode::questionEditors_data()
{
    QTest::addColumn<QuestionEdit>("edit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("keyKept");

    QTest::newRow("type") << QuestionEdit::Type << "type"
                          << "2" << false;
    QTest::newRow("answer type") << QuestionEdit::AnswerType << "answer"
                                 << "2" << false;
    QTest::newRow("form keeps the key") << QuestionEdit::Form << "form"
                                        << "1" << true;
    QTest::newRow("variants") << QuestionEdit::Variants << "variants"
                              << "7" << false;
    QTest::newRow("blocks") << QuestionEdit::Blocks << "blocks"
                            << "3" << false;
    QTest::newRow("numerator") << QuestionEdit::Numerator << "numerator"
                               << "2.5" << true;
    QTest::newRow("denominator") << QuestionEdit::Denominator << "denominator"
                                 << "4" << true;
    QTest::newRow("coefficient") << QuestionEdit::Coefficient << "coefficient"
                                 << "3" << true;
    QTest::newRow("mistakes count") << QuestionEdit::WrongRightLead << "wrongRightLead"
                                    << "1" << true;
    QTest::newRow("immovable") << QuestionEdit::Moveable << "moveable"
                               << "0" << true;
    QTest::newRow("ready") << QuestionEdit::Ready << "ready"
                           << "1" << true;
    QTest::newRow("no stars is very easy") << QuestionEdit::NoStars << "difficulty"
                                           << "0" << true;
    QTest::newRow("four stars") << QuestionEdit::Rating << "difficulty"
                                << "3" << true;
}

// Each editor's change is in the folder's record at once: reopening the
// base shows it, and only it, changed.
void TestQuestionBaseMode::questionEditors()
{
    QFETCH(QuestionEdit, edit);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, keyKept);

    Question* question = newQuestion();
    QCOMPARE(m_card->cardPanel->currentWidget(), m_card->cardQuestion);
    QVERIFY(m_card->editQuestionName->isReadOnly());
    // A choice of five with a key, the difficulty "moderate".
    m_card->comboBoxQuestionType->setCurrentIndex(0);
    m_card->comboBoxAnswerType->setCurrentIndex(0);
    m_card->comboBoxDescriptionForm->setCurrentIndex(1);
    m_card->ratingDifficulty->setValue(3);
    QString key = question->answer();
    key[0] = u'A';
    question->setAnswer(key);
    question->parent()->structureSaveToBase(*currentQuestionBase->baseFileSystem);
    key = reopenedQuestion()->answer();
    QVERIFY(key.contains(u'A'));
    question = m_card->loadedQuestion();

    switch (edit) {
    case QuestionEdit::Type:
        m_card->comboBoxQuestionType->setCurrentIndex(1);
        break;
    case QuestionEdit::AnswerType:
        m_card->comboBoxAnswerType->setCurrentIndex(1);
        break;
    case QuestionEdit::Form:
        m_card->comboBoxDescriptionForm->setCurrentIndex(0);
        break;
    case QuestionEdit::Variants:
        m_card->editNumberOfVariants->setValue(7);
        break;
    case QuestionEdit::Blocks:
        m_card->editNumberOfBlocks->setValue(3);
        break;
    case QuestionEdit::Numerator:
        m_card->editNumerator->setValue(2.5);
        break;
    case QuestionEdit::Denominator:
        m_card->editDenominator->setValue(4);
        break;
    case QuestionEdit::Coefficient:
        m_card->editWrongRightLeadCoef->setValue(3);
        break;
    case QuestionEdit::WrongRightLead:
        m_card->toggleSwitchWrongRightLead->click();
        break;
    case QuestionEdit::Moveable:
        m_card->toggleSwitchMoveable->click();
        break;
    case QuestionEdit::Ready:
        m_card->toggleSwitchAnswer->click();
        QCOMPARE(mainSurface->paintType(), SurfacePaintType::AnswerEditMode);
        break;
    case QuestionEdit::NoStars:
        m_card->ratingDifficulty->setValue(0);
        QCOMPARE(m_card->ratingDifficulty->value(), 1);
        QCOMPARE(m_card->labelDifficult->text(), messageText(msg::VeryEasy));
        break;
    case QuestionEdit::Rating:
        m_card->ratingDifficulty->setValue(4);
        break;
    }
    const QMap<QString, QString> edited = parameters(*question);
    QCOMPARE(edited.value(name), value);
    Question* reopened = reopenedQuestion();
    QCOMPARE(parameters(*reopened), edited);
    QCOMPARE(reopened->answer() == key, keyKept);
    // The card shows what was read back.
    QCOMPARE(m_card->comboBoxQuestionType->currentIndex(), int(reopened->questionType()) - 1);
    QCOMPARE(m_card->editNumberOfVariants->value(), int(reopened->numberOfVariants()));
    QCOMPARE(m_card->toggleSwitchAnswer->isChecked(), reopened->ready());
}

void TestQuestionBaseMode::newQuestionTakesTheEditedParameters()
{
    newQuestion();
    m_card->editNumberOfVariants->setValue(8);
    m_card->ratingDifficulty->setValue(5);
    m_card->toggleSwitchMoveable->click();
    const QMap<QString, QString> edited = parameters(*m_card->loadedQuestion());
    focus(child(*currentQuestionBase, 0));
    m_card->addQuestion();
    QCOMPARE(parameters(*m_card->loadedQuestion()), edited);
}

// A base's question keeps scoring values that its editors cannot take as
// they are (three decimals, above a thousand, a fractional coefficient)
// through the edit of another parameter.
void TestQuestionBaseMode::storedScoringSurvivesOtherEdits()
{
    Question* question = newQuestion();
    question->storeRawScoring(0.125, 1500, 2.5);
    question->parent()->structureSaveToBase(*currentQuestionBase->baseFileSystem);
    question = reopenedQuestion();
    QCOMPARE(m_card->editNumerator->text(), QStringLiteral("0.125"));
    QCOMPARE(m_card->editDenominator->text(), QStringLiteral("1500"));
    const bool moveable = question->moveable();
    m_card->toggleSwitchMoveable->click();
    question = reopenedQuestion();
    QCOMPARE(question->moveable(), !moveable);
    QCOMPARE(question->numerator(), 0.125);
    QCOMPARE(question->denominator(), 1500.0);
    QCOMPARE(question->wrongRightLeadCoef(), 2.5);
}

namespace {

enum class ColonEdit
{
    Text,
    Family,
    Size,
    Colour,
    AlignLeft,
    AlignHorizontalCenter,
    AlignBottom,
    Bold,
    StrikeOut,
};

} // namespace

void TestQuestionBaseMode::colonEditors_data()
{
    QTest::addColumn<bool>("footer");
    QTest::addColumn<ColonEdit>("edit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    for (const bool footer : {false, true}) {
        const auto row = [footer](const char* name) -> QTestData& {
            return QTest::addRow("%s %s", footer ? "footer" : "header", name) << footer;
        };
        row("text") << ColonEdit::Text << "text"
                    << "Read the text twice";
        row("family") << ColonEdit::Family << "family"
                      << "Noto Serif";
        row("size") << ColonEdit::Size << "size"
                    << "24";
        row("colour") << ColonEdit::Colour << "colour"
                      << "ff102030";
        row("left") << ColonEdit::AlignLeft << "horizontal"
                    << "1";
        row("centre") << ColonEdit::AlignHorizontalCenter << "horizontal"
                      << "0";
        row("bottom") << ColonEdit::AlignBottom << "vertical"
                      << "2";
        row("bold") << ColonEdit::Bold << "bold"
                    << "1";
        row("strike-out") << ColonEdit::StrikeOut << "strikeOut"
                          << "1";
    }
}

// A header or footer change rewrites the question's data record at once.
void TestQuestionBaseMode::colonEditors()
{
    QFETCH(bool, footer);
    QFETCH(ColonEdit, edit);
    QFETCH(QString, name);
    QFETCH(QString, value);

    Question* question = newQuestion();
    const auto textOf = [footer](Question& of) -> TextItem& {
        return *(footer ? of.footer() : of.header())->textItem();
    };
    // Starts right-aligned, so that every alignment is a change.
    textOf(*question).setHorzAlign(TextAlign(2));
    question->dataSaveToBase(*currentQuestionBase->baseFileSystem);
    focus(footer ? question->footer() : question->header());
    ColonCard& card = footer ? m_card->footer : m_card->header;
    QCOMPARE(m_card->cardPanel->currentWidget(), card.card);
    QCOMPARE(headerSurface->paintObject().as<TextItem>(), footer ? nullptr : &textOf(*question));

    switch (edit) {
    case ColonEdit::Text:
        card.richEdit->setPlainText(value);
        break;
    case ColonEdit::Family:
        card.fontName->setCurrentFont(QFont(value));
        // The family of the box may differ from the one asked for.
        value = card.fontName->currentFont().family();
        emit card.fontName->activated(card.fontName->currentIndex());
        break;
    case ColonEdit::Size:
        card.fontSize->setValue(value.toInt());
        QCOMPARE(card.richEdit->font().pointSize(), 18);
        break;
    case ColonEdit::Colour:
        card.colorPicker->setForeColor(value.toUInt(nullptr, 16));
        emit card.colorPicker->selected(card.colorPicker);
        break;
    case ColonEdit::AlignLeft:
        card.alignButtons[ColonCard::AlignLeft]->click();
        break;
    case ColonEdit::AlignHorizontalCenter:
        card.alignButtons[ColonCard::AlignHorizontalCenter]->click();
        QVERIFY(!card.alignButtons[ColonCard::AlignRight]->isChecked());
        break;
    case ColonEdit::AlignBottom:
        card.alignButtons[ColonCard::AlignBottom]->click();
        break;
    case ColonEdit::Bold:
        card.styleButtons[ColonCard::Bold]->click();
        break;
    case ColonEdit::StrikeOut:
        card.styleButtons[ColonCard::StrikeOut]->click();
        break;
    }
    const QMap<QString, QString> edited = textProperties(textOf(*question));
    QCOMPARE(edited.value(name), value);
    Question* reopened = reopenedQuestion();
    QCOMPARE(textProperties(textOf(*reopened)), edited);
}

// Showing the cards, and edits that keep the values as they are, write
// nothing to the base.
void TestQuestionBaseMode::fillingAndSameValuesWriteNothing()
{
    Question* question = newQuestion();
    m_card->buttonAddPage->click();
    focus(question);
    m_card->buttonAdditionalItems->click();
    question->header()->textItem()->setText(QStringLiteral("Header"));
    question->dataSaveToBase(*currentQuestionBase->baseFileSystem);
    const QByteArray before = baseFiles();

    for (const void* object :
         {static_cast<const void*>(question->parent()), static_cast<const void*>(question),
          static_cast<const void*>(question->header()),
          static_cast<const void*>(question->footer()),
          static_cast<const void*>(question->body()->pages.at(0)),
          static_cast<const void*>(question->body()->pages.at(1)),
          static_cast<const void*>(question)})
        focus(object);
    focus(question->header());
    m_card->header.richEdit->setPlainText(QStringLiteral("Header"));
    m_card->header.alignButtons[ColonCard::AlignHorizontalCenter]->click();
    emit m_card->header.colorPicker->selected(m_card->header.colorPicker);
    QCOMPARE(baseFiles(), before);
}

// New pages follow the header, then the last page; the picture edits of a
// page, undo and redo included, are in the base at once.
void TestQuestionBaseMode::newPagesAndTheirHistory()
{
    Question* question = newQuestion();
    const QModelIndex headerRow = m_card->findNodeOfObject(question->header());
    m_card->buttonAddPage->click();
    Page* imagePage = question->body()->pages.at(0);
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(imagePage));
    QCOMPARE(m_card->focusedNode().row(), headerRow.row() + 1);
    QCOMPARE(m_card->cardPanel->currentWidget(), m_card->cardPage);
    focus(question);
    m_card->buttonAdditionalItems->click();
    QCOMPARE(m_card->focusedNode().row(), headerRow.row() + 2);
    QCOMPARE(m_card->cardPanel->currentWidget(), m_card->cardFile);
    question = reopenedQuestion();
    QCOMPARE(question->body()->pages.count(), 2);
    QCOMPARE(question->body()->pages.at(0)->pageType(), PageType::SingleImage);
    QCOMPARE(question->body()->pages.at(1)->pageType(), PageType::SingleFile);

    focus(question->body()->pages.at(0));
    QCOMPARE(mainSurface->paintType(), SurfacePaintType::SingleImage);
    QVERIFY(!m_card->buttonUndo->isEnabled());
    for (const QColor& color : {QColor(Qt::red), QColor(Qt::blue)}) {
        QGuiApplication::clipboard()->setImage(QImage::fromData(filledPng(8, 6, color)));
        m_card->captureIntoPage();
    }
    const auto storedColour = [&] {
        return QImage::fromData(storedContent(*question, 0)).pixel(2, 2);
    };
    QCOMPARE(storedColour(), qRgb(0, 0, 255));
    QVERIFY(m_card->buttonUndo->isEnabled());
    m_card->buttonUndo->click();
    QCOMPARE(storedColour(), qRgb(255, 0, 0));
    QVERIFY(m_card->buttonRedo->isEnabled());
    m_card->buttonRedo->click();
    QCOMPARE(storedColour(), qRgb(0, 0, 255));
    QVERIFY(!m_card->buttonRedo->isEnabled());
}

void TestQuestionBaseMode::loadFileIntoPage()
{
    Question* question = newQuestion();
    m_card->buttonAdditionalItems->click();
    const QString source = m_local->dir.filePath("sheet.pdf");
    writeFile(source, "%PDF sheet");
    m_local->prompts.fileNames << source;
    m_card->buttonLoadFile->click();
    QCOMPARE(m_local->settings.lastOpenFileItemPath(), source);
    question = reopenedQuestion();
    const auto* item = static_cast<const FileItem*>(question->body()->pages.at(0)->items.first());
    QCOMPARE(item->fileName(), QStringLiteral("sheet.pdf"));
    QCOMPARE(storedContent(*question, 0), QByteArray("%PDF sheet"));
}

QTEST_MAIN(TestQuestionBaseMode)
#include "tst_questionbasemode.moc"
