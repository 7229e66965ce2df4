/*
 * Keeps an exam in step across its database row, its project file in the cloud folder, its web
 * service entry and the in-memory list. Adding and replacing share one path: choose a file, load
 * and check it, upload its bytes, then announce the project. A failed step either raises an
 * exception built from a message row or shows a message, and the order of steps decides what
 * remains when a later one fails.
 */
#include "ExamPublisher.h"

#include "AppCursors.h"
#include "Errors.h"
#include "ExamTree.h"
#include "MessageTable.h"
#include "PageContent.h"
#include "Prompts.h"
#include "UnitDataModule.h"
#include "UnitTessarinCloud.h"
#include "UnitUploadExamManager.h"
#include "UnitWait.h"

#include <QFile>
#include <QFileInfo>

const QString TExamPublisher::ExamsFolder = QStringLiteral("TQ_EXAMS");

namespace {

constexpr qsizetype ExamPasswordLength = 8;

[[noreturn]] void RaiseMessage(int row)
{
    throw Exception(MessageText(row));
}

QString Flag(bool value)
{
    return value ? QStringLiteral("Y") : QStringLiteral("N");
}

// The progress window of one FTP transfer; the global refers to it while it
// lives.
class TTransferWindow
{
public:
    TTransferWindow() : fWindow(std::make_unique<TFormWait>()) { FormWait = fWindow.get(); }
    ~TTransferWindow() { FormWait = nullptr; }
    TTransferWindow(const TTransferWindow&) = delete;
    TTransferWindow& operator=(const TTransferWindow&) = delete;
    TFormWait* operator->() const { return fWindow.get(); }

private:
    std::unique_ptr<TFormWait> fWindow;
};

} // namespace

TExamPublisher::TLoadedProject::~TLoadedProject() = default;

// Builds the name from both ids: CID 3 and ID 41 give 3_41. Upload and removal share it; if they
// differed, RemoveExam would not find the stored file.
QString TExamPublisher::ExamFileName(const TUploadExam& exam)
{
    return QStringLiteral("%1_%2").arg(exam.CID).arg(exam.ID);
}

// Cancelling a prompt or failing the project check ends the method before anything is inserted.
// The row is inserted before the upload because the file name needs the new id.
void TExamPublisher::AddExam(qint64 UserID)
{
    TVorvelCloud::IsGoServiceAvailable();
    QString path;
    if (!ChooseProjectFile(path))
        return;
    // The name check below must see the server's current list.
    Refresh();
    const auto loaded = LoadProject(path);
    TExamTreeBase& project = *loaded->Project;
    if (!CheckUploadAble(project))
        return;

    qint64 newID = 0;
    {
        // The enclosing block closes this window before UploadProjectFile opens its own. With two
        // alive at once, the first one destroyed would null the global while the other is still
        // showing.
        TTransferWindow wait;
        if (UploadExamManager->GetExamByName(project.Name()))
            RaiseMessage(msg::ReadyExamNameExists);
        QString password;
        if (!AskExamPassword(password))
            return;
        TScreenCursorGuard busy(crBusy);
        if (!DataModuleMain->InsertIntoExam(UserID, password, project.Name(), 0, Flag(false),
                                            Flag(false), newID))
            RaiseMessage(msg::FailedOperation);
    }
    TScreenCursorGuard busy(crBusy);
    Refresh();
    // The row the insert made, found by its id.
    TUploadExam* exam = nullptr;
    for (const auto& listed : UploadExamManager->UploadExams)
        if (listed->ID == newID)
            exam = listed.get();
    if (!exam)
        RaiseMessage(msg::FailedOperation);
    // The web call receives only the project, so the listed exam has to be linked to it first.
    project.UploadExam = exam;
    exam->ExamGUID = GuidToText(project.GUID());

    // A project that never reached the FTP store could not be downloaded for
    // its report: such an exam is not announced to the web service.
    if (!UploadProjectFile(loaded->Bytes, *exam))
        RaiseMessage(msg::FailedOperation);
    QString reply;
    if (!TVorvelCloud::UploadExamToWebServer(qint32(UserID), project, reply))
        Prompts().ShowMessage(MessageText(msg::WebSyncError, {QStringLiteral("\r\n"), reply}));
}

