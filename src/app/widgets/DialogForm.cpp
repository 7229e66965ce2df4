/*
 * Builds small dialogs in two steps: makeFieldGrid creates labels and edits through the references
 * in its rows, then layOut joins heading, grid, check box and buttons under the dialog's own
 * layout. Widgets are made without a parent and belong to the dialog only once that layout takes
 * them in. Captions are left to the caller.
 */
#include "DialogForm.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout* layOutOkCancelForm(QDialog& dialog, QLayout* fields, QPushButton*& ok,
                                QPushButton*& cancel)
{
    ok = new QPushButton;
    cancel = new QPushButton;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* form = new QVBoxLayout(&dialog);
    // The dialog follows its size hint, so captions set later still resize it.
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addLayout(fields);
    form->addLayout(buttons);
    return form;
}

namespace DialogForm {

QLabel* makeHeading()
{
    auto* heading = new QLabel;
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

QGridLayout* makeFieldGrid(QDialog& dialog, std::initializer_list<FieldRow> rows)
{
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 240);
    int line = 0;
    for (const FieldRow& row : rows) {
        row.label = new QLabel;
        row.edit = new QLineEdit;
        row.label->setBuddy(row.edit);
        grid->addWidget(row.label, line, 0);
        grid->addWidget(row.edit, line, 1);
        if (row.extra)
            grid->addWidget(row.extra, line, 2, Qt::AlignLeft);
        ++line;
    }
    return grid;
}

void layOut(QDialog& dialog, QLabel* heading, QGridLayout* grid, QCheckBox* checkBox,
            QPushButton*& ok, QPushButton*& cancel)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // rowCount() is read before the check box goes in: three rows occupy 0 to 2, so it lands in
    // row 3.
    grid->addWidget(checkBox, grid->rowCount(), 1);
    layOutOkCancelForm(dialog, grid, ok, cancel)->insertWidget(0, heading);
    ok->setDefault(true);
    // Down the middle column, then the buttons: only now are they all in
    // the dialog.
    QWidget* previous = nullptr;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Each row must have a widget in column 1, because the item is used without a test.
        QWidget* field = grid->itemAtPosition(row, 1)->widget();
        if (previous)
            dialog.setTabOrder(previous, field);
        previous = field;
    }
    dialog.setTabOrder(previous, ok);
    dialog.setTabOrder(ok, cancel);
}

} // namespace DialogForm
