#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// Asks for a new password twice. OK is accepted only for a password of
// strength 3 or more typed twice alike; nothing is trimmed. The window keeps
// its English texts in every language.
class ChangePasswordDialog : public QDialog
{
public:
    ChangePasswordDialog();

    QLabel* labelPassword;
    QLineEdit* editPassword;
    QToolButton* speedButtonShowPassword;
    QLabel* labelConfirmPassword;
    QLineEdit* editConfirmPassword;
    QToolButton* speedButtonShowConfirmPassword;
    QLabel* labelDifficult;
    QProgressBar* gaugeDifficult;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
};
