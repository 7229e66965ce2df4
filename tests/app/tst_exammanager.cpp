// The exam manager card against MariaDB, the FTP fixture and the web-service
// stand-in, driven offscreen with scripted prompts. Every scenario looks at
// the three places an uploaded exam lives in: its row of TQ_Exams, its file in
// the FTP store and the package the web service keeps.

#include "ExamManagerCard.h"
#include "ExamTree.h"
#include "LKCryptorEngine.h"
#include "MessageTable.h"
#include "PageContent.h"
#include "Prompts.h"
#include "ServiceEnv.h"
#include "TestDatabase.h"
#include "ToggleSwitch.h"
#include "UnitDataModule.h"
#include "UnitUploadExamManager.h"
#include "UnitWait.h"
#include "UploadExamsTree.h"
#include "WebServiceStandIn.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTreeView>
#include <QtTest>
#include <optional>

namespace {

const QString ExamsFolder = QStringLiteral("TQ_EXAMS");
const QString BasePath = QStringLiteral("exammanager");
// A base path whose exam folder refuses every upload.
const QString RefusingBasePath = QStringLiteral("exammanager-refusing");

enum TProjectKind
{
    pkReady,
    pkEmpty,
    pkEmptySubject,
    pkEmptyQuestion,
    pkEmptyAnswer
};

// One row of TQ_Exams as the test reads it.
struct TExamRow
{
    qint64 ID = 0;
    QString ExKey;
    QString Active;
    qint32 Duration = 0;
    QString AutoResult;
    QString IsFree;
};

// A choice question with the answer key (none when empty) and, when asked,
// one page.
TExamDocument* AddQuestion(TExamContainer& subject, const QString& name, bool withPage,
                           const QString& key)
{
    auto* question = subject.AddNew<TExamDocument>();
    question->SetName(name);
    question->SetQuestionType(qtChoice);
    question->SetAnswerType(atAlphabet);
    if (!key.isEmpty())
        question->SetAnswer(key);
    if (withPage)
        question->Body()->Pages.Add(std::make_unique<TPage>());
    return question;
}

} // namespace

Q_DECLARE_METATYPE(TProjectKind)
Q_DECLARE_METATYPE(TPrompts::Answer)

class TestExamManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void emptyAccountShowsTwoRoots();
    void captionsFollowTheLanguage();
    void publishStoresAllThreePlaces();
    void projectNotReady_data();
    void projectNotReady();
    void duplicateName_data();
    void duplicateName();
    void passwordMustHaveEightCharacters();
    void cancelEndsPublishing_data();
    void cancelEndsPublishing();
    void changedOpenProject_data();
    void changedOpenProject();
    void refusedFtpStoreStopsPublishing();
    void refusedWebUploadKeepsRowAndFile();
    void replace_data();
    void replace();
    void replaceRefusedWithParticipants();
    void replaceStopsWhenUploadFails();
    void remove_data();
    void remove();
    void removeRefusedByService();
    void activate_data();
    void activate();
    void activationRefusedByService();
    void deactivate_data();
    void deactivate();
    void durationIsWrittenAtOnce();
    void durationWriteFailureShowsStoredValue();
    void switchesChangeOnlyMemory();

private:
    void UseBasePath(const QString& basePath);
    QString WriteProject(const QString& name, TProjectKind kind = pkReady,
                         const QString& subject = QStringLiteral("Maths"));
    // Publishes a ready project through the card; the new row's ID.
    qint64 Publish(const QString& name, const QString& password = QStringLiteral("pass1234"));
    qint64 InsertExam(const QString& name, const QString& active, qint32 duration = 0);
    std::optional<TExamRow> Row(qint64 ID);
    std::optional<TExamRow> RowNamed(const QString& name);
    QString FtpPath(qint64 ID, const QString& basePath = BasePath) const;
    QByteArray FtpFile(qint64 ID) const;
    QStringList AccountFtpFiles(const QString& basePath = BasePath) const;
    qint64 PackageMainId(qint64 ID) const;
    int RequestCount(const QString& route) const;
    // Texts of the tree, roots and exams in display order.
    QStringList TreeTexts() const;
    void Focus(qint64 ID);
    static QByteArray FileBytes(const QString& path);

    std::unique_ptr<TTestDatabase> fDb;
    std::unique_ptr<TWebServiceStandIn> fService;
    QHash<QString, QString> fFtp;
    QTemporaryDir fFiles;

    qint64 fAccount = 0;
    std::unique_ptr<TDataModuleMain> fModule;
    std::unique_ptr<TUploadExamManager> fManager;
    std::unique_ptr<TScriptedPrompts> fPrompts;
    std::unique_ptr<TPromptsGuard> fPromptsGuard;
    std::unique_ptr<TCardExamManager> fCard;
};

