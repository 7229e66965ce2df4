#pragma once

#include "LoginDialog.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The modal sign-in window shown while the main window is being created. It
// ends with Accepted once the account is known; UserID (the main window's)
// receives every answer of the server at once, -1 for a refusal.
//
// A remembered login never keeps the password or a digest of it: the
// registry holds a token derived from the password hash the server stores,
// so a password changed on the server makes the token worthless. While the
// token matches, the password edit stays empty and shows a placeholder; OK
// then checks the token against the server's current hash once more, and any
// typing in the password edit drops the placeholder for an ordinary sign-in.
class TFormLogin : public QDialog
{
public:
    explicit TFormLogin(qint64& UserID);

    QLabel* ImageLogo;
    QLabel* LabelProgramName;
    QLabel* LabelSite;
    QComboBox* ComboBoxExLanguage;
    QLabel* LabelLogin;
    QLineEdit* EditLogin;
    QLabel* LabelPassword;
    QLineEdit* EditPassword;
    QToolButton* SpeedButtonRecoverPassword;
    QCheckBox* CheckBoxRemember;
    QPushButton* ButtonRegisterNewUser;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void BuildComponents();
    void FormCreate();
    void FormShow();
    void ComboBoxExLanguageSelect();
    void EditLoginChange();
    void ButtonOkClick();
    void ButtonRegisterNewUserClick();
    void LabelSiteClick();

    void ShowRememberedLogin();
    void ForgetRememberedLogin();
    // Whether the stored token belongs to the password hash the server
    // keeps now for the login.
    bool RememberedTokenMatches(const QString& Login) const;
    // The account of a remembered login, or -1 when its token is no longer
    // valid.
    qint64 RememberedAccount(const QString& Login) const;
    void SaveRememberedLogin(const QString& Login);
    void SaveEnterParams();

    qint64& fUserID;
    bool fRemembered = false;
};

// Shows the login window modally for the main window's creation; installed
// with SetLoginDialog when the program starts.
TLoginOutcome ShowFormLogin(TFormMain& Form);
