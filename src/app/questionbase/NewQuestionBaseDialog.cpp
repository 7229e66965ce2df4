/*
 * Asks for the name, folder, login and sizes of a new question base and creates it. The OK button
 * runs checkFields, which stops at the first field it refuses and accepts the dialog only when all
 * have passed. createBase belongs after that acceptance: it takes the two sizes from the members
 * checkFields has set, but reads the name, folder and login from the edits again, so these must
 * still hold the checked texts.
 */
#include "NewQuestionBaseDialog.h"

#include "ExamTree.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "QuestionBaseStore.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "UserSettings.h"
#include "widgets/DialogForm.h"
#include "widgets/FieldNavigation.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <algorithm>
#include <limits>

namespace {

// Limits the user, the password and its repetition, in characters; the name of the base is not
// bound by it.
constexpr int NameMaxLength = 32;

void setNewQuestionBaseCaptions(NewQuestionBaseDialog& form)
{
    form.setWindowTitle(messageText(msg::NewQuestionBaseWindow));
    form.labelCreateBase->setText(messageText(msg::CreateQuestionBaseTitle));
    form.labelBase->setText(messageText(msg::Database));
    form.labelPath->setText(messageText(msg::Location));
    form.buttonSelectPath->setToolTip(messageText(msg::TipSelectFolder));
    form.labelUser->setText(messageText(msg::User));
    form.labelPassword->setText(messageText(msg::Password));
    form.labelAgain->setText(messageText(msg::Repeat));
    form.labelClusterSize->setText(messageText(msg::ClusterSize));
    form.labelStructureMaxSize->setText(messageText(msg::JournalSize));
    form.buttonOk->setText(messageText(msg::Create));
    form.buttonCancel->setText(messageText(msg::Cancel));
    form.checkBoxRemember->setText(messageText(msg::Remember));
}

const CaptionSetterRegistration<NewQuestionBaseDialog>
    newQuestionBaseCaptions(TranslatedWindow::NewQuestionBase, &setNewQuestionBaseCaptions);

// A decimal number of the unsigned 32-bit range, digits only.
bool readSize(const QString& text, quint32& value)
{
    // The digits are tested first because toULongLong would also take a plus sign or surrounding
    // blanks.
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    // Reading 64 bits lets the range test see what is too large: 4294967295 passes, 4294967296 is
    // refused, and a number beyond 64 bits clears ok.
    const qulonglong number = text.toULongLong(&ok);
    if (!ok || number > std::numeric_limits<quint32>::max())
        return false;
    value = quint32(number);
    return true;
}

} // namespace

NewQuestionBaseDialog::NewQuestionBaseDialog(QWidget* parent) : QDialog(parent)
{
    // This has to come first, since the lines below use the widgets it sets up.
    buildComponents();
    makeEyeButton(*buttonSeePassword, *editPassword);
    makeEyeButton(*buttonSeeRepeatPassword, *editAgain);
    connect(buttonSelectPath, &QToolButton::clicked, this, &NewQuestionBaseDialog::selectPath);
    connect(buttonOk, &QPushButton::clicked, this, &NewQuestionBaseDialog::checkFields);
    connect(buttonCancel, &QPushButton::clicked, this, &NewQuestionBaseDialog::reject);
}

void NewQuestionBaseDialog::buildComponents()
{
    labelCreateBase = DialogForm::makeHeading();
    labelBaseExtension = new QLabel(QStringLiteral("*.tqqbf"));
    // The buttons of the third column must exist before the grid is made, as the grid call places
    // them.
    buttonSelectPath = new QToolButton;
    buttonSelectPath->setText(QStringLiteral("..."));
    buttonSeePassword = new QToolButton;
    buttonSeeRepeatPassword = new QToolButton;
    QGridLayout* grid =
        DialogForm::makeFieldGrid(*this, {{labelBase, editBase, labelBaseExtension},
                                          {labelPath, editPath, buttonSelectPath},
                                          {labelUser, editUser},
                                          {labelPassword, editPassword, buttonSeePassword},
                                          {labelAgain, editAgain, buttonSeeRepeatPassword},
                                          {labelClusterSize, editClusterSize},
                                          {labelStructureMaxSize, editStructureMaxSize}});
    for (QLineEdit* edit : {editUser, editPassword, editAgain})
        edit->setMaxLength(NameMaxLength);
    editPassword->setEchoMode(QLineEdit::Password);
    editAgain->setEchoMode(QLineEdit::Password);
    editClusterSize->setText(QString::number(QuestionBaseLayout::DefaultClusterSize));
    editStructureMaxSize->setText(QString::number(QuestionBaseLayout::DefaultStructureMaxMemory));
    checkBoxRemember = new QCheckBox;
    DialogForm::layOut(*this, labelCreateBase, grid, checkBoxRemember, buttonOk, buttonCancel);
}

void NewQuestionBaseDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. The focus is then left in the field the user was working in.
    if (!event->spontaneous())
        editBase->setFocus();
}

void NewQuestionBaseDialog::selectPath()
{
    const QString folder = prompts().existingDirectory(
        QString(), dialogStartFolder({userSettings->lastQuestionBasePath()}));
    // An empty answer means that no folder was chosen: the field and the remembered folder stay as
    // they are.
    if (folder.isEmpty())
        return;
    // The folder is remembered at once, even if the dialog is cancelled later.
    userSettings->setLastQuestionBasePath(folder);
    editPath->setText(QDir::toNativeSeparators(folder));
}

QString NewQuestionBaseDialog::basePath() const
{
    // The extension is always added, never looked for: "maths" becomes "maths.tqqbf", and a name
    // typed with the extension would get it twice.
    return QDir(QDir::fromNativeSeparators(editPath->text()))
        .filePath(editBase->text() + QStringLiteral(".tqqbf"));
}

void NewQuestionBaseDialog::checkFields()
{
    using namespace QuestionBaseLayout;
    // The trimmed text is written back to the field, not just tested, because basePath reads the
    // field again both here and in createBase.
    editBase->setText(trimBlanks(editBase->text()));
    // The cast to void drops the result of refuseField, so that refusing and leaving fit into one
    // statement.
    if (editBase->text().isEmpty())
        return void(refuseField(editBase));
    editPath->setText(trimBlanks(editPath->text()));
    if (editPath->text().isEmpty())
        return void(refuseField(editPath));
    // The sizes stay in local variables until every check has passed, so a refused attempt leaves
    // the members unchanged.
    quint32 clusterSize = 0;
    quint32 mapSize = 0;
    // Both sizes are read before either range is tested: with a cluster size out of range and
    // letters in the journal size, the journal size is refused first. The limits themselves are
    // allowed values.
    if (!readSize(editClusterSize->text(), clusterSize))
        return void(refuseField(editClusterSize));
    if (!readSize(editStructureMaxSize->text(), mapSize))
        return void(refuseField(editStructureMaxSize));
    if (clusterSize < MinClusterSize || clusterSize > MaxClusterSize)
        return void(refuseField(editClusterSize));
    if (mapSize < MinStructureMaxMemory || mapSize > MaxStructureMaxMemory)
        return void(refuseField(editStructureMaxSize));
    // A blank user or password is one: only an empty one is refused.
    if (editUser->text().isEmpty())
        return void(refuseField(editUser));
    if (editPassword->text().isEmpty())
        return void(refuseField(editPassword));
    // The comparison is exact, including case and blanks, as neither text is trimmed.
    if (editAgain->text() != editPassword->text())
        return void(refuseField(editAgain, messageText(msg::PasswordsDiffer)));
    const QString path = basePath();
    const QString folder = QDir::fromNativeSeparators(editPath->text());
    // The folder must already exist; it is not created here.
    if (!QFileInfo(folder).isDir())
        return void(refuseField(editPath, messageText(msg::FolderNotFound, {editPath->text()})));
    // Either file is enough to refuse the name, so a copy left behind without its question base
    // blocks it too.
    if (QFile::exists(path) || QFile::exists(QuestionBaseStore::copyFileNameOf(path)))
        return void(refuseField(
            editBase, QStringLiteral("The question base \"%1\" exists already. Choose another "
                                     "name or folder.")
                          .arg(QDir::toNativeSeparators(path))));
    // The members are set before accept(), so they are ready for createBase once the dialog has
    // closed.
    clusterSizeValue = clusterSize;
    structureMaxSize = mapSize;
    accept();
}

std::unique_ptr<QuestionBase> NewQuestionBaseDialog::createBase(const QString& machineText) const
{
    const QString path = basePath();
    auto store = std::make_unique<QuestionBaseStore>(path, editUser->text(), editPassword->text(),
                                                     clusterSizeValue, structureMaxSize);
    // The reference is taken before the store is moved into the base: afterwards the local pointer
    // is null, while the object stays where it is. It remains usable for as long as the base keeps
    // the store.
    QuestionBaseStore& files = *store;
    auto base = std::make_unique<QuestionBase>(path, std::move(store));
    // Should this or a later step throw, the local pointer destroys the base on the way out and
    // the caller receives nothing; on success the caller becomes its owner.
    base->structureSaveToBase(files);
    files.setRememberLogin(checkBoxRemember->isChecked());
    files.setMotherboardAndProcessor(machineText);
    return base;
}
