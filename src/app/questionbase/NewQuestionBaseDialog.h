#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QuestionBase;

// The modal window that collects what a new question base needs: its file
// name and folder, user and password (typed twice), cluster size and map
// ("journal") size, and whether the login is remembered on this computer.
// OK checks the fields in order; the first refused one gets the focus, with a
// message where there is one. A base whose file or twin copy exists already
// is refused: creating it would overwrite the old root record and lose the
// whole tree.
class NewQuestionBaseDialog : public QDialog
{
public:
    explicit NewQuestionBaseDialog(QWidget* parent = nullptr);

    QLabel* labelCreateBase;
    QLabel* labelBase;
    QLineEdit* editBase;
    QLabel* labelBaseExtension;
    QLabel* labelPath;
    QLineEdit* editPath;
    QToolButton* buttonSelectPath;
    QLabel* labelUser;
    QLineEdit* editUser;
    QLabel* labelPassword;
    QLineEdit* editPassword;
    QToolButton* buttonSeePassword;
    QLabel* labelAgain;
    QLineEdit* editAgain;
    QToolButton* buttonSeeRepeatPassword;
    QLabel* labelClusterSize;
    QLineEdit* editClusterSize;
    QLabel* labelStructureMaxSize;
    QLineEdit* editStructureMaxSize;
    QCheckBox* checkBoxRemember;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

    // The two sizes as OK accepted them.
    quint32 clusterSizeValue = 0;
    quint32 structureMaxSize = 0;

    // The folder joined with the file name and ".tqqbf".
    QString basePath() const;
    // Creates the base described by the accepted fields: both files, the
    // root's record, the remember flag and the machine text.
    std::unique_ptr<QuestionBase> createBase(const QString& machineText) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    void selectPath();
    void checkFields();
};
