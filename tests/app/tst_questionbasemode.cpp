// The question-base mode on real bases in a temporary folder, with scripted
// prompts, dialogs filled by the test and a fake viewer: creating, logging
// in, every structure edit read back from disk, drag and drop, folder files
// and their write-back, and the store's recovery texts.

#include "Attachments.h"
#include "ExamTree.h"
#include "ExamTreeModel.h"
#include "MessageTable.h"
#include "NameEdit.h"
#include "NewQuestionBaseDialog.h"
#include "Prompts.h"
#include "QuestionBaseCard.h"
#include "QuestionBaseLoginDialog.h"
#include "QuestionBaseStore.h"
#include "TestFiles.h"
#include "UserSettings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

const QString User = QStringLiteral("teacher");
const QString Password = QStringLiteral("Secret");

// Opens nothing: keeps what it was given, and changes it when told.
class FakeViewer : public AttachmentManager
{
public:
    bool openFileFromStream(const QByteArray& stream, const QString& fileName,
                            qint32 fileId) override
    {
        opened = stream;
        openedName = fileName;
        m_fileId = fileId;
        return willOpen;
    }
    // The viewer program saved content and ended.
    void edit(const QByteArray& content) { onFileChanged(this, openedName, content, m_fileId); }
    void cleanupAllFiles() override
    {
        if (!pendingEdit.isEmpty())
            edit(std::exchange(pendingEdit, QByteArray()));
    }
    static inline QList<FakeViewer*> made;
    bool willOpen = true;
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
    void recoveryMessage();

private:
    QString basePath() const { return m_dir->filePath(QStringLiteral("Library.tqqbf")); }
    void createBase();
    // Reopens the base from disk and gives its tree.
    QString reopenedTree();
    void focus(const ExamNode* node) { m_card->focusNode(m_card->findNodeOfObject(node)); }
    ExamNode* child(const ExamContainer& container, int index) const
    {
        return container.nodes.at(index);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserSettings> m_settings;
    ScriptedPrompts m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    std::unique_ptr<QuestionBaseCard> m_card;
    QString m_loginPassword;
};

void TestQuestionBaseMode::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->filePath("config"));
    m_settings = std::make_unique<UserSettings>();
    userSettings = m_settings.get();
    m_prompts = ScriptedPrompts();
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
    setLanguageIndex(0);
    FakeViewer::made.clear();
    attachmentManagerFactory = [] {
        auto viewer = std::make_unique<FakeViewer>();
        FakeViewer::made << viewer.get();
        return viewer;
    };
    m_card = std::make_unique<QuestionBaseCard>();
    m_card->machineText = [] { return QStringLiteral("board&cpu"); };
    m_loginPassword = Password;
    // The dialogs are filled as an organiser would, and OK is clicked; a
    // dialog that stays open is cancelled.
    m_card->runDialog = [this](QDialog& dialog) {
        if (auto* create = dynamic_cast<NewQuestionBaseDialog*>(&dialog)) {
            create->editBase->setText("Library");
            create->editPath->setText(m_dir->path());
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
    attachmentManagerFactory = nullptr;
    m_promptsGuard.reset();
    userSettings = nullptr;
    m_settings.reset();
}

void TestQuestionBaseMode::createBase()
{
    QVERIFY(m_card->createQuestionBase());
    QVERIFY(currentQuestionBase);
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
    QCOMPARE(m_prompts.messages, QStringList{messageText(msg::QuestionBaseCreated)});
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(currentQuestionBase));
    QCOMPARE(m_card->cardPanelDatabase->currentWidget(), m_card->cardDatabase);
    QCOMPARE(m_card->editRootName->text(), QStringLiteral("Library"));
    QCOMPARE(m_settings->currentBase(), basePath());
    QCOMPARE(reopenedTree(), QStringLiteral("Library"));
    QCOMPARE(m_card->openPath(), basePath());
    // Creating where the base exists is refused by the dialog: cancelled.
    m_prompts.clearMessages();
    QVERIFY(!m_card->createQuestionBase());
    QVERIFY(!currentQuestionBase);
    QVERIFY(m_prompts.messages.join(u'|').contains(QStringLiteral("exists already")));
}

