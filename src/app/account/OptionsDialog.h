#pragma once

#include "TessarinUtils.h"

#include <QDialog>
#include <QPointer>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

// One page of the options window: the card it shows and its caption.
struct OptionsNode
{
    QWidget* card;
    QString text;
};

// The options window of the signed-in organiser: the language of the
// program, the maker's feedback links, and the account's e-mail address,
// telephone and password. Account changes reach the server only after the
// current password was confirmed; the account record changes only for what
// the server accepted. OK applies the chosen language in any case; the
// window has applied everything itself when it ends.
class OptionsDialog : public QDialog
{
public:
    // account and userId are the signed-in organiser's; mainForm is
    // translated again when the language is applied.
    OptionsDialog(ClientUser& account, qint64 userId, QWidget& mainForm);
    // Remembers the page shown last.
    ~OptionsDialog() override;

    QTreeWidget* optionsTree;
    QStackedWidget* cardPanel;
    QWidget* cardLanguageOptions;
    QGroupBox* groupBoxLanguage;
    QComboBox* comboBoxExLanguage;
    QWidget* cardFeedback;
    QLabel* labelSite;
    QLabel* imageSite;
    QLabel* labelYoutube;
    QLabel* imageYoutube;
    QLabel* labelWhatsapp;
    QLabel* imageWhatsapp;
    QLabel* labelYouInformation;
    QLineEdit* editEmail;
    QLineEdit* editTel;
    QPushButton* buttonChangePassword;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    QWidget* buildFeedbackCard();
    void connectLinks();
    void readLinks();
    void buildTree();
    void fillControls();
    void restorePage();
    void showNodeCard();

    void changePassword();
    void applyOptions();
    // Sends the confirmed changes in their order; a refused e-mail address
    // raises its message before anything is sent.
    void updateAccount(bool emailChanged, bool telChanged, bool passwordChanged);
    [[noreturn]] void refuseEmail(int messageRow);
    void applyLanguage();

    ClientUser& m_account;
    qint64 m_userId;
    QPointer<QWidget> m_mainForm;
    bool m_built = false;
    std::vector<OptionsNode> m_nodes;
    QString m_webSite;
    QString m_youTube;
    QString m_whatsApp;
    // The account's values when the window opened.
    QString m_email;
    QString m_tel;
    // A password chosen in this window, held only while the window lives.
    std::optional<QString> m_newPassword;
};