// Keeps the row and its id, so ExamFileName gives the same name and the new bytes take the old
// file's place. The web entry is deleted and sent anew; a failure there is shown without stopping
// the remaining steps.
void TExamPublisher::ReplaceExam(qint64 UserID, TUploadExam& exam)
{
    TVorvelCloud::IsGoServiceAvailable();
    const qint32 participants = DataModuleMain->Get_Exam_ExaminersCount(exam.ID);
    // A count of -1 stops with the connection message, 3 stops because the exam has participants,
    // and 0 lets the replacement go on.
    if (participants < 0) {
        Prompts().ShowMessage(MessageText(msg::CouldNotConnect));
        return;
    }
    if (participants > 0) {
        Prompts().ShowMessage(MessageText(msg::ExamHasParticipants));
        return;
    }
    if (Prompts().Question(MessageText(msg::ConfirmReplaceExam), TPrompts::Buttons::YesNo) !=
        TPrompts::Answer::Yes)
        return;
    QString path;
    if (!ChooseProjectFile(path))
        return;
    const auto loaded = LoadProject(path);
    TExamTreeBase& project = *loaded->Project;
    if (!CheckUploadAble(project))
        return;

    TScreenCursorGuard busy(crBusy);
    // The upload replaces the old file safely, so an exam whose earlier
    // upload failed is repaired here too.
    if (!UploadProjectFile(loaded->Bytes, exam)) {
        HideExamCard();
        RaiseMessage(msg::FailedOperation);
    }
    QString reply;
    if (!TVorvelCloud::DeleteExamFromWebServer(qint32(UserID), exam.ID, reply))
        Prompts().ShowMessage(MessageText(msg::WebDeleteOldFailed) + reply);
    project.UploadExam = &exam;
    if (!TVorvelCloud::UploadExamToWebServer(qint32(UserID), project, reply))
        Prompts().ShowMessage(MessageText(msg::WebUploadNewFailed) + reply);
    Refresh();
    HideExamCard();
}

// Deletes in the order service, row, file, each step starting only after the one before has
// succeeded. A refusal by the service leaves row and file untouched.
void TExamPublisher::RemoveExam(qint64 UserID, const TUploadExam& exam)
{
    TVorvelCloud::IsGoServiceAvailable();
    if (Prompts().Question(MessageText(msg::DeleteUploadedExam), TPrompts::Buttons::YesNo) !=
        TPrompts::Answer::Yes)
        return;
    // The destructor hides the card on every exit after the confirmation, exceptions included.
    // Declared before the cursor guard, it runs after that guard is gone.
    struct THideAtEnd
    {
        TExamPublisher& Publisher;
        ~THideAtEnd() { Publisher.HideExamCard(); }
    } hideAtEnd{*this};
    TScreenCursorGuard busy(crBusy);
    const qint64 ID = exam.ID;
    const QString fileName = ExamFileName(exam);
    QString reply;
    if (!TVorvelCloud::DeleteExamFromWebServer(qint32(UserID), ID, reply)) {
        Prompts().ShowMessage(MessageText(msg::WebSyncError, {QStringLiteral("\r\n"), reply}));
        return;
    }
    if (!DataModuleMain->DeleteFromExam(ID))
        RaiseMessage(msg::FailedOperation);
    if (!TVorvelCloud::DeleteCloudFile(ExamsFolder, fileName))
        RaiseMessage(msg::FailedOperation);
    Refresh();
}

// True means that the row, the object and the service took the new state; false means that the
// service refused and Active was set back. A failed row update raises before exam is touched.
bool TExamPublisher::ChangeActive(qint64 UserID, TUploadExam& exam, bool active, bool autoResult,
                                  bool isFree)
{
    TScreenCursorGuard busy(crBusy);
    if (!DataModuleMain->UpdateActivateOfExam(Flag(autoResult), Flag(isFree), Flag(active),
                                              exam.ID))
        RaiseMessage(active ? msg::ActivateExamFailed : msg::DeactivateExamFailed);
    exam.Active = active;
    QString reply;
    if (TVorvelCloud::UpdateExamOnWebServer(qint32(UserID), exam, reply))
        return true;
    Prompts().ShowMessage(MessageText(msg::WebSyncError, {QStringLiteral("\r\n"), reply}));
    // Row, memory and tree must agree with the service again.
    DataModuleMain->UpdateActivateOfExam(Flag(autoResult), Flag(isFree), Flag(!active), exam.ID);
    // The earlier state is taken to be the opposite of active, so callers should pass a value that
    // differs from the current one.
    exam.Active = !active;
    return false;
}

