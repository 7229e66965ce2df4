/*
 * Collects a group name and checks it before the caller writes it; nothing here changes the
 * server's data. The caller sets the mode, the ID and the old name first, then has the captions
 * applied, because setGroupCaptions() picks its texts by editMode(). OK runs confirm(), and
 * groupName() holds the checked name once the dialog has ended with Accepted.
 */
#include "GroupDialog.h"

#include "DataModule.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "widgets/WidgetParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int GroupNameMaxLength = 64;

void setGroupCaptions(GroupDialog& form)
{
    form.setWindowTitle(messageText(form.editMode() ? msg::EditGroup : msg::NewGroup));
    form.labelTitle->setText(
        messageText(form.editMode() ? msg::EditGroupName : msg::CreateNewGroup));
    form.buttonOk->setText(messageText(msg::Ok));
    form.buttonCancel->setText(messageText(msg::Cancel));
}

const CaptionSetterRegistration<GroupDialog> groupCaptions(TranslatedWindow::Group,
                                                           &setGroupCaptions);

} // namespace

GroupDialog::GroupDialog(qint64 userId) : m_userId(userId)
{
    setObjectName(QStringLiteral("groupDialog"));
    setWindowTitle(QStringLiteral("Group"));
    labelTitle = newTitleLabel(this, QStringLiteral("Group"));
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("edit"));
    edit->setMaxLength(GroupNameMaxLength);
    edit->setMinimumWidth(360);
    QHBoxLayout* buttons = newOkCancelRow(*this, buttonOk, buttonCancel);
    // Enter in the name does what OK does.
    buttonOk->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelTitle);
    layout->addWidget(edit);
    layout->addLayout(buttons);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The dialog follows its layout's size hint, so the edit's minimum width of 360 also decides
    // how wide the window is.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connectGuarded(buttonOk, &QPushButton::clicked, this, [this] { confirm(); });
}

void GroupDialog::setGroupName(const QString& value)
{
    m_groupName = value;
    edit->setText(value);
}

void GroupDialog::confirm()
{
    m_groupName = trimBlanks(edit->text());
    // A name of blanks only ends up empty here: the dialog stays open without a message, and no
    // server check is made.
    if (m_groupName.isEmpty()) {
        edit->setFocus();
        return;
    }
    // When editing, m_id goes along so that a group may keep its own name.
    const bool taken = m_editMode ? dataModule->checkGroupNameForUpdate(m_id, m_userId, m_groupName)
                                  : dataModule->checkGroupName(m_userId, m_groupName);
    if (taken) {
        prompts().showMessage(messageText(msg::GroupNameExists));
        edit->setFocus();
        return;
    }
    QDialog::accept();
}
