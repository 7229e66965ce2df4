#include "OptionsDialog.h"

#include "AppCursors.h"
#include "ChangePasswordDialog.h"
#include "ConfirmDialog.h"
#include "DataModule.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "PasswordHash.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "UserSettings.h"
#include "widgets/DialogForm.h"
#include "widgets/FieldNavigation.h"
#include "widgets/LanguageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int EmailMaxLength = 255;
constexpr int TelMaxLength = 32;
// The messenger's public web client; the contact number is only shown.
const QString MessengerWebClient = QStringLiteral("https://web.whatsapp.com/");
const QString VideoChannelText = QStringLiteral("vorvel space");

void setOptionsCaptions(OptionsDialog& form)
{
    form.setWindowTitle(messageText(msg::Options));
    form.groupBoxLanguage->setTitle(messageText(msg::Language));
    form.buttonOk->setText(messageText(msg::Ok));
    form.buttonCancel->setText(messageText(msg::Cancel));
    form.labelYouInformation->setText(messageText(msg::YourInformation));
    form.buttonChangePassword->setText(messageText(msg::ChangePassword));
}

const CaptionSetterRegistration<OptionsDialog> optionsCaptions(TranslatedWindow::Options,
                                                               &setOptionsCaptions);

// Whether a key may reach the telephone edit: editing and moving keys, the
// digits of the main row and of the keypad, plus and minus. A key counts
// whatever Shift makes of it, so the main row's digit keys pass with their
// shifted symbols too, as do the keys that carry "+" and "-".
bool isTelephoneKey(const QKeyEvent& event)
{
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return true;
    if (event.modifiers() & Qt::KeypadModifier) {
        switch (key) {
        case Qt::Key_Plus:
        case Qt::Key_Minus:
        case Qt::Key_Clear:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Delete:
            return true;
        default:
            return false;
        }
    }
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Clear:
    case Qt::Key_Space:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Delete:
    // The "=" and "-" keys of the main row, plain and shifted.
    case Qt::Key_Equal:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
    // The digit keys of the main row with Shift.
    case Qt::Key_Exclam:
    case Qt::Key_At:
    case Qt::Key_NumberSign:
    case Qt::Key_Dollar:
    case Qt::Key_Percent:
    case Qt::Key_AsciiCircum:
    case Qt::Key_Ampersand:
    case Qt::Key_Asterisk:
    case Qt::Key_ParenLeft:
    case Qt::Key_ParenRight:
        return true;
    default:
        return false;
    }
}

// Swallows every key press of the telephone edit that isTelephoneKey refuses,
// Enter included. Tab, Escape and shortcuts stay with the window, which
// handles them before an edit would see them.
class TelephoneKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Escape)
            return false;
        return !isTelephoneKey(key);
    }
};

// Runs an action when the left mouse button is released on one of the
// watched widgets: the links of the feedback card are labels and pictures.
class ClickActions : public QObject
{
public:
    using QObject::QObject;

