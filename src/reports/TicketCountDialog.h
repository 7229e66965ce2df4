#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Asks how many tickets to make and from which character classes. The
// classes are taken from the user settings when the dialog shows and stored
// there again when it closes, whichever button closed it.
class TicketCountDialog : public QDialog
{
public:
    TicketCountDialog();

    int count() const;
    bool containsDigit() const;
    bool containsUpper() const;
    bool containsLower() const;
    // Widens the dialog so that its title bar shows the whole caption.
    void fitTitle();

    QLabel* labelEnterTicketCount;
    QSpinBox* editCount;
    QCheckBox* checkBoxDigit;
    QCheckBox* checkBoxLower;
    QCheckBox* checkBoxUpper;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};
