/*
 * Builds a fixed-size dialog that collects a name, a folder and a numbering choice, and accepts
 * them once the name can serve as a file name and the folder is not empty. The constructor builds
 * the widgets first, because the connections and the start folder need them. The OK button and
 * Enter in the folder edit lead to the same check, which either warns and focuses the field
 * concerned or closes the dialog as accepted. The results are read straight from the widgets, with
 * no separate copy. The English texts set while building can be replaced later by a registered
 * function that reads the message table.
 */
#include "NewExamProjectDialog.h"

#include "GuardedCall.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "widgets/FieldNavigation.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/WidgetParts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Reaches into the widgets without testing them, so the form must have been through
// buildComponents().
void setNewExamProjectCaptions(NewExamProjectDialog& form)
{
    form.setWindowTitle(messageText(msg::NewExamProject));
    form.labelTitle->setText(messageText(msg::YourNewExamProject));
    form.labelEnterExamName->setText(messageText(msg::EnterNewExamName));
    form.labelLocation->setText(messageText(msg::SelectFolder));
    form.buttonSelectLocation->setToolTip(messageText(msg::TipSelectFolder));
    form.buttonOk->setText(messageText(msg::Ok));
    form.buttonCancel->setText(messageText(msg::Cancel));
    // The order of the two captions matters: general numbering comes first and goes with the
    // unchecked switch, as in buildComponents().
    form.toggleSwitchSubjectInternalNumbering->setCaptions(
        messageText(msg::GeneralNumbering), messageText(msg::SubjectInternalNumbering));
}

const CaptionSetterRegistration<NewExamProjectDialog>
    newExamProjectCaptions(TranslatedWindow::NewExamProject, &setNewExamProjectCaptions);

} // namespace

NewExamProjectDialog::NewExamProjectDialog()
{
    setObjectName(QStringLiteral("newExamProjectDialog"));
    setWindowTitle(QStringLiteral("New exam project"));
    buildComponents();
    connect(buttonSelectLocation, &QToolButton::clicked, this, [this] { selectLocation(); });
    // A click does not recolour the switch by itself here; the colour is refreshed after it, just
    // as buildComponents() does after setChecked().
    connect(toggleSwitchSubjectInternalNumbering, &ToggleSwitch::clicked,
            toggleSwitchSubjectInternalNumbering,
            [this] { toggleSwitchSubjectInternalNumbering->showStateColor(); });
    connect(buttonOk, &QPushButton::clicked, this, [this] { acceptIfComplete(); });
    // The folder edit is read-only but can still have the focus, and Enter in it works like OK.
    connect(editLocation, &QLineEdit::returnPressed, this, [this] { acceptIfComplete(); });
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    new FieldNavigation({editExamName, editLocation}, FieldNavigation::Arrows::Off, this);
    // The new project goes where the project dialogs start unless another
    // folder is chosen.
    editLocation->setText(projectDialogFolder());
}

void NewExamProjectDialog::buildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    labelTitle = new QLabel(QStringLiteral("YOUR NEW EXAM PROJECT"));
    QFont titleFont = labelTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 4);
    labelTitle->setFont(titleFont);
    shapeLine = new QFrame;
    shapeLine->setFrameShape(QFrame::HLine);

    labelEnterExamName = new QLabel(QStringLiteral("ENTER THE NEW EXAM NAME"));
    editExamName = new QLineEdit;
    editExamName->setObjectName(QStringLiteral("editExamName"));
    editExamName->setMaxLength(NameMaxLength);
    editExamName->setMinimumWidth(360);
    labelLocation = new QLabel(QStringLiteral("SELECT THE FOLDER"));
    editLocation = new QLineEdit;
    editLocation->setObjectName(QStringLiteral("editLocation"));
    // With typing ruled out, the text changes only through the start folder set in the constructor
    // and through selectLocation().
    editLocation->setReadOnly(true);
    buttonSelectLocation = new QToolButton;
    buttonSelectLocation->setText(QStringLiteral("..."));
    toggleSwitchSubjectInternalNumbering = new ToggleSwitch;
    toggleSwitchSubjectInternalNumbering->setChecked(true);
    toggleSwitchSubjectInternalNumbering->setCaptions(QStringLiteral("General numbering"),
                                                      QStringLiteral("Subject internal numbering"));
    toggleSwitchSubjectInternalNumbering->showStateColor();

    auto* grid = new QGridLayout;
    grid->addWidget(labelEnterExamName, 0, 0, 1, 2);
    grid->addWidget(editExamName, 1, 0, 1, 2);
    grid->addWidget(labelLocation, 2, 0, 1, 2);
    grid->addWidget(editLocation, 3, 0);
    grid->addWidget(buttonSelectLocation, 3, 1);
    grid->addWidget(toggleSwitchSubjectInternalNumbering, 4, 0, 1, 2);

    buttonOk = new QPushButton(QStringLiteral("OK"));
    buttonCancel = new QPushButton(QStringLiteral("Cancel"));
    // Enter in the folder edit runs OK itself; no button is the default.
    for (QPushButton* button : {buttonOk, buttonCancel})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);

    // The widgets above were created without a parent. This layout belongs to the dialog, so
    // adding them and the nested layouts makes the dialog their owner.
    auto* form = new QVBoxLayout(this);
    // The dialog follows the layout's size hint, so it grows when translated captions are longer,
    // and the user cannot resize it.
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addWidget(labelTitle);
    form->addWidget(shapeLine);
    form->addLayout(grid);
    form->addLayout(buttons);
}

QString NewExamProjectDialog::examName() const
{
    // Trimming here makes a name of blanks count as empty in both the check and the result.
    return trimBlanks(editExamName->text());
}

QString NewExamProjectDialog::folder() const
{
    return editLocation->text();
}

bool NewExamProjectDialog::subjectInternalNumbering() const
{
    return toggleSwitchSubjectInternalNumbering->isChecked();
}

void NewExamProjectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    editExamName->setFocus();
}

void NewExamProjectDialog::selectLocation()
{
    // The label's present caption serves as the title, so it follows the language. A cancelled
    // choice comes back empty and leaves the old folder in place.
    const QString chosen = prompts().existingDirectory(labelLocation->text(), folder());
    if (!chosen.isEmpty())
        editLocation->setText(chosen);
}

// The name becomes the file's name in the chosen folder: it may not lead
// elsewhere.
bool NewExamProjectDialog::nameIsFileName() const
{
    const QString name = examName();
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// The name is checked before the folder, so one warning appears at a time. A blank name gives the
// "missing" message, while "a/b" or ".." gives the "not a file name" message.
void NewExamProjectDialog::acceptIfComplete()
{
    if (!nameIsFileName()) {
        prompts().showMessage(messageText(examName().isEmpty() ? msg::NewExamNameMissing
                                                               : msg::NewExamNameNotFileName),
                              Prompts::MessageKind::Warning);
        editExamName->setFocus();
        return;
    }
    if (folder().isEmpty()) {
        prompts().showMessage(messageText(msg::NewProjectFolderMissing),
                              Prompts::MessageKind::Warning);
        editLocation->setFocus();
        return;
    }
    buttonOk->setFocus();
    accept();
}
