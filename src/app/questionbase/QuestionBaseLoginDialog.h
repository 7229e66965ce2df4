#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QuestionBaseStore;

// The modal window that asks for the user and password of a question base
// before it is opened. OK requires the typed user and password, trimmed of
// blanks, to equal the ones in the base's header exactly; otherwise a fixed
// refusal is shown in every language and the password gets the focus.
class QuestionBaseLoginDialog : public QDialog
{
public:
    explicit QuestionBaseLoginDialog(QWidget* parent = nullptr);

    // Shown whatever the interface language.
    static constexpr char16_t RefusalText[] = u"İstifadəçi adı və ya şifrə doğru deyil!";

    QLabel* labelOpenBase;
    QLabel* labelBase;
    QLineEdit* editBase;
    QLabel* labelBaseExtension;
    QLabel* labelClusterSize;
    QLineEdit* editClusterSize;
    QLabel* labelStructureMaxSize;
    QLineEdit* editStructureMaxSize;
    QLabel* labelUser;
    QLineEdit* editUser;
    QLabel* labelPassword;
    QLineEdit* editPassword;
    QToolButton* buttonSeePassword;
    QCheckBox* checkBoxRemember;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

    // The login stored in the base's header.
    QString databaseUser;
    QString databasePassword;

    // Shows an opened base: its path, sizes and stored login. The login is
    // filled in, and Remember checked, only when the base remembers it and
    // was remembered on a computer with this machine text.
    void showBase(const QString& path, const QuestionBaseStore& store, const QString& machineText);
    // After OK: a changed choice, or a remembered login met on another
    // computer, goes into the header with this computer's machine text.
    void storeRemember(QuestionBaseStore& store, const QString& machineText) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    void checkLogin();

    bool m_remembered = false;
    bool m_sameMachine = false;
};
