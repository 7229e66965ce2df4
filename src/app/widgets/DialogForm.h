#pragma once

#include <initializer_list>

class QCheckBox;
class QDialog;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Lays out a dialog: fields above, OK and Cancel at the bottom right, the
// dialog exactly as large as they need. Creates the two buttons without
// captions and returns the dialog's layout for more rows.
QVBoxLayout* layOutOkCancelForm(QDialog& dialog, QLayout* fields, QPushButton*& ok,
                                QPushButton*& cancel);

// The shape shared by the small fixed dialogs of the question bases: a bold
// heading, a grid of labelled edits and a check box, OK and Cancel.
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
// The grid of the rows in order.
QGridLayout* makeFieldGrid(QDialog& dialog, std::initializer_list<FieldRow> rows);
// Lays the fixed-size dialog out: the heading, the grid with the check box
// below its last edit, then OK (the default button) and Cancel, made here;
// the tab order runs down the edits, then the check box and the buttons.
void layOut(QDialog& dialog, QLabel* heading, QGridLayout* grid, QCheckBox* checkBox,
            QPushButton*& ok, QPushButton*& cancel);

} // namespace DialogForm