    void add(QWidget* widget, std::function<void()> action)
    {
        widget->setCursor(Qt::PointingHandCursor);
        widget->installEventFilter(this);
        m_actions.push_back({widget, std::move(action)});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        for (const auto& [widget, action] : m_actions) {
            if (widget == watched) {
                action();
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::pair<QObject*, std::function<void()>>> m_actions;
};

QLabel* pictureLabel(const QIcon& icon)
{
    auto* label = new QLabel;
    label->setPixmap(icon.pixmap(32, 32));
    return label;
}

} // namespace

OptionsDialog::OptionsDialog(ClientUser& account, qint64 userId, QWidget& mainForm)
    : QDialog(&mainForm), m_account(account), m_userId(userId), m_mainForm(&mainForm)
{
    buildComponents();
    connectLinks();
    editTel->installEventFilter(new TelephoneKeyFilter(this));
    new FieldNavigation({editEmail, editTel}, FieldNavigation::Arrows::Off, this);
    connect(optionsTree, &QTreeWidget::currentItemChanged, this, &OptionsDialog::showNodeCard);
    connectGuarded(buttonChangePassword, &QPushButton::clicked, this, [this] { changePassword(); });
    connectGuarded(buttonOk, &QPushButton::clicked, this, [this] { applyOptions(); });
    connect(buttonCancel, &QPushButton::clicked, this, &OptionsDialog::reject);

    m_email = account.email;
    m_tel = account.tel;
    // A failed read leaves the links read so far; the window opens all the same.
    runGuarded([this] { readLinks(); });
}

OptionsDialog::~OptionsDialog()
{
    QTreeWidgetItem* current = optionsTree->currentItem();
    userSettings->setOptionsIndex(current ? optionsTree->indexOfTopLevelItem(current) : 0);
}

void OptionsDialog::buildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    optionsTree = new QTreeWidget;
    optionsTree->setHeaderHidden(true);
    optionsTree->setRootIsDecorated(false);
    optionsTree->setFixedWidth(160);

    cardLanguageOptions = new QWidget;
    groupBoxLanguage = new QGroupBox;
    comboBoxExLanguage = new QComboBox;
    fillLanguageBox(*comboBoxExLanguage);
    auto* languageBox = new QVBoxLayout(groupBoxLanguage);
    languageBox->addWidget(comboBoxExLanguage);
    auto* languageCard = new QVBoxLayout(cardLanguageOptions);
    languageCard->addWidget(groupBoxLanguage);
    languageCard->addStretch(1);

    cardFeedback = buildFeedbackCard();

    cardPanel = new QStackedWidget;
    cardPanel->addWidget(cardLanguageOptions);
    cardPanel->addWidget(cardFeedback);

    auto* pages = new QHBoxLayout;
    pages->addWidget(optionsTree);
    pages->addWidget(cardPanel, 1);
    layOutOkCancelForm(*this, pages, buttonOk, buttonCancel);
}

QWidget* OptionsDialog::buildFeedbackCard()
{
    auto* card = new QWidget;
    imageSite = pictureLabel(style()->standardIcon(QStyle::SP_DriveNetIcon));
    labelSite = new QLabel;
    imageYoutube = pictureLabel(style()->standardIcon(QStyle::SP_MediaPlay));
    labelYoutube = new QLabel;
    imageWhatsapp = pictureLabel(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    labelWhatsapp = new QLabel;
    // The site and the messenger number are rows of the server's parameter table.
    for (QLabel* label : {labelSite, labelWhatsapp})
        label->setTextFormat(Qt::PlainText);
    labelYouInformation = new QLabel;
    editEmail = new QLineEdit;
    editEmail->setMaxLength(EmailMaxLength);
    editTel = new QLineEdit;
    editTel->setMaxLength(TelMaxLength);
    buttonChangePassword = new QPushButton;

    auto* grid = new QGridLayout(card);
    grid->setColumnMinimumWidth(1, 260);
    grid->addWidget(imageSite, 0, 0);
    grid->addWidget(labelSite, 0, 1);
    grid->addWidget(imageYoutube, 1, 0);
    grid->addWidget(labelYoutube, 1, 1);
    grid->addWidget(imageWhatsapp, 2, 0);
    grid->addWidget(labelWhatsapp, 2, 1);
    grid->addWidget(labelYouInformation, 3, 0, 1, 2);
    grid->addWidget(new QLabel(messageText(msg::Email)), 4, 0);
    grid->addWidget(editEmail, 4, 1);
    grid->addWidget(new QLabel(messageText(msg::Tel)), 5, 0);
    grid->addWidget(editTel, 5, 1);
    grid->addWidget(buttonChangePassword, 6, 1, Qt::AlignLeft);
    grid->setRowStretch(7, 1);
    return card;
}

void OptionsDialog::connectLinks()
{
    auto* clicks = new ClickActions(this);
    // The site and video links are rows of the server's parameter table:
    // only a web page is opened, never a program or a local file that a
    // changed row names (the launcher starts what is executable).
    const auto open = [](const QString& link) {
        const QString scheme = QUrl::fromUserInput(link).scheme();
        if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
            TessarinUtils::shellOpen(link, QString());
    };
    for (QWidget* widget : {labelSite, imageSite})
        clicks->add(widget, [this, open] { open(m_webSite); });
    for (QWidget* widget : {labelYoutube, imageYoutube})
        clicks->add(widget, [this, open] { open(m_youTube); });
    for (QWidget* widget : {labelWhatsapp, imageWhatsapp, labelYouInformation})
        clicks->add(widget, [open] { open(MessengerWebClient); });
}

void OptionsDialog::readLinks()
{
    ScreenCursorGuard cursor(crSQLWait);
    m_webSite = dataModule->getStrParam(5);
    m_youTube = dataModule->getStrParam(6);
    m_whatsApp = dataModule->getStrParam(7);
}

void OptionsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_built || event->spontaneous())
        return;
    buildTree();
    fillControls();
    restorePage();
}