bool TExamPublisher::ChooseProjectFile(QString& path)
{
    path = Prompts().OpenFileName(QString(), QString(),
                                  QStringLiteral("Tessarin Project File (*.tqproj)"));
    if (path.isEmpty())
        return false;
    if (!CurrentProject || CurrentProject->FileName != path || !CurrentProject->Changed)
        return true;
    switch (Prompts().Question(MessageText(msg::UploadChangedProject),
                               TPrompts::Buttons::YesNoCancel)) {
    // LoadProject reads from disk, so edits must be saved first to become part of the upload; with
    // No, the last saved state goes up.
    case TPrompts::Answer::Yes: {
        TScreenCursorGuard busy(crBusy);
        CurrentProject->SaveToFile(path);
        CurrentProject->Changed = false;
        return true;
    }
    case TPrompts::Answer::No:
        return true;
    default:
        return false;
    }
}

// Reads the file once and parses the same bytes that UploadProjectFile later sends, so what was
// checked is what gets stored.
std::unique_ptr<TExamPublisher::TLoadedProject> TExamPublisher::LoadProject(const QString& path)
{
    TScreenCursorGuard busy(crBusy);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2")
                             .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    auto loaded = std::make_unique<TLoadedProject>();
    loaded->Bytes = file.readAll();
    // readAll has no error result of its own; without this test a broken read would pass as a
    // shorter file.
    if (file.error() != QFileDevice::NoError)
        throw EFileError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    // A project of its own, not the designer's, keeping the file's GUID.
    loaded->Project = std::make_unique<TExamTreeBase>(false);
    loaded->Project->LoadFromStreamZip(loaded->Bytes);
    return loaded;
}

bool TExamPublisher::CheckUploadAble(const TExamTreeBase& project)
{
    const TExamUploadAbleError error = project.UploadAble();
    switch (error.State) {
    case eusOk:
        return true;
    case eusEmpty:
        Prompts().ShowMessage(MessageText(msg::ProjectNotReady));
        return false;
    case eusEmptySubject:
        Prompts().ShowMessage(
            MessageText(msg::SubjectContentEmpty, {error.SubjectName, error.SubjectIndex}));
        return false;
    case eusEmptyQuestion:
    case eusEmptyAnswer:
        Prompts().ShowMessage(MessageText(
            error.State == eusEmptyQuestion ? msg::QuestionContentEmpty : msg::QuestionAnswerEmpty,
            {error.SubjectName, error.SubjectIndex, error.QuestionName, error.QuestionIndex}));
        return false;
    }
    // Reached only by a state outside the cases above, which counts as not uploadable.
    return false;
}

// Repeats until the length fits or the user cancels: 7 or 9 characters bring the message and
// another prompt.
bool TExamPublisher::AskExamPassword(QString& password)
{
    // Any 8 characters, taken exactly as typed.
    while (Prompts().InputQuery(MessageText(msg::ExamPassword), MessageText(msg::EnterExamPassword),
                                password)) {
        if (password.size() == ExamPasswordLength)
            return true;
        Prompts().ShowMessage(MessageText(msg::ExamPasswordLength));
    }
    return false;
}

bool TExamPublisher::UploadProjectFile(const QByteArray& bytes, const TUploadExam& exam)
{
    TTransferWindow wait;
    wait->CompactProgress(MessageText(msg::UploadingReadyExam),
                          MessageText(msg::ExamBeingUploaded, {exam.Exam, exam.ExKey}));
    return TVorvelCloud::UploadStream(bytes, ExamsFolder, ExamFileName(exam));
}
