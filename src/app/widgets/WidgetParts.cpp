/*
 * Builds the small widgets that cards and dialogs share, and works out shortcut keys and a start
 * folder for them. What is created here gets the owner, parent or dialog passed in as its Qt
 * parent, which deletes it; the button row's layout is the exception.
 */
#include "WidgetParts.h"

#include "ExamTree.h"
#include "Prompts.h"
#include "UserSettings.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

QAction* newToolAction(QWidget* owner, const QString& objectName, QStyle::StandardPixmap image,
                       const QString& designCaption)
{
    auto* action = new QAction(owner->style()->standardIcon(image), designCaption, owner);
    action->setObjectName(objectName);
    return action;
}

QLabel* newTitleLabel(QWidget* parent, const QString& designText)
{
    auto* label = new QLabel(designText, parent);
    // font() gives a copy, so the bold version has to be set on the label again.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QHBoxLayout* newOkCancelRow(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(&dialog);
    ok->setObjectName(QStringLiteral("buttonOk"));
    cancel = new QPushButton(&dialog);
    cancel->setObjectName(QStringLiteral("buttonCancel"));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Has no parent yet: the caller must add it to the dialog's layout, which then owns it. The
    // buttons already belong to the dialog.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The edit is also the timer's context, so the pending call is dropped if the edit is destroyed
// first.
void selectAllOfFocusedEdit(QLineEdit& edit)
{
    // After the event loop: the click that gave the focus places the cursor
    // once the focus event is done, which would undo a selection made now.
    QTimer::singleShot(0, &edit, &QLineEdit::selectAll);
}

QList<QKeySequence> standardKeysOr(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    return keys.isEmpty() ? QList<QKeySequence>{fallback} : keys;
}

QString projectDialogFolder()
{
    // Stays empty when no project is open or the open one has no file name yet; "/exams/a" would
    // give "/exams".
    const QString openProject = currentProject && !currentProject->fileName.isEmpty()
                                    ? QFileInfo(currentProject->fileName).absolutePath()
                                    : QString();
    return dialogStartFolder(
        {openProject, userSettings ? userSettings->lastProjectPath() : QString()});
}