void OptionsDialog::buildTree()
{
    optionsTree->clear();
    m_nodes = {{cardLanguageOptions, messageText(msg::Language)},
               {cardFeedback, messageText(msg::Feedback)}};
    for (const OptionsNode& node : m_nodes)
        optionsTree->addTopLevelItem(new QTreeWidgetItem(QStringList{node.text}));
    m_built = true;
}

void OptionsDialog::fillControls()
{
    comboBoxExLanguage->setCurrentIndex(languageIndex());
    labelSite->setText(m_webSite);
    labelYoutube->setText(VideoChannelText);
    labelWhatsapp->setText(m_whatsApp);
    editEmail->setText(m_email);
    editTel->setText(m_tel);
}

void OptionsDialog::restorePage()
{
    int index = userSettings->optionsIndex();
    if (index > 1) {
        index = 0;
        userSettings->setOptionsIndex(0);
    }
    optionsTree->setCurrentItem(optionsTree->topLevelItem(qMax(index, 0)));
}

void OptionsDialog::showNodeCard()
{
    const int index = optionsTree->indexOfTopLevelItem(optionsTree->currentItem());
    if (index >= 0 && index < int(m_nodes.size()))
        cardPanel->setCurrentWidget(m_nodes[index].card);
}

void OptionsDialog::changePassword()
{
    ChangePasswordDialog form;
    if (form.exec() == QDialog::Accepted)
        m_newPassword = form.editPassword->text();
}

void OptionsDialog::applyOptions()
{
    const bool emailChanged = m_email != editEmail->text();
    const bool telChanged = m_tel != editTel->text();
    // The password the account has is known only by its hash: a chosen
    // password that matches it changes nothing.
    const bool passwordChanged =
        m_newPassword && checkPassword(m_account.pass, *m_newPassword) == PasswordCheck::Mismatch;
    if ((emailChanged || telChanged || passwordChanged) &&
        ConfirmDialog::confirm(m_account.login, m_userId))
        updateAccount(emailChanged, telChanged, passwordChanged);
    applyLanguage();
    accept();
}

void OptionsDialog::updateAccount(bool emailChanged, bool telChanged, bool passwordChanged)
{
    // Texts are sent as typed.
    if (emailChanged) {
        const QString email = editEmail->text();
        if (!TessarinUtils::isValidEmail(email))
            refuseEmail(msg::InvalidEmail);
        // An address belongs to one account only; several may have none.
        if (!trimBlanks(email).isEmpty() && dataModule->isExistsEmail(email))
            refuseEmail(msg::EmailAlreadyRegistered);
        if (dataModule->updateUserEmail(m_userId, email))
            m_account.email = email;
    }
    if (telChanged) {
        const QString tel = editTel->text();
        if (dataModule->updateUserTelephone(m_userId, tel))
            m_account.tel = tel;
    }
    if (passwordChanged && dataModule->updateUserPassword(m_userId, *m_newPassword))
        m_account.pass = dataModule->getUserPassword(m_account.login);
}

void OptionsDialog::refuseEmail(int messageRow)
{
    optionsTree->setCurrentItem(optionsTree->topLevelItem(1));
    editEmail->setFocus();
    throw Exception(messageText(messageRow));
}

void OptionsDialog::applyLanguage()
{
    setLanguageIndex(comboBoxExLanguage->currentIndex());
    userSettings->setLanguageIndex(comboBoxExLanguage->currentIndex());
    if (m_mainForm)
        translateWindow(*m_mainForm);
}
