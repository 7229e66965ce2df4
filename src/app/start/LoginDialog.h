#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The modal sign-in window shown while the main window is being created. It
// ends with Accepted once the account is known; userId (the main window's)
// receives every answer of the server at once, -1 for a refusal.
//
// A remembered login never keeps the password or a digest of it: the
// registry holds a token derived from the password hash the server stores,
// so a password changed on the server makes the token worthless. While the
// token matches, the password edit stays empty and shows a placeholder; OK
// then checks the token against the server's current hash once more, and any
// typing in the password edit drops the placeholder for an ordinary sign-in.
class LoginDialog : public QDialog
{
public:
    explicit LoginDialog(qint64& userId);

    QLabel* imageLogo;
    QLabel* labelProgramName;
    QLabel* labelSite;
    QComboBox* comboBoxLanguage;
    QLabel* labelLogin;
    QLineEdit* editLogin;
    QLabel* labelPassword;
    QLineEdit* editPassword;
    QToolButton* speedButtonRecoverPassword;
    QCheckBox* checkBoxRemember;
    QPushButton* buttonRegisterNewUser;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    void applyStoredLanguage();
    void fillStoredLogin();
    void changeLanguage();
    void resetForNewLogin();
    void signIn();
    void registerNewUser();
    void openSite();

    void showRememberedLogin();
    void forgetRememberedLogin();
    // Whether the stored token belongs to the password hash the server
    // keeps now for the login.
    bool rememberedTokenMatches(const QString& login) const;
    // The account of a remembered login, or -1 when its token is no longer
    // valid.
    qint64 rememberedAccount(const QString& login) const;
    void saveRememberedLogin(const QString& login);
    void saveEnterParams();

    qint64& m_userId;
    bool m_remembered = false;
};
