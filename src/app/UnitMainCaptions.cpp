// The main window's captions from the message table.
#include "UnitMain.h"

#include "MessageTable.h"
#include "ModeCard.h"
#include "StartCard.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>

QString TFormMain::BuildMainCaption(const QString& FileName)
{
    const quint32 version = GetVersion();
    const QString caption =
        QStringLiteral("Tessarin %1.%2").arg(version >> 16).arg(version & 0xFFFF);
    return FileName.isEmpty() ? caption : caption + QStringLiteral("   { %1 }").arg(FileName);
}

void SetMainCaptions(TFormMain& Form)
{
    Form.StatusPanelUser->setText(MessageText(msg::UserStatus, {Form.UserRec.Login}));

    Form.MenuFile->setTitle(MessageText(msg::MenuFile));
    Form.MenuTools->setTitle(MessageText(msg::MenuTools));
    Form.MenuMode->setTitle(MessageText(msg::MenuMode));

    const std::pair<QAction*, int> actions[] = {
        {Form.ActionNewProject, msg::NewExamProject},
        {Form.ActionOpen, msg::OpenExamProject},
        {Form.ActionNewDatabase, msg::NewQuestionBase},
        {Form.ActionOpenDatabase, msg::OpenQuestionBase},
        {Form.ActionReopenProjects, msg::Reopen},
        {Form.ActionReopenDatabases, msg::Reopen},
        {Form.ActionSave, msg::Save},
        {Form.ActionSaveAs, msg::SaveAs},
        {Form.ActionCloseProject, msg::Close},
        {Form.ActionExit, msg::Exit},
        {Form.ActionQuestionBases, msg::QuestionBases},
        {Form.ActionOptions, msg::Options},
        {Form.ActionWallet, msg::Wallet},
        {Form.ActionDesigner, msg::Designer},
        {Form.ActionExamManager, msg::ExamManager},
        {Form.ActionGroups, msg::Groups},
    };
    for (const auto& [action, row] : actions)
        action->setText(MessageText(row));

    for (int i = 0; i < Form.CardPanel->count(); ++i)
        static_cast<TModeCard*>(Form.CardPanel->widget(i))->SetCaptions();
}
