#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Asks for the account's current password before its personal data change.
// The typed password is checked against the hash the server keeps; the
// program holds no password of its own to compare with. The window keeps its
// English texts in every language.
class ConfirmDialog : public QDialog
{
public:
    ConfirmDialog(const QString& login, qint64 userId);

    // Shows the window for the account; true when it ended with OK, that is
    // after the right password was typed.
    static bool confirm(const QString& login, qint64 userId);

    QLabel* labelInformation;
    QLabel* labelCurrentPassword;
    QLineEdit* editPassword;
    QToolButton* speedButtonShowPassword;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    // Accepts the right password; a wrong one raises message 210 and the
    // window stays for another try.
    void checkPassword();

    QString m_login;
    qint64 m_userId;
};
