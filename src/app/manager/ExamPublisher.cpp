/*
 * Carries each change to an uploaded exam through the database row, the FTP file and the web
 * service, in an order that decides what is left behind when a step fails. An operation finds its
 * exam by row id in the shared list and works on a copy, because the refresh callback rebuilds
 * that list. Some failures raise an Exception and end the operation; others show a message and
 * either go on or return. The refresh and hideExamCard callbacks are called without a check, so
 * they must be set before exams are added, replaced or removed.
 */
#include "ExamPublisher.h"

#include "AppCursors.h"
#include "CloudClient.h"
#include "DataModule.h"
#include "Errors.h"
#include "ExamTree.h"
#include "MessageTable.h"
#include "PageContent.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "UploadExamManager.h"
#include "widgets/WidgetParts.h"

#include <QFile>
#include <QFileInfo>

// Upload, delete and the missing-file check share this folder name. Changing it would put the
// files already stored out of reach.
const QString ExamPublisher::ExamsFolder = QStringLiteral("TQ_EXAMS");

namespace {

// Compared with QString::size(), which counts UTF-16 units.
constexpr qsizetype ExamPasswordLength = 8;

// Marked noreturn so that callers can use a checked pointer or result straight after the call, as
// listedExam does.
[[noreturn]] void raiseMessage(int row)
{
    throw Exception(messageText(row));
}

// The exam row takes its flags as text: true is written as "Y", false as "N".
QString flag(bool value)
{
    return value ? QStringLiteral("Y") : QStringLiteral("N");
}

// The progress window of one FTP transfer; the global refers to it while it
// lives.
class TransferWindow
{
public:
    // Only one may live at a time: a nested one would clear formWait while the outer window is
    // still open.
    TransferWindow() : m_window(std::make_unique<ProgressWindow>()) { formWait = m_window.get(); }
    // The destructor body runs before m_window is destroyed, so formWait never points at a deleted
    // window.
    ~TransferWindow() { formWait = nullptr; }
    TransferWindow(const TransferWindow&) = delete;
    TransferWindow& operator=(const TransferWindow&) = delete;
    ProgressWindow* operator->() const { return m_window.get(); }

private:
    std::unique_ptr<ProgressWindow> m_window;
};

} // namespace

// Defined here because destroying the unique_ptr needs the complete ExamProject, which the header
// only declares.
ExamPublisher::LoadedProject::~LoadedProject() = default;

// An exam with cid 12 and id 345 is stored as "12_345". Replacing keeps both numbers, so the new
// file takes the old one's name, and removal finds it under the same name.
QString ExamPublisher::examFileName(const UploadExam& exam)
{
    return QStringLiteral("%1_%2").arg(exam.cid).arg(exam.id);
}

// Nothing is stored before the insert, so a cancelled dialog or a refused project simply returns.
// From the insert on the row exists: a failed upload raises but leaves the row, and replaceExam
// can give it a file later.
void ExamPublisher::addExam(qint64 userId)
{
    CloudClient::isGoServiceAvailable();
    QString path;
    if (!chooseProjectFile(path))
        return;
    // The name check below must see the server's current list.
    refresh();
    // The raw bytes go to the FTP store, while the project built from them serves the checks and
    // the web package.
    const auto loaded = loadProject(path);
    ExamProject& project = *loaded->project;
    if (!checkUploadAble(project))
        return;

    qint64 newID = 0;
    {
        // The scope closes this window before uploadProjectFile opens its own.
        TransferWindow wait;
        // The name comes from inside the project, so a renamed copy of a published file is still
        // refused.
        if (uploadExamManager->getExamByName(project.name()))
            raiseMessage(msg::ReadyExamNameExists);
        QString password;
        if (!askExamPassword(password))
            return;
        ScreenCursorGuard busy(crBusy);
        if (!dataModule->insertIntoExam(userId, password, project.name(), 0, flag(false),
                                        flag(false), newID))
            raiseMessage(msg::FailedOperation);
    }
    ScreenCursorGuard busy(crBusy);
    // Without this second reload the list would not hold the new row, and listedExam would raise.
    refresh();
    // The row the insert made, found by its id.
    UploadExam exam = listedExam(newID);
    // The project points at this local copy, which has to stay alive until uploadExamToWebServer
    // returns.
    exam.examGuid = guidToText(project.guid());
    project.uploadExam = &exam;

    // A project that never reached the FTP store could not be downloaded for
    // its report: such an exam is not announced to the web service.
    if (!uploadProjectFile(loaded->bytes, exam))
        raiseMessage(msg::FailedOperation);
    // A refusal by the service is only shown: the row and the stored file stay.
    QString reply;
    if (!CloudClient::uploadExamToWebServer(qint32(userId), project, reply))
        prompts().showMessage(messageText(msg::WebSyncError, {QStringLiteral("\r\n"), reply}));
}