void TestExamManager::initTestCase()
{
    fDb = std::make_unique<TTestDatabase>();
    if (!fDb->Problem().isEmpty())
        QFAIL(qPrintable(fDb->Problem()));
    fFtp = ReadServiceEnv(QStringLiteral("ftp"));
    if (fFtp.isEmpty())
        QFAIL("The FTP fixture did not run");
    fService = std::make_unique<TWebServiceStandIn>();
    if (!fService->Problem().isEmpty())
        QFAIL(qPrintable(fService->Problem()));
    const QString root = fFtp.value(QStringLiteral("FTP_ROOT"));
    QDir(root).mkpath(BasePath);
    QDir(root).mkpath(RefusingBasePath + QLatin1Char('/') + ExamsFolder);
    QFile marker(root + QLatin1Char('/') + RefusingBasePath + QLatin1Char('/') + ExamsFolder +
                 QStringLiteral("/.refuse-stor"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
}

void TestExamManager::init()
{
    fDb->InstallSettings();
    UseBasePath(BasePath);
    fModule = std::make_unique<TDataModuleMain>();
    DataModuleMain = fModule.get();
    fManager = std::make_unique<TUploadExamManager>();
    UploadExamManager = fManager.get();
    fPrompts = std::make_unique<TScriptedPrompts>();
    fPromptsGuard = std::make_unique<TPromptsGuard>(*fPrompts);
    fService->ResetBehaviour();
    fAccount = fDb->AddClient(TTestDatabase::UniqueName(QStringLiteral("em")));
    fCard = std::make_unique<TCardExamManager>(fAccount);
    fCard->resize(900, 600);
    fCard->show();
    fCard->Refresh();
}

void TestExamManager::cleanup()
{
    // Whatever happened, the cursor is the default one and no progress
    // window is left behind.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!FormWait);
    fCard.reset();
    fPromptsGuard.reset();
    fPrompts.reset();
    delete CurrentProject;
    CurrentProject = nullptr;
    UploadExamManager = nullptr;
    fManager.reset();
    DataModuleMain = nullptr;
    fModule.reset();
    TTestDatabase::RemoveSettings();
}

void TestExamManager::cleanupTestCase()
{
    fService.reset();
}

void TestExamManager::UseBasePath(const QString& basePath)
{
    auto set = [](const QString& key, TLKCryptorParamType type) -> TLKCryptorParam& {
        return SettingsEngine->Params.AddOrSetValue(key, std::make_unique<TLKCryptorParam>(type));
    };
    set(QStringLiteral("FTP_Host"), cptString).SetStringParam(fFtp.value("FTP_HOST"));
    set(QStringLiteral("FTP_Port"), cptUInt16).SetUInt16Param(fFtp.value("FTP_PORT").toUShort());
    set(QStringLiteral("FTP_Username"), cptString).SetStringParam(fFtp.value("FTP_USER"));
    set(QStringLiteral("FTP_Password"), cptString).SetStringParam(fFtp.value("FTP_PASSWORD"));
    set(QStringLiteral("Ftp_Path"), cptString).SetStringParam(basePath);
}

QString TestExamManager::WriteProject(const QString& name, TProjectKind kind,
                                      const QString& subjectName)
{
    TExamTreeBase project(true);
    project.SetName(name);
    if (kind != pkEmpty) {
        auto* subject = project.AddNew<TExamContainer>();
        subject->SetName(subjectName);
        if (kind != pkEmptySubject)
            AddQuestion(*subject, QStringLiteral("1"), true, QStringLiteral("A    "));
        if (kind == pkEmptyQuestion)
            AddQuestion(*subject, QStringLiteral("2"), false, QStringLiteral(" B   "));
        if (kind == pkEmptyAnswer)
            AddQuestion(*subject, QStringLiteral("2"), true, QString());
    }
    const QString path =
        fFiles.filePath(TTestDatabase::UniqueName(QStringLiteral("p")) + QStringLiteral(".tqproj"));
    project.SaveToFile(path);
    return path;
}

qint64 TestExamManager::Publish(const QString& name, const QString& password)
{
    fPrompts->FileNames << WriteProject(name);
    fPrompts->Inputs << password;
    fCard->ActionAddExamToUpload->trigger();
    const auto row = RowNamed(name);
    if (!row || !fPrompts->Messages.isEmpty())
        qWarning() << "publishing failed:" << fPrompts->Messages;
    fPrompts->Messages.clear();
    return row ? row->ID : 0;
}

qint64 TestExamManager::InsertExam(const QString& name, const QString& active, qint32 duration)
{
    const qint64 ID = fDb->Exec(
        QStringLiteral("insert into TQ_Exams(CID, ExKey, Exam, Duration, AutoResult, Active, "
                       "IsFree) values (:cid, 'key45678', :name, :duration, 'N', :active, 'N')"),
        {{QStringLiteral(":cid"), fAccount},
         {QStringLiteral(":name"), name},
         {QStringLiteral(":duration"), duration},
         {QStringLiteral(":active"), active}});
    fCard->Refresh();
    return ID;
}

std::optional<TExamRow> TestExamManager::Row(qint64 ID)
{
    QSqlQuery query(fDb->Admin());
    query.prepare(QStringLiteral("select ID, ExKey, Active, Duration, AutoResult, IsFree "
                                 "from TQ_Exams where ID = :id"));
    query.bindValue(QStringLiteral(":id"), ID);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return TExamRow{query.value(0).toLongLong(), query.value(1).toString(),
                    query.value(2).toString(),   query.value(3).toInt(),
                    query.value(4).toString(),   query.value(5).toString()};
}

std::optional<TExamRow> TestExamManager::RowNamed(const QString& name)
{
    const QVariant ID = fDb->Scalar(
        QStringLiteral("select ID from TQ_Exams where CID = :cid and BINARY Exam = :name"),
        {{QStringLiteral(":cid"), fAccount}, {QStringLiteral(":name"), name}});
    return ID.isValid() ? Row(ID.toLongLong()) : std::nullopt;
}

QString TestExamManager::FtpPath(qint64 ID, const QString& basePath) const
{
    return QStringLiteral("%1/%2/%3/%4_%5")
        .arg(fFtp.value(QStringLiteral("FTP_ROOT")), basePath, ExamsFolder)
        .arg(fAccount)
        .arg(ID);
}

QByteArray TestExamManager::FtpFile(qint64 ID) const
{
    return FileBytes(FtpPath(ID));
}

QStringList TestExamManager::AccountFtpFiles(const QString& basePath) const
{
    const QDir folder(fFtp.value(QStringLiteral("FTP_ROOT")) + QLatin1Char('/') + basePath +
                      QLatin1Char('/') + ExamsFolder);
    return folder.entryList({QStringLiteral("%1_*").arg(fAccount)}, QDir::Files | QDir::Hidden);
}

qint64 TestExamManager::PackageMainId(qint64 ID) const
{
    const QByteArray json = fService->Stored(QStringLiteral("%1.exam.json").arg(ID));
    return json.isEmpty() ? 0
                          : QJsonDocument::fromJson(json)
                                .object()
                                .value(QStringLiteral("main_id"))
                                .toInteger();
}

int TestExamManager::RequestCount(const QString& route) const
{
    int count = 0;
    for (const QJsonObject& request : fService->Requests())
        if (request.value(QStringLiteral("route")).toString() == route)
            ++count;
    return count;
}

QStringList TestExamManager::TreeTexts() const
{
    const QAbstractItemModel& model = *fCard->VST_UploadExams->model();
    QStringList texts;
    for (int root = 0; root < model.rowCount(); ++root) {
        const QModelIndex rootIndex = model.index(root, 0);
        texts << rootIndex.data().toString();
        for (int row = 0; row < model.rowCount(rootIndex); ++row)
            texts << QStringLiteral("  ") + model.index(row, 0, rootIndex).data().toString();
    }
    return texts;
}

void TestExamManager::Focus(qint64 ID)
{
    const QModelIndex node = fCard->UploadExamsModel->FindUploadExamNode(ID);
    QVERIFY(node.isValid());
    fCard->VST_UploadExams->setCurrentIndex(node);
}

QByteArray TestExamManager::FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- the tree -------------------------------------------------------------------

void TestExamManager::emptyAccountShowsTwoRoots()
{
    QCOMPARE(TreeTexts(),
             (QStringList{MessageText(msg::ActiveExams), MessageText(msg::NonActiveExams)}));
    fCard->VST_UploadExams->setCurrentIndex(fCard->UploadExamsModel->index(1, 0));
    QVERIFY(fCard->CardPanelExamManager->isHidden());

    // An exam row carries the image of its kind; a root has none.
    const qint64 active = InsertExam(QStringLiteral("Live"), QStringLiteral("Y"), 600);
    const qint64 resting = InsertExam(QStringLiteral("Resting"), QStringLiteral("N"));
    QCOMPARE(TreeTexts(),
             (QStringList{MessageText(msg::ActiveExams), "  Live { key45678 }",
                          MessageText(msg::NonActiveExams), "  Resting { key45678 }"}));
    auto image = [this](qint64 ID) {
        return fCard->UploadExamsModel->FindUploadExamNode(ID)
            .data(Qt::DecorationRole)
            .value<QIcon>()
            .cacheKey();
    };
    QCOMPARE(image(active), TUploadExamsModel::Images().at(1).cacheKey());
    QCOMPARE(image(resting), TUploadExamsModel::Images().at(0).cacheKey());
    QVERIFY(fCard->UploadExamsModel->index(0, 0).data(Qt::DecorationRole).isNull());

    Focus(active);
    QVERIFY(!fCard->CardPanelExamManager->isHidden());
    QCOMPARE(fCard->CardPanelExamManager->currentWidget(), fCard->CardActiveExams);
    QCOMPARE(fCard->cxTimeEditDurationOfActiveExam->time(), QTime(0, 10));
    fCard->VST_UploadExams->setCurrentIndex(fCard->UploadExamsModel->index(0, 0));
    QVERIFY(fCard->CardPanelExamManager->isHidden());
}

void TestExamManager::captionsFollowTheLanguage()
{
    SetLanguageIndex(int(TLanguage::Russian));
    fCard->SetCaptions();
    auto russian = [](int row) { return MessageText(row, TLanguage::Russian); };
    QCOMPARE(fCard->ButtonActivateExam->text(), russian(msg::ActivateExam));
    QCOMPARE(fCard->ButtonDoNonActive->text(), russian(msg::Deactivate));
    QCOMPARE(fCard->ToggleSwitchAutoResult->CaptionOn(), russian(msg::ShowResultAfterExam));
    QCOMPARE(fCard->ToggleSwitchAutoResult->CaptionOff(), russian(msg::HideResultAfterExam));
    QCOMPARE(fCard->ToggleSwitchIsFree->CaptionOn(), russian(msg::FreeExam));
    QCOMPARE(fCard->ToggleSwitchIsFree->CaptionOff(), russian(msg::PaidExam));
    QCOMPARE(TreeTexts(), (QStringList{russian(msg::ActiveExams), russian(msg::NonActiveExams)}));
    SetLanguageIndex(int(TLanguage::English));
}

// --- publishing -----------------------------------------------------------------

void TestExamManager::publishStoresAllThreePlaces()
{
    const QString path = WriteProject(QStringLiteral("Algebra"));
    fPrompts->FileNames << path;
    // Any eight characters, blanks included, exactly as typed.
    fPrompts->Inputs << QStringLiteral(" ab cd e");
    fCard->ActionAddExamToUpload->trigger();

    QCOMPARE(fPrompts->Messages, QStringList());
    QCOMPARE(fPrompts->InputsAsked,
             QStringList{MessageText(msg::ExamPassword) + QStringLiteral(": ") +
                         MessageText(msg::EnterExamPassword)});
    const auto row = RowNamed(QStringLiteral("Algebra"));
    QVERIFY(row);
    QCOMPARE(row->ExKey, QStringLiteral(" ab cd e"));
    QCOMPARE(row->Active, QStringLiteral("N"));
    QCOMPARE(row->Duration, 0);
    QCOMPARE(row->AutoResult, QStringLiteral("N"));
    QCOMPARE(FtpFile(row->ID), FileBytes(path));
    QCOMPARE(PackageMainId(row->ID), row->ID);
    QVERIFY(!fService->Stored(QStringLiteral("%1.zip").arg(row->ID)).isEmpty());
    QCOMPARE(TreeTexts(),
             (QStringList{MessageText(msg::ActiveExams), MessageText(msg::NonActiveExams),
                          QStringLiteral("  Algebra {  ab cd e }")}));
}

void TestExamManager::projectNotReady_data()
{
    QTest::addColumn<TProjectKind>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no subject") << pkEmpty << MessageText(msg::ProjectNotReady);
    QTest::newRow("subject without questions")
        << pkEmptySubject << MessageText(msg::SubjectContentEmpty, {"Maths", 1});
    QTest::newRow("question without pages")
        << pkEmptyQuestion << MessageText(msg::QuestionContentEmpty, {"Maths", 1, "2", 2});
    QTest::newRow("question without answer")
        << pkEmptyAnswer << MessageText(msg::QuestionAnswerEmpty, {"Maths", 1, "2", 2});
}

void TestExamManager::projectNotReady()
{
    QFETCH(TProjectKind, kind);
    QFETCH(QString, message);
    const int uploads = RequestCount(QStringLiteral("upload"));
    fPrompts->FileNames << WriteProject(QStringLiteral("Unready"), kind);
    fPrompts->Inputs << QStringLiteral("pass1234");
    fCard->ActionAddExamToUpload->trigger();

    QCOMPARE(fPrompts->Messages, QStringList{message});
    QVERIFY(fPrompts->InputsAsked.isEmpty());
    QVERIFY(!RowNamed(QStringLiteral("Unready")));
    QCOMPARE(AccountFtpFiles(), QStringList());
    QCOMPARE(RequestCount(QStringLiteral("upload")), uploads);
}

void TestExamManager::duplicateName_data()
{
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same name") << QStringLiteral("Geometry") << true;
    QTest::newRow("other letter case") << QStringLiteral("geometry") << false;
}

void TestExamManager::duplicateName()
{
    QFETCH(QString, published);
    QFETCH(bool, refused);
    const qint64 earlier = InsertExam(published, QStringLiteral("N"));
    fPrompts->FileNames << WriteProject(QStringLiteral("Geometry"));
    fPrompts->Inputs << QStringLiteral("pass1234");
    fCard->ActionAddExamToUpload->trigger();

    const auto row = RowNamed(QStringLiteral("Geometry"));
    QVERIFY(row);
    if (refused) {
        QCOMPARE(fPrompts->Messages, QStringList{MessageText(msg::ReadyExamNameExists)});
        QCOMPARE(row->ID, earlier);
        QVERIFY(fPrompts->InputsAsked.isEmpty());
        QCOMPARE(AccountFtpFiles(), QStringList());
        QCOMPARE(PackageMainId(earlier), 0);
        return;
    }
    QCOMPARE(fPrompts->Messages, QStringList());
    QVERIFY(row->ID != earlier);
    QCOMPARE(PackageMainId(row->ID), row->ID);
    QVERIFY(!FtpFile(row->ID).isEmpty());
}

void TestExamManager::passwordMustHaveEightCharacters()
{
    fPrompts->FileNames << WriteProject(QStringLiteral("Physics"));
    fPrompts->Inputs << QStringLiteral("1234567") << QStringLiteral("123456789")
                     << QStringLiteral("12345678");
    fCard->ActionAddExamToUpload->trigger();

    QCOMPARE(fPrompts->Messages, QStringList(2, MessageText(msg::ExamPasswordLength)));
    QCOMPARE(fPrompts->InputsAsked.size(), 3);
    const auto row = RowNamed(QStringLiteral("Physics"));
    QVERIFY(row);
    QCOMPARE(row->ExKey, QStringLiteral("12345678"));
    QCOMPARE(PackageMainId(row->ID), row->ID);
    QCOMPARE(AccountFtpFiles().size(), 1);
}

void TestExamManager::cancelEndsPublishing_data()
{
    QTest::addColumn<bool>("chooseFile");
    QTest::addColumn<bool>("changedProjectOpen");
    QTest::addColumn<int>("passwordsBeforeCancel");
    QTest::newRow("file dialog") << false << false << 0;
    QTest::newRow("unsaved changes question") << true << true << 0;
    QTest::newRow("password box") << true << false << 0;
    QTest::newRow("password box after a short one") << true << false << 1;
}

void TestExamManager::cancelEndsPublishing()
{
    QFETCH(bool, chooseFile);
    QFETCH(bool, changedProjectOpen);
    QFETCH(int, passwordsBeforeCancel);
    const QString path = WriteProject(QStringLiteral("Chemistry"));
    const QByteArray onDisk = FileBytes(path);
    if (chooseFile)
        fPrompts->FileNames << path;
    if (changedProjectOpen) {
        CurrentProject = new TExamTreeBase(true);
        CurrentProject->LoadFromFile(path);
        CurrentProject->FileName = path;
        CurrentProject->Changed = true;
        fPrompts->Answers << TPrompts::Answer::Cancel;
    }
    for (int i = 0; i < passwordsBeforeCancel; ++i)
        fPrompts->Inputs << QStringLiteral("short");
    fPrompts->Inputs << std::nullopt;
    const int uploads = RequestCount(QStringLiteral("upload"));
    fCard->ActionAddExamToUpload->trigger();

    QCOMPARE(fPrompts->Messages,
             QStringList(passwordsBeforeCancel, MessageText(msg::ExamPasswordLength)));
    QVERIFY(!RowNamed(QStringLiteral("Chemistry")));
    QCOMPARE(AccountFtpFiles(), QStringList());
    QCOMPARE(RequestCount(QStringLiteral("upload")), uploads);
    QCOMPARE(FileBytes(path), onDisk);
}

void TestExamManager::changedOpenProject_data()
{
    QTest::addColumn<TPrompts::Answer>("answer");
    QTest::addColumn<bool>("savedFirst");
    QTest::newRow("save, then publish") << TPrompts::Answer::Yes << true;
    QTest::newRow("publish the file as it is") << TPrompts::Answer::No << false;
}

void TestExamManager::changedOpenProject()
{
    QFETCH(TPrompts::Answer, answer);
    QFETCH(bool, savedFirst);
    const QString path = WriteProject(QStringLiteral("Biology"));
    const QByteArray onDisk = FileBytes(path);
    CurrentProject = new TExamTreeBase(true);
    CurrentProject->LoadFromFile(path);
    CurrentProject->FileName = path;
    // An edit not saved yet: a second subject.
    auto* subject = CurrentProject->AddNew<TExamContainer>();
    subject->SetName(QStringLiteral("Zoology"));
    AddQuestion(*subject, QStringLiteral("1"), true, QStringLiteral("C    "));
    CurrentProject->Changed = true;

    fPrompts->FileNames << path;
    fPrompts->Answers << answer;
    fPrompts->Inputs << QStringLiteral("pass1234");
    fCard->ActionAddExamToUpload->trigger();

    QCOMPARE(fPrompts->QuestionsAsked, QStringList{MessageText(msg::UploadChangedProject)});
    QCOMPARE(fPrompts->Messages, QStringList());
    QCOMPARE(CurrentProject->Changed, !savedFirst);
    QCOMPARE(FileBytes(path) != onDisk, savedFirst);
    const auto row = RowNamed(QStringLiteral("Biology"));
    QVERIFY(row);
    QCOMPARE(FtpFile(row->ID), FileBytes(path));
    QCOMPARE(fService->Stored(QStringLiteral("%1.exam.json").arg(row->ID)).contains("Zoology"),
             savedFirst);
}

void TestExamManager::refusedFtpStoreStopsPublishing()
{
    UseBasePath(RefusingBasePath);
    const int uploads = RequestCount(QStringLiteral("upload"));
    fPrompts->FileNames << WriteProject(QStringLiteral("History"));
    fPrompts->Inputs << QStringLiteral("pass1234");
    fCard->ActionAddExamToUpload->trigger();

    QCOMPARE(fPrompts->Messages, QStringList{MessageText(msg::FailedOperation)});
    const auto row = RowNamed(QStringLiteral("History"));
    QVERIFY(row);
    QCOMPARE(row->Active, QStringLiteral("N"));
    QCOMPARE(AccountFtpFiles(RefusingBasePath), QStringList());
    QCOMPARE(RequestCount(QStringLiteral("upload")), uploads);
    QCOMPARE(PackageMainId(row->ID), 0);
    QCOMPARE(TreeTexts().last(), QStringLiteral("  History { pass1234 }"));
}

void TestExamManager::refusedWebUploadKeepsRowAndFile()
{
    fService->SetBehaviour(QStringLiteral("upload"), {{QStringLiteral("drop"), true}});
    const QString path = WriteProject(QStringLiteral("Music"));
    fPrompts->FileNames << path;
    fPrompts->Inputs << QStringLiteral("pass1234");
    fCard->ActionAddExamToUpload->trigger();

    QCOMPARE(fPrompts->Messages.size(), 1);
    const QString shown = fPrompts->Messages.first();
    QVERIFY2(shown.startsWith(MessageText(msg::WebSyncError, {"\r\n", ""})), qPrintable(shown));
    QVERIFY2(shown.contains(MessageText(msg::WebUploadCritical)), qPrintable(shown));
    const auto row = RowNamed(QStringLiteral("Music"));
    QVERIFY(row);
    QCOMPARE(row->Active, QStringLiteral("N"));
    QCOMPARE(FtpFile(row->ID), FileBytes(path));
    QCOMPARE(PackageMainId(row->ID), 0);
    QCOMPARE(TreeTexts().last(), QStringLiteral("  Music { pass1234 }"));
}

// --- replacing ------------------------------------------------------------------

void TestExamManager::replace_data()
{
    QTest::addColumn<bool>("ftpFileMissing");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("replaced") << false << true;
    QTest::newRow("FTP file missing") << true << true;
    QTest::newRow("not confirmed") << false << false;
}

void TestExamManager::replace()
{
    QFETCH(bool, ftpFileMissing);
    QFETCH(bool, confirmed);
    const qint64 ID = Publish(QStringLiteral("Literature"));
    QVERIFY(ID);
    DataModuleMain->UpdateDuartionOfExam(900, ID);
    fCard->Refresh();
    const QByteArray oldFile = FtpFile(ID);
    if (ftpFileMissing)
        QVERIFY(QFile::remove(FtpPath(ID)));
    const auto before = Row(ID);
    const QStringList tree = TreeTexts();
    Focus(ID);

    const QString path =
        WriteProject(QStringLiteral("Literature"), pkReady, QStringLiteral("Poetry"));
    fPrompts->Answers << (confirmed ? TPrompts::Answer::Yes : TPrompts::Answer::No);
    fPrompts->FileNames << path;
    const int deletes = RequestCount(QStringLiteral("delete"));
    fCard->ActionReplaceUploadExam->trigger();

    QCOMPARE(fPrompts->QuestionsAsked, QStringList{MessageText(msg::ConfirmReplaceExam)});
    QCOMPARE(fPrompts->Messages, QStringList());
    const auto after = Row(ID);
    QVERIFY(after);
    QCOMPARE(after->ExKey, before->ExKey);
    QCOMPARE(after->Duration, 900);
    QCOMPARE(TreeTexts(), tree);
    const QByteArray package = fService->Stored(QStringLiteral("%1.exam.json").arg(ID));
    if (!confirmed) {
        QCOMPARE(fPrompts->FileNames.size(), 1); // no file was asked for
        QCOMPARE(FtpFile(ID), ftpFileMissing ? QByteArray() : oldFile);
        QVERIFY(!package.contains("Poetry"));
        QVERIFY(!fCard->CardPanelExamManager->isHidden());
        return;
    }
    QCOMPARE(FtpFile(ID), FileBytes(path));
    QCOMPARE(RequestCount(QStringLiteral("delete")), deletes + 1);
    QCOMPARE(PackageMainId(ID), ID);
    QVERIFY(package.contains("Poetry"));
    QVERIFY(package.contains("\"duration\":900"));
    QVERIFY(fCard->CardPanelExamManager->isHidden());
}

void TestExamManager::replaceRefusedWithParticipants()
{
    const qint64 ID = Publish(QStringLiteral("Geography"));
    fDb->Exec(QStringLiteral("insert into TQ_Examiners(CID, EID, SID, State) "
                             "values (:cid, :eid, 0, 'a')"),
              {{QStringLiteral(":cid"), fAccount}, {QStringLiteral(":eid"), ID}});
    const QByteArray oldFile = FtpFile(ID);
    Focus(ID);
    fPrompts->Answers << TPrompts::Answer::Yes;
    fPrompts->FileNames << WriteProject(QStringLiteral("Geography"), pkReady,
                                        QStringLiteral("Rivers"));
    fCard->ActionReplaceUploadExam->trigger();

    QCOMPARE(fPrompts->Messages, QStringList{MessageText(msg::ExamHasParticipants)});
    QVERIFY(fPrompts->QuestionsAsked.isEmpty());
    QCOMPARE(fPrompts->FileNames.size(), 1);
    QCOMPARE(FtpFile(ID), oldFile);
    QVERIFY(!fService->Stored(QStringLiteral("%1.exam.json").arg(ID)).contains("Rivers"));
}

void TestExamManager::replaceStopsWhenUploadFails()
{
    const qint64 ID = Publish(QStringLiteral("Economics"));
    const QByteArray package = fService->Stored(QStringLiteral("%1.zip").arg(ID));
    UseBasePath(RefusingBasePath);
    Focus(ID);
    fPrompts->Answers << TPrompts::Answer::Yes;
    fPrompts->FileNames << WriteProject(QStringLiteral("Economics"), pkReady,
                                        QStringLiteral("Markets"));
    const int requests = fService->Requests().size();
    fCard->ActionReplaceUploadExam->trigger();

    QCOMPARE(fPrompts->Messages, QStringList{MessageText(msg::FailedOperation)});
    QCOMPARE(fService->Requests().size(), requests + 1); // the health check only
    QCOMPARE(fService->Stored(QStringLiteral("%1.zip").arg(ID)), package);
    QVERIFY(Row(ID));
    QVERIFY(fCard->CardPanelExamManager->isHidden());
}

// --- removing -------------------------------------------------------------------

void TestExamManager::remove_data()
{
    QTest::addColumn<bool>("uploadedToService");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("removed everywhere") << true << true;
    QTest::newRow("unknown to the service (404)") << false << true;
    QTest::newRow("not confirmed") << true << false;
}

void TestExamManager::remove()
{
    QFETCH(bool, uploadedToService);
    QFETCH(bool, confirmed);
    qint64 ID = 0;
    if (uploadedToService) {
        ID = Publish(QStringLiteral("Drawing"));
    } else {
        ID = InsertExam(QStringLiteral("Drawing"), QStringLiteral("N"));
        QDir().mkpath(QFileInfo(FtpPath(ID)).path());
        QFile file(FtpPath(ID));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("project");
    }
    Focus(ID);
    fPrompts->Answers << (confirmed ? TPrompts::Answer::Yes : TPrompts::Answer::No);
    fCard->ActionRemoveExamFromUpload->trigger();

    QCOMPARE(fPrompts->QuestionsAsked, QStringList{MessageText(msg::DeleteUploadedExam)});
    QCOMPARE(fPrompts->Messages, QStringList());
    const bool zipKept = !fService->Stored(QStringLiteral("%1.zip").arg(ID)).isEmpty();
    if (!confirmed) {
        QVERIFY(Row(ID));
        QCOMPARE(AccountFtpFiles().size(), 1);
        QVERIFY(zipKept);
        QCOMPARE(TreeTexts().size(), 3);
        return;
    }
    QVERIFY(!Row(ID));
    QCOMPARE(AccountFtpFiles(), QStringList());
    QVERIFY(!zipKept);
    QCOMPARE(TreeTexts(),
             (QStringList{MessageText(msg::ActiveExams), MessageText(msg::NonActiveExams)}));
    QVERIFY(fCard->CardPanelExamManager->isHidden());
}

void TestExamManager::removeRefusedByService()
{
    const qint64 ID = Publish(QStringLiteral("Dance"));
    fService->SetBehaviour(QStringLiteral("delete"), {{QStringLiteral("drop"), true}});
    Focus(ID);
    fPrompts->Answers << TPrompts::Answer::Yes;
    fCard->ActionRemoveExamFromUpload->trigger();

    QCOMPARE(fPrompts->Messages.size(), 1);
    QVERIFY2(fPrompts->Messages.first().startsWith(MessageText(msg::WebSyncError, {"\r\n", ""})),
             qPrintable(fPrompts->Messages.first()));
    QVERIFY(Row(ID));
    QCOMPARE(AccountFtpFiles().size(), 1);
    QVERIFY(!fService->Stored(QStringLiteral("%1.zip").arg(ID)).isEmpty());
    QVERIFY(fCard->CardPanelExamManager->isHidden());
}

// --- activating -----------------------------------------------------------------

void TestExamManager::activate_data()
{
    QTest::addColumn<qint32>("duration");
    QTest::addColumn<TPrompts::Answer>("answer");
    QTest::addColumn<bool>("activated");
    QTest::newRow("4:59 is too short") << 299 << TPrompts::Answer::Yes << false;
    QTest::newRow("5:00") << 300 << TPrompts::Answer::Yes << true;
    QTest::newRow("not confirmed") << 300 << TPrompts::Answer::No << false;
}

void TestExamManager::activate()
{
    QFETCH(qint32, duration);
    QFETCH(TPrompts::Answer, answer);
    QFETCH(bool, activated);
    const qint64 ID = Publish(QStringLiteral("Logic"));
    DataModuleMain->UpdateDuartionOfExam(duration, ID);
    fCard->Refresh();
    Focus(ID);
    QCOMPARE(fCard->CardPanelExamManager->currentWidget(), fCard->CardNonActiveExams);
    QTest::mouseClick(fCard->ToggleSwitchAutoResult, Qt::LeftButton);
    fPrompts->Answers << answer;
    const int updates = RequestCount(QStringLiteral("update"));
    fCard->ActionActivateExam->trigger();

    const auto row = Row(ID);
    QCOMPARE(row->Active, QString::fromLatin1(activated ? "Y" : "N"));
    QCOMPARE(RequestCount(QStringLiteral("update")), updates + (activated ? 1 : 0));
    if (duration < 300) {
        QCOMPARE(fPrompts->Messages, QStringList{MessageText(msg::ExamDurationTooShort)});
        QVERIFY(fPrompts->QuestionsAsked.isEmpty());
        return;
    }
    QCOMPARE(fPrompts->Messages, QStringList());
    QCOMPARE(fPrompts->QuestionsAsked, QStringList{MessageText(msg::ConfirmActivateExam)});
    if (!activated)
        return;
    QCOMPARE(row->AutoResult, QStringLiteral("Y"));
    QCOMPARE(row->IsFree, QStringLiteral("N"));
    QCOMPARE(fService->Stored(QStringLiteral("%1.settings.json").arg(ID)),
             QByteArray(R"({"duration":300,"auto_result":true,"active":true,"is_free":false})"));
    QCOMPARE(TreeTexts(), (QStringList{MessageText(msg::ActiveExams), "  Logic { pass1234 }",
                                       MessageText(msg::NonActiveExams)}));
    // The exam's node has the focus again and shows its card.
    QCOMPARE(fCard->FocusedExam()->ID, ID);
    QCOMPARE(fCard->CardPanelExamManager->currentWidget(), fCard->CardActiveExams);
    QCOMPARE(fCard->EditNameOfActiveExam->text(), QStringLiteral("Logic"));
}

void TestExamManager::activationRefusedByService()
{
    const qint64 ID = Publish(QStringLiteral("Rhetoric"));
    DataModuleMain->UpdateDuartionOfExam(600, ID);
    fCard->Refresh();
    Focus(ID);
    fService->SetBehaviour(QStringLiteral("update"), {{QStringLiteral("status"), 500}});
    fPrompts->Answers << TPrompts::Answer::Yes;
    fCard->ActionActivateExam->trigger();

    QCOMPARE(fPrompts->Messages.size(), 1);
    QVERIFY(fPrompts->Messages.first().startsWith(MessageText(msg::WebSyncError, {"\r\n", ""})));
    QCOMPARE(Row(ID)->Active, QStringLiteral("N"));
    QVERIFY(!fCard->FocusedExam()->Active);
    QCOMPARE(TreeTexts().last(), QStringLiteral("  Rhetoric { pass1234 }"));
}

void TestExamManager::deactivate_data()
{
    QTest::addColumn<TPrompts::Answer>("answer");
    QTest::addColumn<int>("serviceStatus");
    QTest::addColumn<QString>("active");
    QTest::newRow("deactivated") << TPrompts::Answer::Yes << 0 << QStringLiteral("N");
    QTest::newRow("not confirmed") << TPrompts::Answer::No << 0 << QStringLiteral("Y");
    QTest::newRow("refused by the service") << TPrompts::Answer::Yes << 500 << QStringLiteral("Y");
}

void TestExamManager::deactivate()
{
    QFETCH(TPrompts::Answer, answer);
    QFETCH(int, serviceStatus);
    QFETCH(QString, active);
    const qint64 ID = InsertExam(QStringLiteral("Ethics"), QStringLiteral("Y"), 1200);
    fDb->Exec(QStringLiteral("update TQ_Exams set IsFree = 'Y' where ID = :id"),
              {{QStringLiteral(":id"), ID}});
    fCard->Refresh();
    Focus(ID);
    if (serviceStatus)
        fService->SetBehaviour(QStringLiteral("update"),
                               {{QStringLiteral("status"), serviceStatus}});
    fPrompts->Answers << answer;
    fCard->ActionDeactivateExam->trigger();

    QCOMPARE(fPrompts->QuestionsAsked, QStringList{MessageText(msg::ConfirmDeactivateExam)});
    QCOMPARE(Row(ID)->Active, active);
    QCOMPARE(Row(ID)->IsFree, QStringLiteral("Y"));
    QCOMPARE(fCard->FocusedExam()->Active, active == QLatin1String("Y"));
    QCOMPARE(TreeTexts().indexOf("  Ethics { key45678 }"), active == QLatin1String("Y") ? 1 : 2);
    if (serviceStatus)
        QCOMPARE(fPrompts->Messages.size(), 1);
    else
        QCOMPARE(fPrompts->Messages, QStringList());
    if (answer == TPrompts::Answer::Yes && !serviceStatus)
        QCOMPARE(
            fService->Stored(QStringLiteral("%1.settings.json").arg(ID)),
            QByteArray(R"({"duration":1200,"auto_result":false,"active":false,"is_free":true})"));
}

// --- editing a not active exam ----------------------------------------------------

void TestExamManager::durationIsWrittenAtOnce()
{
    const qint64 ID = InsertExam(QStringLiteral("Latin"), QStringLiteral("N"), 299);
    Focus(ID);
    QCOMPARE(fCard->cxTimeEditDurationOfNonActiveExam->time().minute(), 4);
    QCOMPARE(Row(ID)->Duration, 299); // showing the card writes nothing
    fCard->cxTimeEditDurationOfNonActiveExam->setTime(QTime(1, 30));
    QCOMPARE(Row(ID)->Duration, 5400);
    QCOMPARE(fCard->FocusedExam()->Duration, 5400);
    QCOMPARE(fPrompts->Messages, QStringList());

    // An active exam's duration is not edited.
    const qint64 active = InsertExam(QStringLiteral("Greek"), QStringLiteral("Y"), 600);
    Focus(active);
    fCard->cxTimeEditDurationOfExamPropertiesEditValueChanged();
    QCOMPARE(Row(active)->Duration, 600);
    QVERIFY(fCard->cxTimeEditDurationOfActiveExam->isReadOnly());
}

void TestExamManager::durationWriteFailureShowsStoredValue()
{
    const qint64 ID = InsertExam(QStringLiteral("Hebrew"), QStringLiteral("N"), 600);
    const QString trigger = TTestDatabase::UniqueName(QStringLiteral("refuse_duration"));
    fDb->Exec(QStringLiteral("create trigger %1 before update on TQ_Exams for each row "
                             "if NEW.ID = %2 and NEW.Duration <> OLD.Duration then "
                             "signal sqlstate '45000' set message_text = 'refused'; end if")
                  .arg(trigger)
                  .arg(ID));
    Focus(ID);
    fCard->cxTimeEditDurationOfNonActiveExam->setTime(QTime(2, 0));
    fDb->Exec(QStringLiteral("drop trigger %1").arg(trigger));

    QCOMPARE(fPrompts->Messages, QStringList{MessageText(msg::FailedOperation)});
    QCOMPARE(Row(ID)->Duration, 600);
    QCOMPARE(fCard->FocusedExam()->Duration, 600);
    QCOMPARE(fCard->cxTimeEditDurationOfNonActiveExam->time(), QTime(0, 10));
}

void TestExamManager::switchesChangeOnlyMemory()
{
    const qint64 ID = InsertExam(QStringLiteral("Sanskrit"), QStringLiteral("N"), 600);
    Focus(ID);
    TToggleSwitch* free = fCard->ToggleSwitchIsFree;
    QVERIFY(!free->isChecked());
    QCOMPARE(free->Caption(), MessageText(msg::PaidExam));
    QTest::mouseClick(free, Qt::LeftButton);
    QVERIFY(free->isChecked());
    QCOMPARE(free->Caption(), MessageText(msg::FreeExam));
    QCOMPARE(free->Color(), QColor(Qt::white));
    QVERIFY(fCard->FocusedExam()->IsFree);
    QCOMPARE(Row(ID)->IsFree, QStringLiteral("N"));
    QTest::mouseClick(free, Qt::LeftButton);
    QVERIFY(!fCard->FocusedExam()->IsFree);
    QVERIFY(free->Color() != QColor(Qt::white));
}

QTEST_MAIN(TestExamManager)
#include "tst_exammanager.moc"
