/*
 * Collects a student's initials, shows the access code and checks both against the server; the
 * caller writes the student after Accepted. Mode, IDs and old values must be set before the
 * captions are applied and the dialog is run, since the captions and checks depend on them.
 * confirm() takes both values from the edits, has valuesAreFree() test them, and reopens the main
 * window's student list if that closed it. In edit mode a new code can be requested, which enters
 * the edit and so passes through the same checks.
 */
#include "StudentDialog.h"

#include "DataModule.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "widgets/FieldNavigation.h"
#include "widgets/WidgetParts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int InitialsMaxLength = 64;
// confirm() reads the code back from the edit, and QLineEdit cuts longer text, so this limit must
// not be smaller than the length of the server's codes.
constexpr int WorkNumberMaxLength = 8;

void setStudentCaptions(StudentDialog& form)
{
    form.setWindowTitle(messageText(msg::Student));
    form.labelTitle->setText(messageText(form.editMode() ? msg::EditStudent : msg::CreateStudent));
    form.labelInitials->setText(messageText(msg::InitialsHint));
    form.buttonGenerateWorkNumber->setText(messageText(msg::GenerateAccessCode));
    form.buttonOk->setText(messageText(msg::Ok));
    form.buttonCancel->setText(messageText(msg::Cancel));
}

const CaptionSetterRegistration<StudentDialog> studentCaptions(TranslatedWindow::Student,
                                                               &setStudentCaptions);

} // namespace

StudentDialog::StudentDialog(qint64 userId, std::function<void(qint64 gid)> rebuildStudents)
    : m_userId(userId), m_rebuildStudents(std::move(rebuildStudents))
{
    setObjectName(QStringLiteral("studentDialog"));
    setWindowTitle(QStringLiteral("Student"));
    labelTitle = newTitleLabel(this, QStringLiteral("To create student or pupil"));
    labelInitials =
        new QLabel(QStringLiteral("Initials (e.g., surname, name, and father's name)"), this);
    editInitials = new QLineEdit(this);
    editInitials->setObjectName(QStringLiteral("editInitials"));
    editInitials->setMaxLength(InitialsMaxLength);
    editInitials->setMinimumWidth(420);
    // The access code is the server's: it is shown, never typed.
    editWorkNumber = new QLineEdit(this);
    editWorkNumber->setObjectName(QStringLiteral("editWorkNumber"));
    editWorkNumber->setMaxLength(WorkNumberMaxLength);
    editWorkNumber->setReadOnly(true);
    buttonGenerateWorkNumber = new QPushButton(QStringLiteral("Generate access code"), this);
    buttonGenerateWorkNumber->setObjectName(QStringLiteral("buttonGenerateWorkNumber"));
    QHBoxLayout* buttons = newOkCancelRow(*this, buttonOk, buttonCancel);
    // Push buttons in a QDialog are auto-default, so Enter in an edit could click one of them,
    // even the one that changes the access code.
    for (QPushButton* button : {buttonGenerateWorkNumber, buttonOk, buttonCancel})
        button->setAutoDefault(false);

    auto* code = new QHBoxLayout;
    code->addWidget(editWorkNumber, 1);
    code->addWidget(buttonGenerateWorkNumber);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelTitle);
    layout->addWidget(labelInitials);
    layout->addWidget(editInitials);
    layout->addLayout(code);
    layout->addLayout(buttons);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    new FieldNavigation({editInitials, editWorkNumber, buttonOk}, FieldNavigation::Arrows::Off,
                        this);
    connectGuarded(buttonOk, &QPushButton::clicked, this, [this] { confirm(); });
    connectGuarded(buttonGenerateWorkNumber, &QPushButton::clicked, this,
                   [this] { generateWorkNumber(); });
}

void StudentDialog::setInitials(const QString& value)
{
    m_initials = value;
    editInitials->setText(value);
}

void StudentDialog::setIdentity(const QString& value)
{
    m_identity = value;
    editWorkNumber->setText(value);
}

void StudentDialog::confirm()
{
    m_initials = trimBlanks(editInitials->text());
    // Read from the edit because generateWorkNumber() puts a new code only there; m_identity would
    // still hold the old one.
    m_identity = editWorkNumber->text();
    if (m_initials.isEmpty()) {
        editInitials->setFocus();
        return;
    }
    bool free = false;
    try {
        // The list is reopened on both ways out, before the exception goes on or the dialog
        // closes. A refused value leaves the dialog open with the focus on the field concerned.
        free = valuesAreFree();
    } catch (...) {
        keepStudentListOpen();
        throw;
    }
    keepStudentListOpen();
    if (free)
        QDialog::accept();
}

bool StudentDialog::valuesAreFree()
{
    // The initials are compared within the group m_gid, the code across the account's groups. In
    // edit mode m_id goes along so that the student's own values do not count as taken.
    const bool initialsTaken =
        m_editMode ? dataModule->checkStudentForUpdateInitials(m_id, m_gid, m_initials)
                   : dataModule->checkStudentInitials(m_gid, m_initials);
    if (initialsTaken) {
        prompts().showMessage(messageText(msg::AlreadyExistsInGroup));
        editInitials->setFocus();
        return false;
    }
    // Filled by the check; the group's name goes into the message, as the student holding the code
    // may be in another group.
    qint64 holderGid = 0;
    QString holderGroup;
    const bool identityTaken =
        m_editMode ? dataModule->checkStudentForUpdateIdentity(m_id, m_userId, m_identity,
                                                               holderGid, holderGroup)
                   : dataModule->checkStudentIdentity(m_userId, m_identity, holderGid, holderGroup);
    if (identityTaken) {
        prompts().showMessage(messageText(msg::WorkNumberExistsInGroup, {m_identity, holderGroup}));
        editWorkNumber->setFocus();
        return false;
    }
    return true;
}

// The checks close the connection; a student list that went with it is
// read again so that the main window's grid never stands empty.
void StudentDialog::keepStudentListOpen()
{
    // Does nothing while the query is still open, which spares a second read and keeps the grid's
    // current row.
    if (m_rebuildStudents && dataModule->studentsQuery && !dataModule->studentsQuery->active())
        m_rebuildStudents(m_gid);
}

void StudentDialog::generateWorkNumber()
{
    // A new student receives the code the server makes when it is inserted.
    if (!m_editMode)
        return;
    // Asked first because the student's present code is about to be replaced.
    if (prompts().question(messageText(msg::ConfirmChangeAccessCode), Prompts::Buttons::YesNo) !=
        Prompts::Answer::Yes)
        return;
    QString error;
    const QString code = dataModule->generateInternalKeyForStudent(m_id, m_userId, error);
    // An empty code means failure: the edit keeps the old one, and the server's error is shown if
    // there is one.
    if (code.isEmpty()) {
        prompts().showMessage(error.isEmpty() ? messageText(msg::FailedOperation) : error,
                              Prompts::MessageKind::Error);
        return;
    }
    editWorkNumber->setText(code);
}