void ExamPublisher::replaceExam(qint64 userId, qint64 examId)
{
    CloudClient::isGoServiceAvailable();
    UploadExam exam = listedExam(examId);
    const qint32 participants = dataModule->examExaminersCount(exam.id);
    // A negative count means the query failed. It must not pass for zero, which is the one value
    // that allows a replacement.
    if (participants < 0) {
        prompts().showMessage(messageText(msg::CouldNotConnect));
        return;
    }
    if (participants > 0) {
        prompts().showMessage(messageText(msg::ExamHasParticipants));
        return;
    }
    if (prompts().question(messageText(msg::ConfirmReplaceExam), Prompts::Buttons::YesNo) !=
        Prompts::Answer::Yes)
        return;
    QString path;
    if (!chooseProjectFile(path))
        return;
    const auto loaded = loadProject(path);
    ExamProject& project = *loaded->project;
    if (!checkUploadAble(project))
        return;

    ScreenCursorGuard busy(crBusy);
    // The upload replaces the old file safely, so an exam whose earlier
    // upload failed is repaired here too.
    if (!uploadProjectFile(loaded->bytes, exam)) {
        // The web service has not been touched yet, so its old package is still in place when this
        // raises.
        hideExamCard();
        raiseMessage(msg::FailedOperation);
    }
    QString reply;
    // A failed delete only warns, and the new package is sent all the same.
    if (!CloudClient::deleteExamFromWebServer(qint32(userId), exam.id, reply))
        prompts().showMessage(messageText(msg::WebDeleteOldFailed) + reply,
                              Prompts::MessageKind::Warning);
    project.uploadExam = &exam;
    if (!CloudClient::uploadExamToWebServer(qint32(userId), project, reply))
        prompts().showMessage(messageText(msg::WebUploadNewFailed) + reply,
                              Prompts::MessageKind::Error);
    refresh();
    hideExamCard();
}

// The service goes first: if it refuses, the row and the file are untouched and the removal can be
// tried again.
void ExamPublisher::removeExam(qint64 userId, qint64 examId)
{
    CloudClient::isGoServiceAvailable();
    const UploadExam exam = listedExam(examId);
    if (prompts().question(messageText(msg::DeleteUploadedExam), Prompts::Buttons::YesNo) !=
        Prompts::Answer::Yes)
        return;
    // Hides the card on every way out after the confirmation, exceptions included. Declared before
    // the cursor guard, it runs after the cursor is restored. The callback must not throw, as it
    // is called from a destructor.
    struct HideAtEnd
    {
        ExamPublisher& publisher;
        ~HideAtEnd() { publisher.hideExamCard(); }
    } hideAtEnd{*this};
    ScreenCursorGuard busy(crBusy);
    const qint64 id = exam.id;
    const QString fileName = examFileName(exam);
    QString reply;
    if (!CloudClient::deleteExamFromWebServer(qint32(userId), id, reply)) {
        prompts().showMessage(messageText(msg::WebSyncError, {QStringLiteral("\r\n"), reply}));
        return;
    }
    if (!dataModule->deleteFromExam(id))
        raiseMessage(msg::FailedOperation);
    // A project whose upload was refused when it was published never
    // reached the store: with row and package gone, the exam is removed.
    if (!CloudClient::deleteCloudFile(ExamsFolder, fileName) &&
        !CloudClient::cloudFileMissing(ExamsFolder, fileName))
        raiseMessage(msg::FailedOperation);
    refresh();
}