void TestQuestionBaseMode::loginRefused()
{
    createBase();
    m_card->closeQuestionBase();
    m_prompts.clearMessages();
    m_loginPassword = QStringLiteral("secret");
    QVERIFY(!m_card->openQuestionBase(basePath()));
    QVERIFY(!currentQuestionBase);
    QCOMPARE(m_prompts.messages,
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
    m_prompts.clearMessages();
    QVERIFY(!m_card->openQuestionBase(basePath()));
    QVERIFY(!currentQuestionBase);
    QCOMPARE(m_prompts.messages.size(), 2); // both damaged, then the refusal
    QVERIFY(m_prompts.messages.last().startsWith(QStringLiteral("Verilənlər bazasını")));
    QVERIFY(m_prompts.messages.last().contains(QStringLiteral("damaged")));
    QVERIFY(!m_card->openQuestionBase(m_dir->filePath("missing.tqqbf")));
    QVERIFY(!QFile::exists(m_dir->filePath("missing.tqqbf")));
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
    QCOMPARE(m_card->cardPanelDatabase->currentWidget(), m_card->cardDBQuestion);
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
    m_prompts.answers << Prompts::Answer::No << Prompts::Answer::Yes;
    m_card->deleteFocused(); // No: nothing happens
    QCOMPARE(alpha->nodes.count(), 3);
    m_card->deleteFocused();
    QCOMPARE(m_prompts.questionsAsked, QStringList(2, messageText(msg::DeleteQuestion)));
    QVERIFY(!m_card->loadedQuestion());
    QCOMPARE(m_card->focusedNode(), m_card->findNodeOfObject(alpha));
    QCOMPARE(reopenedTree(), QStringLiteral("Science(Beta Alpha(q Inner))"));

    alpha = child(*currentQuestionBase, 1)->asContainer();
    focus(alpha);
    m_prompts.answers << Prompts::Answer::Yes;
    m_card->deleteFocused();
    QCOMPARE(m_prompts.questionsAsked.last(), messageText(msg::DeleteQuestionFolder));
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
    const QString source = m_dir->filePath("notes.txt");
    writeFile(source, "first version");
    m_prompts.fileNames << source;
    m_card->addFile();
    QCOMPARE(folder->files.count(), 1);
    QCOMPARE(m_settings->lastOpenFilePath(), source);
    QCOMPARE(reopenedTree(), QStringLiteral("Library(Folder[notes.txt])"));

    folder = child(*currentQuestionBase, 0)->asContainer();
    focus(folder);
    m_card->viewFile(0);
    FakeViewer* viewer = FakeViewer::made.last();
    QCOMPARE(viewer->opened, QByteArray("first version"));
    QCOMPARE(viewer->openedName, QStringLiteral("notes.txt"));
    viewer->edit("edited in the viewer");
    m_prompts.inputs << QStringLiteral("report");
    m_card->renameFile(0);
    QCOMPARE(m_prompts.inputsAsked.size(), 1);
    QCOMPARE(reopenedTree(), QStringLiteral("Library(Folder[report.txt])"));
    folder = child(*currentQuestionBase, 0)->asContainer();
    QCOMPARE(folder->files.first()->dataLoadFromBase(*currentQuestionBase->baseFileSystem),
             QByteArray("edited in the viewer"));

    // A viewer that cannot open the file.
    focus(folder);
    FakeViewer::made.last()->willOpen = false;
    m_prompts.clearMessages();
    m_card->viewFile(0);
    QCOMPARE(m_prompts.messages, QStringList{messageText(msg::ErrorOpeningFile)});

    m_prompts.answers << Prompts::Answer::Yes;
    m_card->deleteFile(0);
    QCOMPARE(m_prompts.questionsAsked.last(), messageText(msg::ConfirmDelete));
    QCOMPARE(reopenedTree(), QStringLiteral("Library(Folder)"));
}

// Closing the base while a viewer still has a changed file writes it back
// before the base's files close.
void TestQuestionBaseMode::writeBackWhenClosed()
{
    createBase();
    m_card->addFolder();
    const QString source = m_dir->filePath("plan.doc");
    writeFile(source, "plan");
    m_prompts.fileNames << source;
    m_card->addFile();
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
    const QString source = m_dir->filePath("huge.bin");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(ExamFile::MaxContentSize + 1)); // sparse
    file.close();
    m_prompts.clearMessages();
    m_prompts.fileNames << source;
    m_card->addFile();
    QCOMPARE(m_prompts.messages, QStringList{messageText(msg::RelatedFileTooLarge)});
    QVERIFY(child(*currentQuestionBase, 0)->asContainer()->files.isEmpty());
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
    m_prompts.clearMessages();
    QVERIFY(m_card->openQuestionBase(basePath()));
    QCOMPARE(m_prompts.messages,
             QStringList{QString::fromUtf16(QuestionBaseLayout::CopyRestoredText)});
    QCOMPARE(m_prompts.messageKinds,
             QList<Prompts::MessageKind>{Prompts::MessageKind::Information});
}

QTEST_MAIN(TestQuestionBaseMode)
#include "tst_questionbasemode.moc"
