/*
 * Shows the login window of a question base and accepts it when the typed user and password match
 * the base's header. showBase has to run before the user can press OK, because it supplies the
 * stored login that checkLogin compares with and the two flags that storeRemember reads
 * afterwards. storeRemember then writes the Remember choice back to the header if it has to
 * change. Captions come from the setter registered with the translation code, not from the
 * constructor.
 */
#include "QuestionBaseLoginDialog.h"

#include "MessageTable.h"
#include "Prompts.h"
#include "QuestionBaseStore.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "widgets/DialogForm.h"
#include "widgets/FieldNavigation.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

namespace {

constexpr int NameMaxLength = 32;

void setQuestionBaseLoginCaptions(QuestionBaseLoginDialog& form)
{
    form.setWindowTitle(messageText(msg::Login));
    form.labelOpenBase->setText(messageText(msg::OpenQuestionBaseTitle));
    form.labelBase->setText(messageText(msg::Database));
    form.labelUser->setText(messageText(msg::User));
    form.labelPassword->setText(messageText(msg::Password));
    form.buttonOk->setText(messageText(msg::Open));
    form.buttonCancel->setText(messageText(msg::Cancel));
    form.checkBoxRemember->setText(messageText(msg::Remember));
    form.labelClusterSize->setText(messageText(msg::ClusterSize));
    form.labelStructureMaxSize->setText(messageText(msg::JournalSize));
}

const CaptionSetterRegistration<QuestionBaseLoginDialog>
    questionBaseLoginCaptions(TranslatedWindow::QuestionBaseLogin, &setQuestionBaseLoginCaptions);

} // namespace

QuestionBaseLoginDialog::QuestionBaseLoginDialog(QWidget* parent) : QDialog(parent)
{
    buildComponents();
    makeEyeButton(*buttonSeePassword, *editPassword);
    // Enter in the password is the default button's.
    new FieldNavigation({editUser, editPassword}, FieldNavigation::Arrows::On, this);
    // OK leads to checkLogin and not straight to accept, so a wrong login leaves the window open.
    connect(buttonOk, &QPushButton::clicked, this, &QuestionBaseLoginDialog::checkLogin);
    connect(buttonCancel, &QPushButton::clicked, this, &QuestionBaseLoginDialog::reject);
}

void QuestionBaseLoginDialog::buildComponents()
{
    // The heading, the extension label and the eye button are created here. The other labels and
    // edits have no value before makeFieldGrid has run, so they may be used only after it.
    labelOpenBase = DialogForm::makeHeading();
    labelBaseExtension = new QLabel(QStringLiteral("*.tqqbf"));
    buttonSeePassword = new QToolButton;
    QGridLayout* grid =
        DialogForm::makeFieldGrid(*this, {{labelBase, editBase, labelBaseExtension},
                                          {labelClusterSize, editClusterSize},
                                          {labelStructureMaxSize, editStructureMaxSize},
                                          {labelUser, editUser},
                                          {labelPassword, editPassword, buttonSeePassword}});
    // These three only inform about the base. Disabling them also keeps them out of the Tab order.
    for (QLineEdit* shown : {editBase, editClusterSize, editStructureMaxSize}) {
        shown->setReadOnly(true);
        shown->setEnabled(false);
    }
    editUser->setMaxLength(NameMaxLength);
    editPassword->setMaxLength(NameMaxLength);
    editPassword->setEchoMode(QLineEdit::Password);
    checkBoxRemember = new QCheckBox;
    DialogForm::layOut(*this, labelOpenBase, grid, checkBoxRemember, buttonOk, buttonCancel);
}

void QuestionBaseLoginDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; the focus then stays where the user left it.
    if (!event->spontaneous())
        editUser->setFocus();
}

void QuestionBaseLoginDialog::showBase(const QString& path, const QuestionBaseStore& store,
                                       const QString& machineText)
{
    editBase->setText(QDir::toNativeSeparators(path));
    editClusterSize->setText(QString::number(store.clusterSize()));
    editStructureMaxSize->setText(QString::number(store.structureMaxMemory()));
    databaseUser = store.user();
    databasePassword = store.password();
    m_remembered = store.rememberLogin();
    // A base remembered on another computer gives m_remembered true and m_sameMachine false: the
    // box starts unticked and the login has to be typed.
    m_sameMachine = machineText == store.motherboardAndProcessor();
    checkBoxRemember->setChecked(m_remembered && m_sameMachine);
    if (checkBoxRemember->isChecked()) {
        editUser->setText(databaseUser);
        editPassword->setText(databasePassword);
    }
}

void QuestionBaseLoginDialog::storeRemember(QuestionBaseStore& store,
                                            const QString& machineText) const
{
    const bool remember = checkBoxRemember->isChecked();
    // Nothing is written when the choice is unchanged and the machine text still fits or is not
    // needed. Remembered elsewhere and ticked again here, both choices are true but m_sameMachine
    // is false, so this computer's text replaces the old one. Left unticked, the choice differs
    // and the header stops remembering.
    if (remember == m_remembered && (m_sameMachine || !remember))
        return;
    store.setRememberLogin(remember);
    store.setMotherboardAndProcessor(machineText);
}

void QuestionBaseLoginDialog::checkLogin()
{
    if (trimBlanks(editUser->text()) == databaseUser &&
        trimBlanks(editPassword->text()) == databasePassword)
        accept();
    else
        refuseField(editPassword, QString::fromUtf16(RefusalText));
}