bool ExamPublisher::changeActive(qint64 userId, qint64 examId, bool active, bool autoResult,
                                 bool isFree)
{
    ScreenCursorGuard busy(crBusy);
    UploadExam exam = listedExam(examId);
    if (!dataModule->updateActivateOfExam(flag(autoResult), flag(isFree), flag(active), exam.id))
        raiseMessage(active ? msg::ActivateExamFailed : msg::DeactivateExamFailed);
    // The service is given this copy, so the new activity has to be set before the call.
    exam.active = active;
    QString reply;
    const bool announced = CloudClient::updateExamOnWebServer(qint32(userId), exam, reply);
    // Only the activity is turned back. When an activation is refused, the row gets "N" again,
    // while autoResult and isFree stay as passed in.
    if (!announced) {
        prompts().showMessage(messageText(msg::WebSyncError, {QStringLiteral("\r\n"), reply}));
        // Row, memory and tree must agree with the service again.
        dataModule->updateActivateOfExam(flag(autoResult), flag(isFree), flag(!active), exam.id);
    }
    // Looked up again because the list may have been rebuilt during the calls. A null result means
    // the exam is no longer listed and there is nothing to update.
    if (UploadExam* listed = uploadExamManager->examById(examId))
        listed->active = announced ? active : !active;
    return announced;
}

bool ExamPublisher::chooseProjectFile(QString& path)
{
    path = prompts().openFileName(QString(), projectDialogFolder(),
                                  QStringLiteral("Tessarin Project File (*.tqproj)"));
    if (path.isEmpty())
        return false;
    // The question is needed only when the chosen file is the open project and has unsaved
    // changes. Paths are compared as plain text.
    if (!currentProject || currentProject->fileName != path || !currentProject->changed)
        return true;
    switch (
        prompts().question(messageText(msg::UploadChangedProject), Prompts::Buttons::YesNoCancel)) {
    case Prompts::Answer::Yes: {
        ScreenCursorGuard busy(crBusy);
        currentProject->saveToFile(path);
        // Cleared after the save, so a save that throws leaves the project marked as changed.
        currentProject->changed = false;
        return true;
    }
    // Goes on with the file as it is on disk, without the unsaved edits.
    case Prompts::Answer::No:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<ExamPublisher::LoadedProject> ExamPublisher::loadProject(const QString& path)
{
    ScreenCursorGuard busy(crBusy);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    auto loaded = std::make_unique<LoadedProject>();
    loaded->bytes = file.readAll();
    // readAll can return part of a file after an error, so the error is checked before the bytes
    // are used.
    if (file.error() != QFileDevice::NoError)
        throw FileError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    // A project of its own, not the designer's, keeping the file's GUID.
    loaded->project = std::make_unique<ExamProject>(false);
    // Loaded from the bytes in memory, not from the file again, so the project that is checked and
    // the bytes that are uploaded cannot differ.
    loaded->project->loadFromStreamZip(loaded->bytes);
    return loaded;
}

bool ExamPublisher::checkUploadAble(const ExamProject& project)
{
    const UploadableError error = project.uploadAble();
    switch (error.state) {
    case UploadableState::Ok:
        return true;
    case UploadableState::Empty:
        prompts().showMessage(messageText(msg::ProjectNotReady));
        return false;
    case UploadableState::EmptySubject:
        prompts().showMessage(
            messageText(msg::SubjectContentEmpty, {error.subjectName, error.subjectIndex}));
        return false;
    case UploadableState::EmptyQuestion:
    case UploadableState::EmptyAnswer:
        prompts().showMessage(messageText(
            error.state == UploadableState::EmptyQuestion ? msg::QuestionContentEmpty
                                                          : msg::QuestionAnswerEmpty,
            {error.subjectName, error.subjectIndex, error.questionName, error.questionIndex}));
        return false;
    }
    // Reached only by a state outside the listed cases, which is refused. Leaving out a default
    // lets the compiler warn about a new state.
    return false;
}

bool ExamPublisher::askExamPassword(QString& password)
{
    // Any 8 characters, taken exactly as typed.
    while (prompts().inputQuery(messageText(msg::ExamPassword), messageText(msg::EnterExamPassword),
                                password)) {
        // With 7 or 9 characters the message appears and the loop asks again, passing back what
        // was typed.
        if (password.size() == ExamPasswordLength)
            return true;
        prompts().showMessage(messageText(msg::ExamPasswordLength));
    }
    return false;
}

UploadExam ExamPublisher::listedExam(qint64 examId)
{
    const UploadExam* listed = uploadExamManager->examById(examId);
    if (!listed)
        raiseMessage(msg::FailedOperation);
    return *listed;
}

bool ExamPublisher::uploadProjectFile(const QByteArray& bytes, const UploadExam& exam)
{
    // Lives until the upload has returned, on success and on failure alike.
    TransferWindow wait;
    wait->compactProgress(messageText(msg::UploadingReadyExam),
                          messageText(msg::ExamBeingUploaded, {exam.exam, exam.exKey}));
    return CloudClient::uploadStream(bytes, ExamsFolder, examFileName(exam));
}
