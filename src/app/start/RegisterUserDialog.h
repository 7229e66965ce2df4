#pragma once

#include "TessarinUtils.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The account being registered: filled by the registration window, handed
// to the data module by the login window. Kept for the whole run and never
// cleared between registrations.
extern ClientUser newClientUser;

// The modal registration window. OK checks the fields in order (the first
// refused one gets the focus, with a message where there is one), then mails
// a confirmation code for a new GUID and asks for it; the window ends with
// Accepted only when the typed code is the GUID's. Every field but the two
// passwords is trimmed of blanks and control characters at both ends.
class RegisterUserDialog : public QDialog
{
public:
    RegisterUserDialog();

    QLabel* labelSurname;
    QLineEdit* editSurname;
    QLabel* labelSurnameImportant;
    QLabel* labelName;
    QLineEdit* editName;
    QLabel* labelNameImportant;
    QLabel* labelPatronymic;
    QLineEdit* editPatronymic;
    QLabel* labelPatronymicImportant;
    QLabel* labelTel;
    QLineEdit* editTel;
    QLabel* labelTelImportant;
    QLabel* labelEmail;
    QLineEdit* editEmail;
    QLabel* labelEmailImportant;
    QLabel* labelLogin;
    QLineEdit* editLogin;
    QLabel* labelLoginImportant;
    QLabel* labelPassword;
    QLineEdit* editPassword;
    QToolButton* speedButtonShowPassword;
    QLabel* labelConfirm;
    QLineEdit* editConfirm;
    QToolButton* speedButtonShowConfirmPassword;
    QLabel* labelComplexity;
    QProgressBar* gaugeDifficult;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

private:
    void buildComponents();
    void registerUser();
    // Checks the fields in order, storing each into newClientUser as it is
    // read; false after focusing the first refused field.
    bool checkFields();
    // Mails a code for a new GUID and asks for it; true when it was typed.
    bool confirmEmail();
};
