#pragma once

#include "UnitTessarinUtils.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The account being registered: filled by the registration window, handed
// to the data module by the login window. Kept for the whole run and never
// cleared between registrations.
extern TClientUserRec NewUserRec;

// The modal registration window. OK checks the fields in order (the first
// refused one gets the focus, with a message where there is one), then mails
// a confirmation code for a new GUID and asks for it; the window ends with
// Accepted only when the typed code is the GUID's. Every field but the two
// passwords is trimmed of blanks and control characters at both ends.
class TFormRegisterUser : public QDialog
{
public:
    TFormRegisterUser();

    QLabel* LabelSurname;
    QLineEdit* EditSurname;
    QLabel* LabelSurnameImportant;
    QLabel* LabelName;
    QLineEdit* EditName;
    QLabel* LabelNameImportant;
    QLabel* LabelPatronymic;
    QLineEdit* EditPatronymic;
    QLabel* LabelPatronymicImportant;
    QLabel* LabelTel;
    QLineEdit* EditTel;
    QLabel* LabelTelImportant;
    QLabel* LabelEmail;
    QLineEdit* EditEmail;
    QLabel* LabelEmailImportant;
    QLabel* LabelLogin;
    QLineEdit* EditLogin;
    QLabel* LabelLoginImportant;
    QLabel* LabelPassword;
    QLineEdit* EditPassword;
    QToolButton* SpeedButtonShowPassword;
    QLabel* LabelConfirm;
    QLineEdit* EditConfirm;
    QToolButton* SpeedButtonShowConfirmPassword;
    QLabel* LabelComplexity;
    QProgressBar* GaugeDifficult;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

private:
    void BuildComponents();
    void ButtonOkClick();
    // Checks the fields in order, storing each into NewUserRec as it is
    // read; false after focusing the first refused field.
    bool CheckFields();
    // Mails a code for a new GUID and asks for it; true when it was typed.
    bool ConfirmEmail();
    void EditPasswordChange();
};
