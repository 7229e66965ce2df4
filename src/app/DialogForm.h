#pragma once

#include <initializer_list>

class QCheckBox;
class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The shape shared by the small fixed dialogs of the question bases: a bold
// heading, a grid of labelled edits, and OK and Cancel at the bottom right.
namespace DialogForm {

// One row of the grid: the label and edit are made here (the label the
// edit's buddy); extra, if any, stands to the right of the edit.
struct FieldRow
{
    QLabel*& label;
    QLineEdit*& edit;
    QWidget* extra = nullptr;
};

QLabel* makeHeading();
// The grid of the rows in order, with the edits in the same tab order.
QGridLayout* makeFieldGrid(QDialog& dialog, std::initializer_list<FieldRow> rows);
// Lays the dialog out at a fixed size: the check box below the grid's last
// edit, then ok (the default button) and cancel, in that tab order.
void layOut(QDialog& dialog, QLabel* heading, QGridLayout* grid, QLineEdit* lastEdit,
            QCheckBox* checkBox, QPushButton* ok, QPushButton* cancel);

} // namespace DialogForm
