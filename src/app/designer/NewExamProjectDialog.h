#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ToggleSwitch;

// Asks for the name, the folder and the numbering of a new exam project.
// The folder starts where the project dialogs start. OK needs a name that
// is not blank and can be a file name (no path separator, not "." or "..")
// and a folder, and says which is missing. The dialog writes nothing: its
// opener creates the project file from examName(), folder() and
// subjectInternalNumbering().
class NewExamProjectDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int NameMaxLength = 64;

    NewExamProjectDialog();

    QString examName() const;
    QString folder() const;
    bool subjectInternalNumbering() const;

    QLabel* labelTitle = nullptr;
    QFrame* shapeLine = nullptr;
    QLabel* labelEnterExamName = nullptr;
    QLineEdit* editExamName = nullptr;
    QLabel* labelLocation = nullptr;
    QLineEdit* editLocation = nullptr;
    QToolButton* buttonSelectLocation = nullptr;
    ToggleSwitch* toggleSwitchSubjectInternalNumbering = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    void selectLocation();
    bool nameIsFileName() const;
    void acceptIfComplete();
};
